#include "address.h"

#include <cctype>

namespace platform {

bool HasScheme(const std::string& address) {
  if (address.empty() || !std::isalpha(static_cast<unsigned char>(address[0]))) return false;
  size_t i = 1;
  while (i < address.size() && (std::isalnum(static_cast<unsigned char>(address[i])) || address[i] == '+' ||
                                address[i] == '-' || address[i] == '.'))
    ++i;
  if (i >= address.size() || address[i] != ':') return false;
  // "host:8080" and "host:8080/path" name a port, not a scheme.
  size_t digits = i + 1;
  while (digits < address.size() && std::isdigit(static_cast<unsigned char>(address[digits]))) ++digits;
  bool isPort = digits > i + 1 && (digits == address.size() || address[digits] == '/' || address[digits] == '?' ||
                                   address[digits] == '#');
  return !isPort;
}

std::string CompleteAddress(const std::string& address) {
  if (address.empty() || HasScheme(address)) return address;
  if (address[0] == '/') return "file://" + address;
  return "https://" + address;
}

}  // namespace platform
