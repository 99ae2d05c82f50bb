// Which failed loads get the error page, and the reason it gives in plain words.
#include "load_failure.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace {

struct Case {
  GQuark domain;
  int code;
  const char* reasonHas;  // nullptr: no page is shown
};

TEST(LoadFailure, EachFailureOfTheNetworkHasItsReasonAndStopsOrDownloadsShowNothing) {
  const Case cases[] = {
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "name could not be found"},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, "name could not be found"},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "refused the connection"},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, "reset"},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "too long"},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, "cannot be reached"},
      {G_IO_ERROR, G_IO_ERROR_PROXY_FAILED, "proxy"},
      {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "file could not be found"},
      {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, "secure connection"},
      {G_TLS_ERROR, G_TLS_ERROR_NOT_TLS, "secure connection"},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, "connection to the server failed"},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, "protocol"},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, "file could not be found"},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, "cannot be shown"},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, "port"},
      // Stopped, ignored, replaced, or taken over by a download: nothing to show.
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, nullptr},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, nullptr},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, nullptr},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE, nullptr},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FAILED, nullptr},
      {WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD, nullptr},
      {WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER, nullptr},
  };
  for (const Case& c : cases) {
    GError* error = g_error_new_literal(c.domain, c.code, "engine words");
    std::optional<std::string> reason = LoadFailureReason(*error);
    g_error_free(error);
    std::string label = std::string(g_quark_to_string(c.domain)) + " " + std::to_string(c.code);
    if (!c.reasonHas) {
      EXPECT_FALSE(reason) << label << ": " << reason.value_or("");
      continue;
    }
    ASSERT_TRUE(reason) << label;
    EXPECT_NE(reason->find(c.reasonHas), std::string::npos) << label << ": " << *reason;
  }
}

TEST(LoadFailure, AFailureWithoutWordsOfOurOwnGivesTheEnginesWords) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NO_SPACE, "No space left on device");
  EXPECT_EQ(LoadFailureReason(*error), "The page could not be loaded: No space left on device");
  g_error_free(error);
  error = g_error_new_literal(g_quark_from_static_string("some-other-domain"), 7, "");
  EXPECT_EQ(LoadFailureReason(*error), "The page could not be loaded.");
  g_error_free(error);
}

}  // namespace
