#include "storage_sync.h"

#include <utility>

#include "webbrowser2.h"

namespace {

// The object the process's controls are attached to.
const StorageSync* g_attached = nullptr;

// The page's kinds of write are the store's kinds of change, letter for letter.
static_assert(char(PageStorageWrite::Kind::Set) == char(StorageChange::Kind::Set) &&
              char(PageStorageWrite::Kind::Remove) == char(StorageChange::Kind::Remove) &&
              char(PageStorageWrite::Kind::Clear) == char(StorageChange::Kind::Clear));

}  // namespace

StorageSync::StorageSync(const std::string& storePath, std::string instance)
    : m_store(storePath), m_instance(std::move(instance)) {}

StorageSync::~StorageSync() {
  if (g_attached != this) return;
  CWebBrowser2::SetStorageSeedSource(nullptr);
  g_attached = nullptr;
}

bool StorageSync::AttachPages() {
  if (g_attached) return false;
  g_attached = this;
  CWebBrowser2::signal_storage_write().connect(sigc::mem_fun(*this, &StorageSync::OnPageWrite));
  m_apply.connect(sigc::ptr_fun(&CWebBrowser2::ApplyStorageWriteToPages));
  CWebBrowser2::SetStorageSeedSource([this](const std::string& origin) { return Seed(origin); });
  return true;
}

void StorageSync::OnPageWrite(const PageStorageWrite& write) {
  StorageChange change{write.origin, StorageChange::Kind(write.kind), write.key, write.value, 0, m_instance};
  // The page keeps its write either way; without the file it reaches the peers that run now.
  if (!m_store.RecordLocal(change)) change.clock = 1;
  m_broadcast.emit(kMessageKind, EncodeStorageChange(change));
}

void StorageSync::OnPeerMessage(const std::string& kind, const std::string& payload) {
  if (kind != kMessageKind) return;
  std::optional<StorageChange> change = DecodeStorageChange(payload);
  if (!change || change->instance == m_instance || !m_store.RecordRemote(*change)) return;
  m_apply.emit(PageStorageWrite{change->origin, PageStorageWrite::Kind(change->kind), change->key, change->value});
}

std::optional<PageStorageSeed> StorageSync::Seed(const std::string& origin) {
  std::optional<StorageContents> contents = m_store.Read(origin);
  if (!contents) return std::nullopt;
  PageStorageSeed seed;
  seed.items.assign(contents->items.begin(), contents->items.end());
  seed.removed.assign(contents->removed.begin(), contents->removed.end());
  return seed;
}
