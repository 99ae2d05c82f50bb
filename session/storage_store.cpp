/*
 * Keeps each origin's items and its latest clear in SQLite, ordering changes by clock and then by
 * instance name. A local change takes the write lock, gets its clock from NextClock and goes
 * through Apply; a remote one brings its own clock to the same Apply. Removed keys stay as rows
 * with present = 0, so that an older write arriving late still finds an order to lose against.
 * Apply and NextClock rely on the caller's open transaction and report errors through failed,
 * apart from losing to a later change.
 */
#include "storage_store.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <memory>
#include <tuple>
#include <utility>

namespace {

// Another instance may hold the write lock for the length of one small transaction.
constexpr int kBusyTimeoutMs = 5000;

// A prepared statement for one scope. Preparation that fails leaves it null, so test it before
// binding. Parameters count from 1, columns from 0. Statements must be gone before the database
// closes, since sqlite3_close refuses while one is left.
struct Statement {
  sqlite3_stmt* statement = nullptr;
  Statement(sqlite3* database, const char* sql) { sqlite3_prepare_v2(database, sql, -1, &statement, nullptr); }
  ~Statement() { sqlite3_finalize(statement); }
  explicit operator bool() const { return statement != nullptr; }
  void Text(int at, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, which lets Apply bind a temporary string.
    sqlite3_bind_text(statement, at, text.data(), int(text.size()), SQLITE_TRANSIENT);
  }
  void Number(int at, std::uint64_t number) { sqlite3_bind_int64(statement, at, sqlite3_int64(number)); }
  int Step() { return sqlite3_step(statement); }
  std::string Column(int at) {
    // The text is fetched before its length, so that sqlite3_column_bytes counts the UTF-8 form. A
    // NULL column reads as "".
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, at));
    return text ? std::string(text, size_t(sqlite3_column_bytes(statement, at))) : std::string();
  }
  std::uint64_t ColumnNumber(int at) { return std::uint64_t(sqlite3_column_int64(statement, at)); }
};

using Order = std::pair<std::uint64_t, std::string>;

}  // namespace

StorageStore::StorageStore(std::string path) : m_path(std::move(path)) {}

StorageStore::~StorageStore() { sqlite3_close(m_database); }

bool StorageStore::Open(bool create) {
  if (m_database) return true;
  // Reading must not create the file; only the recording methods pass create.
  if (!create && !g_file_test(m_path.c_str(), G_FILE_TEST_EXISTS)) return false;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW;
  if (sqlite3_open_v2(m_path.c_str(), &m_database, flags, nullptr) != SQLITE_OK) {
    g_warning("cannot open the shared localStorage file %s: %s", m_path.c_str(), sqlite3_errmsg(m_database));
    // SQLite normally hands back a handle even when opening fails: it carries the error message
    // and still has to be closed.
    sqlite3_close(m_database);
    m_database = nullptr;
    return false;
  }
  // Done ahead of the switch to WAL, because SQLite gives the -wal and -shm files the mode of the
  // database file.
  g_chmod(m_path.c_str(), 0600);
  sqlite3_busy_timeout(m_database, kBusyTimeoutMs);
  // Every instance reads while others write; a commit is durable once the call returns.
  if (!Execute("PRAGMA journal_mode=WAL") || !Execute("PRAGMA synchronous=FULL") ||
      !Execute("CREATE TABLE IF NOT EXISTS item (origin TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,"
               " present INTEGER NOT NULL, clock INTEGER NOT NULL, instance TEXT NOT NULL,"
               " PRIMARY KEY (origin, key))") ||
      !Execute("CREATE TABLE IF NOT EXISTS clear (origin TEXT PRIMARY KEY, clock INTEGER NOT NULL,"
               " instance TEXT NOT NULL)")) {
    sqlite3_close(m_database);
    // Back to null, so that the next call opens afresh instead of taking a half-prepared database
    // for a ready one.
    m_database = nullptr;
    return false;
  }
  return true;
}

