// Which failed loads get the error page, and the reason it gives in plain words.
#include "load_failure.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {

using namespace engine_error;

std::string Name(GQuark domain) { return g_quark_to_string(domain); }

TEST(LoadFailure, EachFailureOfTheNetworkHasItsReasonAndStopsOrDownloadsShowNothing) {
  struct Case {
    std::string domain;
    int code;
    const char* reasonHas;  // nullptr: no page is shown
  };
  const Case cases[] = {
      {Name(G_RESOLVER_ERROR), G_RESOLVER_ERROR_NOT_FOUND, "name could not be found"},
      {Name(G_RESOLVER_ERROR), G_RESOLVER_ERROR_TEMPORARY_FAILURE, "name could not be found"},
      {Name(G_IO_ERROR), G_IO_ERROR_CONNECTION_REFUSED, "refused the connection"},
      {Name(G_IO_ERROR), G_IO_ERROR_CONNECTION_CLOSED, "reset"},
      {Name(G_IO_ERROR), G_IO_ERROR_TIMED_OUT, "too long"},
      {Name(G_IO_ERROR), G_IO_ERROR_NETWORK_UNREACHABLE, "cannot be reached"},
      {Name(G_IO_ERROR), G_IO_ERROR_PROXY_FAILED, "proxy"},
      {Name(G_IO_ERROR), G_IO_ERROR_NOT_FOUND, "file could not be found"},
      {Name(G_TLS_ERROR), G_TLS_ERROR_HANDSHAKE, "secure connection"},
      {Name(G_TLS_ERROR), G_TLS_ERROR_NOT_TLS, "secure connection"},
      {kNetworkDomain, kNetworkTransport, "connection to the server failed"},
      {kNetworkDomain, kNetworkUnknownProtocol, "protocol"},
      {kNetworkDomain, kNetworkFileDoesNotExist, "file could not be found"},
      {kPolicyDomain, kPolicyCannotShowUri, "cannot be shown"},
      {kPolicyDomain, kPolicyCannotUseRestrictedPort, "port"},
      // Stopped, ignored, replaced, or taken over by a download: nothing to show.
      {Name(G_IO_ERROR), G_IO_ERROR_CANCELLED, nullptr},
      {kNetworkDomain, kNetworkCancelled, nullptr},
      {kPolicyDomain, 102, nullptr},  // the load gave way to a download or another policy
      {kPolicyDomain, 100, nullptr},  // a type the engine cannot show: downloaded, not failed
      {kPolicyDomain, 199, nullptr},
      {kPluginDomain, 204, nullptr},
      {kDownloadDomain, 400, nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> reason = LoadFailureReason(c.domain, c.code, "engine words");
    std::string label = c.domain + " " + std::to_string(c.code);
    if (!c.reasonHas) {
      EXPECT_FALSE(reason) << label << ": " << reason.value_or("");
      continue;
    }
    ASSERT_TRUE(reason) << label;
    EXPECT_NE(reason->find(c.reasonHas), std::string::npos) << label << ": " << *reason;
  }
}

TEST(LoadFailure, AFailureWithoutWordsOfOurOwnGivesTheEnginesWords) {
  EXPECT_EQ(LoadFailureReason(Name(G_IO_ERROR), G_IO_ERROR_NO_SPACE, "No space left on device"),
            "The page could not be loaded: No space left on device");
  EXPECT_EQ(LoadFailureReason("some-other-domain", 7, ""), "The page could not be loaded.");
}

}  // namespace
