// What text given as an address means (typed into the address field or given on the command
// line): an address, words to look up on a search page, or one word that is a host only when this
// machine can resolve it. Kept free of the resolver, so that a table of cases tests it.
#pragma once

#include <string>

namespace platform {

enum class TypedText {
  Address,      // completed and opened (CompleteAddress): has a scheme, a dot, a port or a slash
  Words,        // searched for: blanks, or one word that cannot name a host
  HostOrWords,  // one word that names a host if the resolver finds it ("localhost", "router")
};

// What text is. A scheme counts only when the colon is not followed by a blank ("http://a b" is an
// address that is not valid, "note: milk" is words); a number alone is words, since the system's
// resolver would take "2024" for the IPv4 address 0.0.7.232.
TypedText ClassifyTypedText(const std::string& text);

// The search page when the user has set none; "%s" stands for the words.
inline constexpr const char* kDefaultSearchAddress = "https://duckduckgo.com/?q=%s";

// Whether a search address the user stored can be used: an http or https address with "%s" in it.
bool IsUsableSearchAddress(const std::string& searchAddress);

// The address of the search page for words: every "%s" in searchAddress replaced by the words,
// escaped as a part of a URI (a blank becomes "%20", every byte outside ASCII is escaped).
std::string SearchAddressFor(const std::string& searchAddress, const std::string& words);

}  // namespace platform
