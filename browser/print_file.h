// Where printing to a file writes unless the user says otherwise: the user's documents folder, or
// the home folder when there is none, never the folder the program happened to start in (often
// one the user cannot write to); and a file named after the page. Pure logic, so a table of cases
// tests it.
#pragma once

#include <string>

// The file that printing the page titled title suggests: in documentsFolder unless that is "" (the
// desktop names none, or it does not exist), else in homeFolder; named after the title made safe
// as one file name ("page" when nothing of it is left), with the extension ".pdf".
std::string DefaultPrintFile(const std::string& documentsFolder, const std::string& homeFolder,
                             const std::string& title);
