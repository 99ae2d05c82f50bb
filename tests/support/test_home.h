// A private home for a test process: XDG folders in a fresh temporary folder, so tests never read
// or write the user's files.
#pragma once

#include <string>

// Creates the folder and points HOME and the XDG variables there; returns it.
std::string UsePrivateHome();

// A fresh temporary folder under the private home.
std::string MakeTempFolder(const std::string& prefix);

// Writes text to a file, creating its folders.
void WriteTextFile(const std::string& path, const std::string& text);
std::string ReadTextFile(const std::string& path);
