// The web engine shared by every web control of the process: one engine context with its
// website data, settings and URI schemes, configured once before the first control exists.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a URI scheme of the program answers for one address.
struct SchemeReply {
  std::string mimeType = "text/html";
  std::string body;
};
// Answers one address of the scheme; nullopt when there is nothing there (the load fails).
using SchemeHandler = std::function<std::optional<SchemeReply>(const std::string& uri)>;

struct WebEngineOptions {
  std::string dataDirectory;   // cookies, local storage; "" for the engine's default
  std::string cacheDirectory;  // HTTP cache; "" for the engine's default
  // The engine's own copy of the pages' localStorage; "" for a folder of dataDirectory.
  std::string localStorageDirectory;
  std::string homePage = "about:blank";
  bool hardwareAcceleration = true;
  // Web content runs in the engine's sandbox; set before the first web process starts.
  bool sandbox = false;
  // A scheme served by the program itself (pages of its own), treated as secure and local so
  // that web pages cannot link into it. "" for none.
  std::string scheme;
  SchemeHandler schemeHandler;
  // The folder of the web process extension that tells the page's navigations from its frames';
  // "" for none (a control then takes every navigation that a page starts for the page's own).
  std::string webProcessExtensions;
  // The lease of a site's engine databases (IndexedDB, Cache Storage) for this instance, which
  // every instance's engine keeps in the same files: taken without waiting (false while another
  // instance holds it) and given back (browser/database_lease.h). No take: pages use them unasked.
  std::function<bool(const std::string& site)> takeSiteLease;
  std::function<void(const std::string& site)> releaseSiteLease;
};

// Configures the engine; later calls change nothing that a created control already uses. The
// data and cache folders are created here, readable by the user alone. False, with the reason in
// error, when a folder cannot be made.
bool ConfigureWebEngine(const WebEngineOptions& options, std::string* error = nullptr);
const WebEngineOptions& WebEngineConfiguration();

// Asks every web process, and every one that starts later, to hold back the page's own navigations
// that a page starts (see CWebBrowser2), or to stop holding them.
void HoldPageNavigations(bool hold);

// One write of a page to its origin's localStorage: a value set, a key removed, or every key
// cleared. The origin is spelt as the page's location.origin ("https://host:port").
struct PageStorageWrite {
  enum class Kind : char { Set = 's', Remove = 'r', Clear = 'c' };
  std::string origin;
  Kind kind = Kind::Set;
  std::string key;
  std::string value;
};
// What a page of an origin is to find in localStorage as it starts: these items, and none of the
// removed keys. Keys the seed does not name are left as the page's storage has them.
struct PageStorageSeed {
  std::vector<std::pair<std::string, std::string>> items;
  std::vector<std::string> removed;
};
// The latest contents of an origin, asked for before a document of it starts; nullopt when
// nothing is known of it.
using PageStorageSeedSource = std::function<std::optional<PageStorageSeed>(const std::string& origin)>;
