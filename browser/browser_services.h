// What the application owns and hands to each window's view: the web engine, how it starts new instances, the web
// session that every instance the view launches is handed, the pages' localStorage shared with the other instances, and
// their BroadcastChannels reaching the other instances. Any may be null: the view then launches without a hand-over,
// the pages keep the engine's storage, their channels stay in this process.
#pragma once

class DatabaseLeases;
class Launcher;
class PageChannels;
class PageStorage;
class WebEngine;
namespace session {
class CookieSync;
class LaunchLink;
}  // namespace session

struct BrowserServices {
  // The engine context, settings and options that every control of the application shares; a
  // control without one cannot make its engine view.
  WebEngine* engine = nullptr;
  session::CookieSync* session = nullptr;
  PageStorage* pageStorage = nullptr;
  PageChannels* pageChannels = nullptr;
  // The sites whose engine databases (IndexedDB, Cache Storage) this instance may use now; null
  // leaves them to the engine.
  DatabaseLeases* databaseLeases = nullptr;
  // How the view starts new instances; null starts this program as the first of its chain.
  const Launcher* launcher = nullptr;
};
