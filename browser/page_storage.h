// The localStorage of this instance's pages, kept in the session's store: every web control given
// it reports its pages' writes here and shows on its page the other instances' writes to the
// page's origin. The application owns it and hands it to the views.
#pragma once

#include <sigc++/trackable.h>

#include <optional>
#include <set>
#include <string>

#include "web_engine.h"

class CWebBrowser2;
class StorageSync;
struct StorageChange;

class PageStorage : public sigc::trackable {
 public:
  explicit PageStorage(StorageSync& sync);
  PageStorage(const PageStorage&) = delete;
  PageStorage& operator=(const PageStorage&) = delete;

  // A control whose engine view reports here; Detach before it goes.
  void Attach(CWebBrowser2& control) { m_controls.insert(&control); }
  void Detach(CWebBrowser2& control) { m_controls.erase(&control); }

  // A write a page of an attached control made.
  void OnPageWrite(const PageStorageWrite& write);
  // The origin's latest contents for a document of it that starts; nullopt when nothing is known.
  std::optional<PageStorageSeed> Seed(const std::string& origin);

 private:
  void on_sync_apply(const StorageChange& change);

  StorageSync& m_sync;
  std::set<CWebBrowser2*> m_controls;
};
