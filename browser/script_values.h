// Reading what a page's or the program's script hands the control.
#pragma once

#include <string>

typedef struct _JSCValue JSCValue;

// An object's property that is a string, as UTF-8; false (text untouched) for anything else.
bool StringProperty(JSCValue* object, const char* name, std::string* text);
