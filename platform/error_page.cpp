/*
 * Builds whole HTML documents as strings, keeping no state between calls. Each page function
 * composes a body and hands it to Page, which adds the head, the styles and the heading. Page
 * escapes the title but inserts the body as markup, so text that comes from a caller has to go
 * through HtmlEscape before it joins the body.
 */
#include "error_page.h"

#include <gio/gio.h>

#include "address.h"

namespace platform {
namespace {

std::string Page(const std::string& title, const std::string& body) {
  // The policy lets inline styles through and blocks scripts, images and other loads. An image or
  // script added to one of these pages would not work until the policy allows it.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
         "<title>" +
         HtmlEscape(title) +
         "</title><style>body{font-family:sans-serif;max-width:40em;margin:3em auto;padding:0 1em}"
         "h1{font-size:1.4em}code{word-break:break-all}"
         "a[role=button]{display:inline-block;padding:.4em 1.2em;border:1px solid #888;border-radius:4px;"
         "color:inherit;background:#eee;text-decoration:none}</style></head><body><h1>" +
         HtmlEscape(title) + "</h1>" + body + "</body></html>";
}

}  // namespace

// Each input character is read once, so the "&" of an added entity is not escaped again: "R&D"
// becomes "R&amp;D". Both kinds of quote are covered because LoadErrorPage puts the URI inside an
// attribute. UTF-8 text passes unchanged, since the bytes of its longer sequences never equal
// these ASCII characters.
std::string HtmlEscape(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::vector<std::string> CertificateProblems(unsigned flags) {
  // The flags are bits and may be combined. The table's order decides the order of the sentences:
  // expired together with unknown CA gives the authority's sentence first.
  static const std::pair<unsigned, const char*> kMeanings[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "The certificate is not signed by an authority this system trusts."},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "The certificate belongs to a different site."},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "The certificate is not valid yet."},
      {G_TLS_CERTIFICATE_EXPIRED, "The certificate has expired."},
      {G_TLS_CERTIFICATE_REVOKED, "The certificate has been revoked."},
      {G_TLS_CERTIFICATE_INSECURE, "The certificate uses an insecure algorithm."},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, "The certificate could not be verified."},
  };
  std::vector<std::string> problems;
  for (const auto& [flag, meaning] : kMeanings)
    if (flags & flag) problems.push_back(meaning);
  // Covers zero and bits that the table does not name, so the page's list of reasons is never
  // empty.
  if (problems.empty()) problems.push_back("The certificate could not be verified.");
  return problems;
}

std::string CertificateErrorPage(const std::string& uri, const std::string& host, unsigned flags) {
  std::string reasons;
  for (const auto& problem : CertificateProblems(flags)) reasons += "<li>" + HtmlEscape(problem) + "</li>";
  return Page("Certificate error", "<p>The connection to <strong id=\"host\">" + HtmlEscape(host) +
                                       "</strong> is not secure, so the page was not loaded.</p><ul id=\"reasons\">" +
                                       reasons + "</ul><p>Address: <code>" + HtmlEscape(uri) + "</code></p>");
}

std::string LoadErrorPage(const std::string& uri, const std::string& host, const std::string& reason) {
  // Without a host the sentence simply ends after "loaded", with no empty name in it.
  std::string where = host.empty() ? "" : " from <strong id=\"host\">" + HtmlEscape(host) + "</strong>";
  return Page("Problem loading page", "<p>The page could not be loaded" + where + ".</p><p id=\"reason\">" +
                                          HtmlEscape(reason) + "</p><p><a id=\"try-again\" role=\"button\" href=\"" +
                                          HtmlEscape(uri) + "\">Try again</a></p><p>Address: <code>" + HtmlEscape(uri) +
                                          "</code></p>");
}

std::string ProcessEndedPage(const std::string& uri, ProcessEnd reason) {
  std::string why = reason == ProcessEnd::OutOfMemory ? "it used too much memory" : "it crashed or was stopped";
  return Page("This page stopped", "<p>The process that showed this page ended: " + HtmlEscape(why) +
                                       ".</p><p>Press Refresh to load it again.</p><p>Address: <code>" +
                                       HtmlEscape(uri) + "</code></p>");
}

std::string RefusedAddressPage(const std::string& given, Refusal why) {
  std::string message = InvalidAddressMessage(given);
  // Keeps what follows the first line break of the message. Without a break, find returns npos,
  // adding 1 wraps it to 0, and the whole message is shown.
  std::string shown = "<p><code id=\"given\">" + HtmlEscape(message.substr(message.find('\n') + 1)) + "</code></p>";
  switch (why) {
    case Refusal::Script:
      return Page("Not an address to open",
                  "<p>A <code>javascript:</code> address runs a script in the page on show; it is no page to "
                  "open, so nothing was loaded:</p>" +
                      shown);
    case Refusal::Device:
    case Refusal::Fifo:
    case Refusal::Socket: {
      const char* kind = why == Refusal::Device ? "a device"
                         : why == Refusal::Fifo ? "a named pipe (FIFO)"
                                                : "a socket";
      // The first piece is made a std::string because two character pointers cannot be added.
      return Page("Not a file to open", std::string("<p>This is ") + kind +
                                            ", not a regular file: reading it could wait for ever or never end, "
                                            "so it was not opened:</p>" +
                                            shown);
    }
    case Refusal::None:
    // These two take the general page below. They are listed instead of a default case, so a
    // compiler that checks enum switches can point out a new Refusal that has no text here.
    case Refusal::NotAnAddress: break;
  }
  return Page("Not a valid address", "<p>This text cannot be an address, so nothing was loaded:</p>" + shown +
                                         "<p>Check it for blanks or brackets, or type a whole address "
                                         "such as <code>https://example.com/</code>.</p>");
}

}  // namespace platform
