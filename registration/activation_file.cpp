/*
 * Builds the path and the text of the bus activation file as strings; writing it is left to the
 * caller.
 */
#include "activation_file.h"

#include <glib.h>

#include "class_ids.h"

std::string ActivationFilePath(const std::string& dataHome) {
  return dataHome + "/dbus-1/services/" + kCTestATLBusName + ".service";
}

std::string ExecArgument(const std::string& argument) {
  g_autofree gchar* quoted = g_shell_quote(argument.c_str());
  std::string escaped;
  // For /opt/it's the shell quoting gives '/opt/it'\''s' and this loop '/opt/it'\\''s', which
  // reading as a key file turns back into the former.
  for (const gchar* c = quoted; *c; ++c) escaped += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
  return escaped;
}

bool ActivationFileText(const std::string& programPath, std::string* text, std::string* error) {
  if (programPath.find_first_of("\r\n") != std::string::npos) {
    *error = "the program's path holds a line break, which an activation file cannot carry";
    return false;
  }
  *text = std::string("[D-BUS Service]\nName=") + kCTestATLBusName + "\nExec=" + ExecArgument(programPath) +
          " -Embedding\n";
  return true;
}
