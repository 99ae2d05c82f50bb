// The web engine that every web control of an application shares: one engine context with its
// website data, settings and URI schemes, made by the application before its first control.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error.h"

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
};

typedef struct _WebKitCookieManager WebKitCookieManager;
typedef struct _WebKitSettings WebKitSettings;
typedef struct _WebKitWebContext WebKitWebContext;

// The engine context with its website data, settings and URI schemes that the web controls of an
// application share. Its context and settings are made when the first control asks for them, so
// that making the engine costs nothing before the first page.
class WebEngine {
 public:
  // Creates the data and cache folders of the options, readable by the user alone; the error says
  // which folder could not be made.
  static platform::Result<std::unique_ptr<WebEngine>> Create(WebEngineOptions options);
  explicit WebEngine(WebEngineOptions options);
  ~WebEngine();
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;

  const WebEngineOptions& Options() const { return m_options; }
  // The engine's cookies, for the session that keeps them in step with the other instances.
  WebKitCookieManager* CookieManager();
  // Asks every web process, and every one that starts later, to hold back the page's own
  // navigations that a page starts (see CWebBrowser2), or to stop holding them.
  void HoldPageNavigations(bool hold);

  // The engine objects behind the options, for the web controls (and the tests that look at
  // what the engine keeps).
  WebKitWebContext* Context();
  WebKitSettings* Settings();

 private:
  WebEngineOptions m_options;
  WebKitWebContext* m_context = nullptr;
  WebKitSettings* m_settings = nullptr;
  bool m_holdPageNavigations = false;
};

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
