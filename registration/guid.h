// Interface and class identifiers in their registry form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <optional>
#include <string>

// The identifier in upper case when text is one in registry form (hex digits of either case),
// nullopt otherwise.
std::optional<std::string> NormalizeGuid(const std::string& text);
