// When the control tries an address over http after its https connection could not be made.
#include "https_fallback.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {

const std::string kIo = g_quark_to_string(G_IO_ERROR);
const std::string kTls = g_quark_to_string(G_TLS_ERROR);

TEST(HttpFallbackFor, OnlyAConnectionThatCouldNotBeMadeToTheSameHostFallsBack) {
  const HttpsAttempt attempt{"https://example.com/a", "http://example.com/a"};
  struct Case {
    HttpsAttempt attempt;
    std::string failing;
    std::string domain;
    int code;
    std::string expected;
  } cases[] = {
      {attempt, "https://example.com/a", kIo, G_IO_ERROR_CONNECTION_REFUSED, "http://example.com/a"},
      {attempt, "https://example.com/a", kIo, G_IO_ERROR_TIMED_OUT, "http://example.com/a"},
      {attempt, "https://example.com/a", kIo, G_IO_ERROR_HOST_UNREACHABLE, "http://example.com/a"},
      {attempt, "https://example.com/a", kIo, G_IO_ERROR_NETWORK_UNREACHABLE, "http://example.com/a"},
      {attempt, "https://example.com/a", kIo, G_IO_ERROR_CONNECTION_CLOSED, "http://example.com/a"},
      // A server that does not speak TLS on the port fails the handshake before any certificate.
      {attempt, "https://example.com/a", kTls, G_TLS_ERROR_NOT_TLS, "http://example.com/a"},
      {attempt, "https://example.com/b", kTls, G_TLS_ERROR_MISC, "http://example.com/a"},
      // A certificate that does not verify has a page of its own; it never falls back.
      {attempt, "https://example.com/a", kTls, G_TLS_ERROR_BAD_CERTIFICATE, ""},
      // A stop, a failure that a connection was made for, or another domain's error stands.
      {attempt, "https://example.com/a", kIo, G_IO_ERROR_CANCELLED, ""},
      {attempt, "https://example.com/a", kIo, G_IO_ERROR_NOT_FOUND, ""},
      {attempt, "https://example.com/a", "WebKitNetworkError", 300, ""},
      // A redirect elsewhere that fails is not the typed address failing.
      {attempt, "https://other.example/a", kIo, G_IO_ERROR_CONNECTION_REFUSED, ""},
      // Nothing to fall back to: an address given with its scheme, or none completed.
      {{"https://example.com/a", ""}, "https://example.com/a", kIo, G_IO_ERROR_CONNECTION_REFUSED, ""},
      {{}, "https://example.com/a", kIo, G_IO_ERROR_CONNECTION_REFUSED, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HttpFallbackFor(c.attempt, c.failing, c.domain, c.code), c.expected)
        << c.failing << " " << c.domain << " " << c.code << " fallback " << c.attempt.fallback;
}

}  // namespace
