#include "storage_sync.h"

#include <utility>

StorageSync::StorageSync(const std::string& storePath, std::string instance)
    : m_store(storePath), m_instance(std::move(instance)) {}

void StorageSync::OnPageWrite(StorageChange change) {
  change.instance = m_instance;
  // The page keeps its write either way; without the file it reaches the peers that run now.
  if (!m_store.RecordLocal(change)) change.clock = 1;
  m_localChange.emit(change);
}

void StorageSync::OnPeerChange(const StorageChange& change) {
  if (change.instance == m_instance || !m_store.RecordRemote(change)) return;
  m_apply.emit(change);
}
