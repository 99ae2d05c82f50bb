// localStorage kept in step across the instances: the pages' writes are stored in the shared file
// and sent to the peers; a peer's write is stored and shown in this instance's pages of its
// origin; a page that starts reads its origin's latest contents from the file.
#pragma once

#include <sigc++/signal.h>
#include <sigc++/trackable.h>

#include <string>

#include "storage_store.h"
#include "web_engine.h"

class StorageSync : public sigc::trackable {
 public:
  // The kind of the messages peers exchange for localStorage.
  static constexpr const char* kMessageKind = "storage";

  // instance tells this instance's changes from every other's; it must be unique among the
  // instances that share the file.
  StorageSync(const std::string& storePath, std::string instance);
  ~StorageSync();
  StorageSync(const StorageSync&) = delete;
  StorageSync& operator=(const StorageSync&) = delete;

  // Connects the web controls of the process: their writes come here, peers' writes go to their
  // pages, and their documents start from the file's contents. One object of the process does;
  // false when another is attached already.
  bool AttachPages();

  // A write made by a page of this instance.
  void OnPageWrite(const PageStorageWrite& write);
  // A message from a peer (PeerLink::signal_message); messages of other kinds are not ours.
  void OnPeerMessage(const std::string& kind, const std::string& payload);
  // A message for every peer (PeerLink::Broadcast): kind and payload.
  sigc::signal<void(const std::string&, const std::string&)>& signal_broadcast() { return m_broadcast; }
  // A peer's write that this instance's pages are to show.
  sigc::signal<void(const PageStorageWrite&)>& signal_apply() { return m_apply; }

  // The origin's latest contents for a page that starts; nullopt when nothing is known of it.
  std::optional<PageStorageSeed> Seed(const std::string& origin);

 private:
  StorageStore m_store;
  std::string m_instance;
  sigc::signal<void(const std::string&, const std::string&)> m_broadcast;
  sigc::signal<void(const PageStorageWrite&)> m_apply;
};
