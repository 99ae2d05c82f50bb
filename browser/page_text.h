// A page's strings as the program holds them. A script's string is any sequence of UTF-16 code
// units: it may hold U+0000, and a surrogate without its pair (compressors that pack binary data
// into localStorage write such strings). The program keeps them as WTF-8: UTF-8 that also encodes
// a lone surrogate the way UTF-8 would encode its code point. Every string stays distinct, and a
// well-formed one is plain UTF-8.
//
// They cross to and from scripts as JSON string literals, which spell every code unit in valid
// UTF-8 without U+0000: what JSON.stringify writes, and what JSON.parse reads back exactly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace page_text {

// The string a JSON string literal spells, as WTF-8; nullopt when json is not exactly one literal.
std::optional<std::string> FromJson(std::string_view json);

// text as a JSON string literal in valid UTF-8. Bytes that are not WTF-8 (never written by the
// program) become U+FFFD.
std::string ToJson(std::string_view text);

}  // namespace page_text