bool StorageStore::Execute(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(m_database, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  g_warning("shared localStorage file %s: %s", m_path.c_str(), message ? message : "");
  sqlite3_free(message);
  return false;
}

// With the key at clock 4 and the origin's clear at 6, a set gets 7; counting from the key alone
// would give 5, which the clear undoes. With nothing stored, MAX is NULL, reads as 0, and the
// first clock is 1.
std::uint64_t StorageStore::NextClock(const StorageChange& change, bool* failed) {
  // After the latest change to the key and the origin's latest clear; a clear after every key.
  Statement latest(m_database, change.kind == StorageChange::Kind::Clear
                                   ? "SELECT MAX(clock) FROM (SELECT clock FROM item WHERE origin = ?1"
                                     " UNION ALL SELECT clock FROM clear WHERE origin = ?1)"
                                   : "SELECT MAX(clock) FROM (SELECT clock FROM item WHERE origin = ?1 AND key = ?2"
                                     " UNION ALL SELECT clock FROM clear WHERE origin = ?1)");
  if (!latest) {
    *failed = true;
    return 0;
  }
  latest.Text(1, change.origin);
  if (change.kind != StorageChange::Kind::Clear) latest.Text(2, change.key);
  // An aggregate query yields one row even over empty tables, so anything else is an error and the
  // returned clock is not to be used.
  if (latest.Step() != SQLITE_ROW) *failed = true;
  return latest.ColumnNumber(0) + 1;
}

// Returns whether the change takes effect. The form !(*failed = true) sets the flag and yields
// false in one step.
bool StorageStore::Apply(const StorageChange& change, bool* failed) {
  Order order{change.clock, change.instance};
  Statement cleared(m_database, "SELECT clock, instance FROM clear WHERE origin = ?");
  if (!cleared) return !(*failed = true);
  cleared.Text(1, change.origin);
  // Stands for no clear: every clock from 1 up is ordered after it.
  Order clearOrder{0, ""};
  if (cleared.Step() == SQLITE_ROW) clearOrder = {cleared.ColumnNumber(0), cleared.Column(1)};
  // A change ordered before the origin's clear is already undone by it; a key's change is still
  // stored as a removal, so that the store ends the same whichever of the two arrived first.
  bool undone = order <= clearOrder;
  if (undone && change.kind == StorageChange::Kind::Clear) return false;

  if (change.kind == StorageChange::Kind::Clear) {
    Statement mark(m_database, "INSERT OR REPLACE INTO clear VALUES (?, ?, ?)");
    // A clear at {6, "b"} empties an item at {6, "a"} but leaves {6, "c"} and {7, "a"}. SQLite
    // compares text bytewise by default, as std::string does, so this condition and Order agree.
    // The rows keep their own clocks.
    Statement drop(
        m_database,
        "UPDATE item SET present = 0, value = '' WHERE origin = ?1 AND (clock < ?2 OR (clock = ?2 AND instance < ?3))");
    if (!mark || !drop) return !(*failed = true);
    mark.Text(1, change.origin);
    mark.Number(2, change.clock);
    mark.Text(3, change.instance);
    drop.Text(1, change.origin);
    drop.Number(2, change.clock);
    drop.Text(3, change.instance);
    if (mark.Step() != SQLITE_DONE || drop.Step() != SQLITE_DONE) return !(*failed = true);
    return true;
  }

  Statement current(m_database, "SELECT clock, instance FROM item WHERE origin = ? AND key = ?");
  if (!current) return !(*failed = true);
  current.Text(1, change.origin);
  current.Text(2, change.key);
  // An equal order is the same change again, for instance one that a peer sharing this file has
  // already stored, and writes nothing. Against a stored {5, "b"}, {5, "a"} loses and {5, "c"}
  // wins.
  if (current.Step() == SQLITE_ROW && order <= Order{current.ColumnNumber(0), current.Column(1)}) return false;
  Statement write(m_database, "INSERT OR REPLACE INTO item VALUES (?, ?, ?, ?, ?, ?)");
  if (!write) return !(*failed = true);
  // With a clear at 6, a set at 4 that arrives late is written as present = 0 with clock 4, the
  // same row the clear would have left had the set come first.
  bool set = change.kind == StorageChange::Kind::Set && !undone;
  write.Text(1, change.origin);
  write.Text(2, change.key);
  write.Text(3, set ? change.value : std::string());
  write.Number(4, set ? 1 : 0);
  write.Number(5, change.clock);
  write.Text(6, change.instance);
  if (write.Step() != SQLITE_DONE) return !(*failed = true);
  return !undone;
}

bool StorageStore::RecordLocal(StorageChange& change) {
  // IMMEDIATE takes the write lock before the clock is read; otherwise two instances could read
  // the same maximum and hand out the same clock. change.instance must be set by now, and
  // change.clock may be altered even when this returns false.
  if (!Open(true) || !Execute("BEGIN IMMEDIATE")) return false;
  bool failed = false;
  change.clock = NextClock(change, &failed);
  bool won = !failed && Apply(change, &failed);
  if (failed || !won || !Execute("COMMIT")) {
    // Needed after a failed COMMIT too: the transaction can still be open, and the next BEGIN
    // would then fail.
    Execute("ROLLBACK");
    return false;
  }
  return true;
}

bool StorageStore::RecordRemote(const StorageChange& change) {
  if (!Open(true) || !Execute("BEGIN IMMEDIATE")) return false;
  bool failed = false;
  bool won = Apply(change, &failed);
  // Commits even when Apply returned false, since a key's change undone by a clear has still
  // written its removal row.
  if (failed || !Execute("COMMIT")) {
    Execute("ROLLBACK");
    return false;
  }
  if (won) return true;
  // A peer that shares this file stored the change before telling us: it is shown when it is
  // still the latest.
  Statement current(m_database, change.kind == StorageChange::Kind::Clear
                                    ? "SELECT clock, instance FROM clear WHERE origin = ?1"
                                    : "SELECT clock, instance FROM item WHERE origin = ?1 AND key = ?2");
  if (!current) return false;
  current.Text(1, change.origin);
  if (change.kind != StorageChange::Kind::Clear) current.Text(2, change.key);
  return current.Step() == SQLITE_ROW &&
         Order{current.ColumnNumber(0), current.Column(1)} == Order{change.clock, change.instance};
}

// Once the file exists, an origin without rows gives empty contents, not nullopt.
std::optional<StorageContents> StorageStore::Read(const std::string& origin) {
  if (!Open(false)) return std::nullopt;
  Statement rows(m_database, "SELECT key, value, present FROM item WHERE origin = ?");
  if (!rows) return std::nullopt;
  rows.Text(1, origin);
  StorageContents contents;
  int step;
  while ((step = rows.Step()) == SQLITE_ROW) {
    if (rows.ColumnNumber(2))
      contents.items[rows.Column(0)] = rows.Column(1);
    else
      contents.removed.insert(rows.Column(0));
  }
  // The loop also ends on an error, and a partial list must not pass for the whole.
  if (step != SQLITE_DONE) return std::nullopt;
  return contents;
}
