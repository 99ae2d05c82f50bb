// The bus activation file: tells the session bus how to start a server of the class when a client
// calls it and none runs.
#pragma once

#include <string>

// "<data home>/dbus-1/services/<bus name>.service".
std::string ActivationFilePath(const std::string& dataHome);

// The value of the Exec line for one argument. The bus first reads the line as a key file's value
// ("\\" stands for one backslash) and then splits it as a shell would; so the argument goes in
// single quotes, each single quote inside written as '\'', and then every backslash is doubled.
std::string ExecArgument(const std::string& argument);

// The file's text for a server started as "<program> -Embedding". Fails (error filled) when the
// program's path holds a line break, which the file cannot carry.
bool ActivationFileText(const std::string& programPath, std::string* text, std::string* error);
