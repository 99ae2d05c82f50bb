// The localStorage of every origin as the running instances and later starts share it: one SQLite
// file that each instance writes through its own connection, with an order on every change so
// that writes crossing between instances converge on the same items everywhere.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

// One change to an origin's localStorage and its order: the key's clock, then the instance that
// made it as tie-breaker. A clear removes every item of the origin ordered before it.
struct StorageChange {
  enum class Kind : char { Set = 's', Remove = 'r', Clear = 'c' };
  std::string origin;
  Kind kind = Kind::Set;
  std::string key;    // "" for a clear
  std::string value;  // for a set
  std::uint64_t clock = 0;
  std::string instance;
};

// What the store holds for one origin: its items, and the keys it knows were removed (a page of
// an instance that missed the removal drops them).
struct StorageContents {
  std::map<std::string, std::string> items;
  std::set<std::string> removed;
};

class StorageStore {
 public:
  // The file is opened at first use, so that an instance that never touches localStorage pays
  // nothing for it.
  explicit StorageStore(std::string path);
  ~StorageStore();
  StorageStore(const StorageStore&) = delete;
  StorageStore& operator=(const StorageStore&) = delete;

  // Gives a change made by a page of this instance the next order for its key (after every
  // change any instance has stored) and stores it. False when the file cannot be written.
  bool RecordLocal(StorageChange& change);
  // Stores a change made elsewhere. True when it is now the latest for its key (or, for a clear,
  // for its origin): pages are to show it. False when a later change is known, or on failure.
  bool RecordRemote(const StorageChange& change);
  // The origin's contents; nullopt when the store has never held anything (nothing to show).
  std::optional<StorageContents> Read(const std::string& origin);

  const std::string& Path() const { return m_path; }

 private:
  bool Open(bool create);
  bool Execute(const char* sql);
  // Stores change inside an open transaction; whether it won.
  bool Apply(const StorageChange& change, bool* failed);
  std::uint64_t NextClock(const StorageChange& change, bool* failed);

  std::string m_path;
  sqlite3* m_database = nullptr;
};
