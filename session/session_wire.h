// The values of the session interface (res/session/com.merrowind.Quorvane.Session.xml) as GVariants
// and back. A value a peer sent that is not of the interface's type, or breaks its rules, is
// refused whole rather than read in part.
#pragma once

#include <glib.h>

#include <optional>
#include <vector>

#include "cookie_state.h"
#include "storage_store.h"

namespace session {

constexpr const char* kSessionInterface = "com.merrowind.Quorvane.Session";
constexpr const char* kSessionPath = "/com/merrowind/Quorvane/Session";
// The interface's list of cookies and its one change of localStorage.
constexpr const char* kCookieListType = "a(ayayaybayxbbits)";
constexpr const char* kStorageChangeType = "(syayayts)";

// A floating value of kCookieListType.
GVariant* CookieListValue(const std::vector<CookieEntry>& entries);
std::optional<std::vector<CookieEntry>> CookieListOf(GVariant* list);

// A floating value of kStorageChangeType: the arguments of the StorageChanged signal.
GVariant* StorageChangeValue(const StorageChange& change);
// nullopt for a value of another type, an unknown kind, no origin or instance, or a clock of 0.
std::optional<StorageChange> StorageChangeOf(GVariant* change);

}  // namespace session
