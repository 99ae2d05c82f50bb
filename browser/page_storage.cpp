/*
 * Passes localStorage changes between the web controls and the StorageSync: a page's write goes to
 * the store, and a change the store signals goes to the attached controls. Seed copies an origin's
 * contents into the form a new document takes.
 */
#include "page_storage.h"

#include "storage_sync.h"
#include "webbrowser2.h"

namespace {

// The page's kinds of write are the store's kinds of change, letter for letter.
static_assert(char(PageStorageWrite::Kind::Set) == char(StorageChange::Kind::Set) &&
              char(PageStorageWrite::Kind::Remove) == char(StorageChange::Kind::Remove) &&
              char(PageStorageWrite::Kind::Clear) == char(StorageChange::Kind::Clear));

}  // namespace

PageStorage::PageStorage(StorageSync& sync) : m_sync(sync) {
  m_sync.signal_apply().connect(sigc::mem_fun(*this, &PageStorage::on_sync_apply));
}

void PageStorage::OnPageWrite(const PageStorageWrite& write) {
  m_sync.OnPageWrite(StorageChange{write.origin, StorageChange::Kind(write.kind), write.key, write.value, 0, ""});
}

std::optional<PageStorageSeed> PageStorage::Seed(const std::string& origin) {
  std::optional<StorageContents> contents = m_sync.Seed(origin);
  // Unknown contents stay nullopt, distinct from a seed with no items.
  if (!contents) return std::nullopt;
  PageStorageSeed seed;
  seed.items.assign(contents->items.begin(), contents->items.end());
  seed.removed.assign(contents->removed.begin(), contents->removed.end());
  return seed;
}

void PageStorage::on_sync_apply(const StorageChange& change) {
  PageStorageWrite write{change.origin, PageStorageWrite::Kind(change.kind), change.key, change.value};
  // Attaching or detaching must not happen inside ApplyStorageWrite: erasing the current control
  // would break this loop.
  for (CWebBrowser2* control : m_controls) control->ApplyStorageWrite(write);
}
