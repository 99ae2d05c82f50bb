// Trimming of the typed address.
#pragma once

#include <string>

// Removes leading and trailing blanks, tabs, line feeds, vertical tabs, form feeds and carriage
// returns; nothing else.
std::string TrimWhiteSpace(const std::string& text);
