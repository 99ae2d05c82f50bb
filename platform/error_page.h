// The pages the web control shows in place of a page it could not show: a certificate that does
// not verify, a load that failed on the way, a web process that ended, an address it refused.
// Pure functions, so a table of cases tests them.
#pragma once

#include <string>
#include <vector>

#include "address.h"

namespace platform {

// Text made safe to stand inside HTML elements and quoted attributes.
std::string HtmlEscape(const std::string& text);

// What each problem flag of a certificate (GTlsCertificateFlags) means, one sentence each.
std::vector<std::string> CertificateProblems(unsigned flags);

// The page for a load refused because the certificate of host did not verify.
std::string CertificateErrorPage(const std::string& uri, const std::string& host, unsigned flags);

// The page for a load of uri that failed on the way to host, with the reason in plain words and a
// "Try again" link to uri itself (the control loads it again as Refresh would).
std::string LoadErrorPage(const std::string& uri, const std::string& host, const std::string& reason);

// The page for a page whose web process ended; reason as the engine gives it (crashed, out of
// memory).
enum class ProcessEnd { Crashed, OutOfMemory };
std::string ProcessEndedPage(const std::string& uri, ProcessEnd reason);

// The page for an address the user gave that the control does not open, saying why (not a
// valid address, a script, a file that is no regular file); a long text is cut short as
// InvalidAddressMessage cuts it.
std::string RefusedAddressPage(const std::string& given, Refusal why);

}  // namespace platform
