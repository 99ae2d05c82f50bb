// An address the control completed to https, and the http one it tries instead when no https
// connection can be made at all. Free of the engine, so that a table of failures tests the choice:
// the control hands over the error's domain by name and its code.
#pragma once

#include <string>

struct HttpsAttempt {
  std::string secure;    // the https address being loaded
  std::string fallback;  // its http form; "" when there is none to try
};

// Whether a failure means that no connection could be made at all: refused, timed out,
// unreachable, closed, or TLS failing before any certificate was seen (a server that does not speak
// TLS on that port). A certificate that does not verify is no such failure: it has a page of its own.
bool IsConnectionFailure(const std::string& domain, int code);

// The address to load in place of the failed load of failing: attempt's fallback when failing is on
// the host of its secure address and the failure is a connection failure; else "".
std::string HttpFallbackFor(const HttpsAttempt& attempt, const std::string& failing, const std::string& domain,
                            int code);
