// What the application owns and hands to each window's view: the web session that every instance
// the view launches is handed, and the pages' localStorage shared with the other instances. Either
// may be null: the view then launches without a hand-over, and the pages keep the engine's storage.
#pragma once

class PageStorage;
namespace session {
class CookieSync;
}

struct BrowserServices {
  session::CookieSync* session = nullptr;
  PageStorage* pageStorage = nullptr;
};
