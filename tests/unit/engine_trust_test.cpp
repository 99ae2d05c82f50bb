// The engine's trust decisions that need no engine: when the sandbox can start, what the user is
// told when it cannot, which addresses the program's own scheme answers, and the pages the control
// shows in place of a page (everything in them escaped).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "engine_rules.h"
#include "error_page.h"
#include "sandbox_check.h"

namespace {

using platform::SandboxFacts;
using platform::SandboxVerdict;

// A host on which the sandbox can start. Each case below changes only the facts it is about, so
// these values must go on giving Ready by themselves.
SandboxFacts Host() {
  SandboxFacts facts;
  facts.helperPresent = true;
  facts.busProxyPresent = true;
  facts.maxUserNamespaces = 1000;
  return facts;
}

// Several cases set two facts to pin down which one wins. Switched off wins over a missing helper,
// and a missing helper over being root. A setuid helper makes up for the clone setting being off,
// and root with the admin capability makes up for having no namespaces; root without that
// capability is Inconclusive even on an otherwise plain host.
TEST(JudgeSandbox, Cases) {
  struct Case {
    const char* name;
    std::function<void(SandboxFacts&)> change;
    SandboxVerdict expected;
  };
  const Case cases[] = {
      {"plain host", [](SandboxFacts&) {}, SandboxVerdict::Ready},
      {"switched off", [](SandboxFacts& f) { f.switchedOff = true, f.helperPresent = false; }, SandboxVerdict::NotUsed},
      {"flatpak", [](SandboxFacts& f) { f.engineDecidesItself = true; }, SandboxVerdict::NotUsed},
      {"no bwrap", [](SandboxFacts& f) { f.helperPresent = false; }, SandboxVerdict::HelperMissing},
      {"no proxy", [](SandboxFacts& f) { f.busProxyPresent = false; }, SandboxVerdict::HelperMissing},
      {"no namespaces", [](SandboxFacts& f) { f.maxUserNamespaces = 0; }, SandboxVerdict::Unusable},
      {"unprivileged clone off", [](SandboxFacts& f) { f.unprivilegedUsernsClone = 0; }, SandboxVerdict::Unusable},
      {"clone off, setuid bwrap", [](SandboxFacts& f) { f.unprivilegedUsernsClone = 0, f.helperSetuid = true; },
       SandboxVerdict::Ready},
      {"no namespaces, root with caps",
       [](SandboxFacts& f) { f.maxUserNamespaces = 0, f.root = true, f.adminCapability = true; },
       SandboxVerdict::Ready},
      {"no bwrap, root", [](SandboxFacts& f) { f.helperPresent = false, f.root = true; },
       SandboxVerdict::HelperMissing},
      {"root without caps", [](SandboxFacts& f) { f.root = true; }, SandboxVerdict::Inconclusive},
      {"apparmor restricts", [](SandboxFacts& f) { f.apparmorRestrictsUserns = 1; }, SandboxVerdict::Inconclusive},
      {"container without filter", [](SandboxFacts& f) { f.inContainer = true; }, SandboxVerdict::Ready},
      {"container with filter", [](SandboxFacts& f) { f.inContainer = true, f.seccompFiltered = true; },
       SandboxVerdict::Inconclusive},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so that one case's change does not carry over into the next.
    SandboxFacts facts = Host();
    c.change(facts);
    EXPECT_EQ(platform::JudgeSandbox(facts), c.expected) << c.name;
  }
}

// Ready and NotUsed give no error. Both failures must name the helper's path and the variable that
// turns the sandbox off; the install command is looked for only where the helper is missing.
TEST(SandboxError, SaysWhatToDo) {
  EXPECT_FALSE(SandboxError(SandboxVerdict::Ready));
  EXPECT_FALSE(SandboxError(SandboxVerdict::NotUsed));
  for (auto verdict : {SandboxVerdict::HelperMissing, SandboxVerdict::Unusable}) {
    std::optional<platform::Error> error = SandboxError(verdict);
    // Stops the test here if there is no error, since the next line reads through the optional.
    ASSERT_TRUE(error);
    const std::string& message = error->message;
    EXPECT_NE(message.find("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1"), std::string::npos) << message;
    EXPECT_NE(message.find("/usr/bin/bwrap"), std::string::npos) << message;
  }
  EXPECT_NE(SandboxError(SandboxVerdict::HelperMissing)->message.find("apt install bubblewrap"), std::string::npos);
}

// The scheme matches in any case, and the query is ignored. The path must be empty or a single
// slash: any longer one gets no resource, so a path that climbs with ".." is never turned into a
// file name.
TEST(OwnPageResource, Addresses) {
  const std::pair<const char*, const char*> cases[] = {
      {"quorvane://start/", "start/index.html"},
      {"quorvane://start", "start/index.html"},
      {"QUORVANE://start/?from=x", "start/index.html"},
      {"quorvane://start/other", nullptr},
      {"quorvane://start/../../etc/passwd", nullptr},
      {"quorvane://elsewhere/", nullptr},
      {"http://start/", nullptr},
      {"not a uri", nullptr},
  };
  for (const auto& [uri, resource] : cases) {
    auto found = OwnPageResource(uri);
    // A missing answer is compared as "(none)", which makes the test fail with a readable text
    // instead of reading an empty optional.
    if (resource)
      EXPECT_EQ(found.value_or("(none)"), resource) << uri;
    else
      EXPECT_FALSE(found) << uri;
  }
}

TEST(ErrorPage, EscapesEverythingItShows) {
  // The ampersand of an escape must not be escaped again: "<" becomes "&lt;", not "&amp;lt;".
  EXPECT_EQ(platform::HtmlEscape("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
  std::string page = platform::CertificateErrorPage("https://<b>evil</b>/?q='\"", "<b>evil</b>", 0);
  // The whole page is searched, so its own markup may not use a bare <b> either. The same goes for
  // <script> and <i> in the pages below.
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  // Finding the escaped form shows that the host is displayed, not merely dropped.
  EXPECT_NE(page.find("&lt;b&gt;evil&lt;/b&gt;"), std::string::npos);
  std::string crashed = platform::ProcessEndedPage("http://x/<script>", platform::ProcessEnd::Crashed);
  EXPECT_EQ(crashed.find("<script>"), std::string::npos);
  EXPECT_NE(crashed.find("Refresh"), std::string::npos);
  // The failed address also stands in the "Try again" link: it cannot leave its attribute.
  std::string failed = platform::LoadErrorPage("http://x/\"><script>", "<b>x</b>", "<i>why</i>");
  EXPECT_EQ(failed.find("<script>"), std::string::npos);
  EXPECT_EQ(failed.find("<b>"), std::string::npos);
  EXPECT_EQ(failed.find("<i>"), std::string::npos);
  // The quote in the address has become &quot;, so the attribute ends only at the page's own
  // quote, after the full address.
  EXPECT_NE(failed.find("href=\"http://x/&quot;&gt;&lt;script&gt;\""), std::string::npos);
}

TEST(ErrorPage, CertificateReasons) {
  // The flags are bits that can be combined, and each one set here adds a reason of its own: one
  // flag gives one, two flags give two.
  EXPECT_EQ(platform::CertificateProblems(G_TLS_CERTIFICATE_UNKNOWN_CA).size(), 1u);
  EXPECT_EQ(platform::CertificateProblems(G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_BAD_IDENTITY).size(), 2u);
  // No flag still gives a reason, never an empty list.
  EXPECT_EQ(platform::CertificateProblems(0).size(), 1u);
  std::string page = platform::CertificateErrorPage("https://127.0.0.1:1/", "127.0.0.1", G_TLS_CERTIFICATE_UNKNOWN_CA);
  EXPECT_NE(page.find("127.0.0.1"), std::string::npos);
  // The search uses the reason as CertificateProblems returns it. Since the page escapes what it
  // shows, a reason with a quote or an ampersand in it would not be found this way.
  EXPECT_NE(page.find(platform::CertificateProblems(G_TLS_CERTIFICATE_UNKNOWN_CA)[0]), std::string::npos);
}

}  // namespace
