/*
 * Copies a script object's string property into a std::string, converting no other type.
 */
#include "script_values.h"

#include <jsc/jsc.h>

bool StringProperty(JSCValue* object, const char* name, std::string* text) {
  if (!jsc_value_is_object(object)) return false;
  g_autoptr(JSCValue) property = jsc_value_object_get_property(object, name);
  // A missing property reads as undefined and stops here.
  if (!jsc_value_is_string(property)) return false;
  g_autofree gchar* value = jsc_value_to_string(property);
  *text = value ? value : "";
  return true;
}
