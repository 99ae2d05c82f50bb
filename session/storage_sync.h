// localStorage kept in step across the instances: the pages' writes are stored in the shared file
// and sent to the peers; a peer's write is stored and shown in this instance's pages of its
// origin; a page that starts reads its origin's latest contents from the file.
#pragma once

#include <sigc++/signal.h>
#include <sigc++/trackable.h>

#include <optional>
#include <string>

#include "storage_store.h"

class StorageSync : public sigc::trackable {
 public:
  // instance tells this instance's changes from every other's; it must be unique among the
  // instances that share the file.
  StorageSync(const std::string& storePath, std::string instance);
  StorageSync(const StorageSync&) = delete;
  StorageSync& operator=(const StorageSync&) = delete;

  // A write made by a page of this instance (its origin, kind, key and value): stored with the
  // next order, then raised on signal_local_change for the peers.
  void OnPageWrite(StorageChange change);
  // A peer's change: stored, and raised on signal_apply when it is the latest, for the pages.
  void OnPeerChange(const StorageChange& change);
  // A change of this instance's pages, ordered, for every peer.
  sigc::signal<void(const StorageChange&)>& signal_local_change() { return m_localChange; }
  // A peer's change that this instance's pages of its origin are to show.
  sigc::signal<void(const StorageChange&)>& signal_apply() { return m_apply; }

  // The origin's latest contents for a page that starts; nullopt when nothing is known of it.
  std::optional<StorageContents> Seed(const std::string& origin) { return m_store.Read(origin); }

 private:
  StorageStore m_store;
  std::string m_instance;
  sigc::signal<void(const StorageChange&)> m_localChange;
  sigc::signal<void(const StorageChange&)> m_apply;
};
