/*
 * Chooses the bus interface for an interface id, counts what each client holds, and words the
 * errors sent back to callers. Both counting classes drop a map entry when its count falls to
 * zero, so a client that has given everything back leaves nothing behind. Failures go out through
 * ReturnHResult, which joins a name and a message built here into one D-Bus error.
 */
#include "served_rules.h"

#include <utility>

#include "class_ids.h"
#include "guid.h"

std::optional<std::string> CTestATLInterfaceFor(const std::string& iid) {
  static const std::pair<const char*, const char*> kMap[] = {
      {kIidITestATLDual, kBusIDispatch},
      {"{00020400-0000-0000-C000-000000000046}", kBusIDispatch},                  // IDispatch
      {"{B196B284-BAB4-101A-B69C-00AA00341D07}", kBusIConnectionPointContainer},  // IConnectionPointContainer
      {"{34A715A0-6587-11D0-924A-0020AFC7AC4D}", kBusIDispatch},                  // DWebBrowserEvents2
      {kIidIUnknown, kBusIDispatch},
  };
  // The result is compared as text, so a table entry must be spelled exactly as NormalizeGuid
  // returns it; an empty result equals no entry and is refused like an unknown id.
  std::optional<std::string> normal = NormalizeGuid(iid);
  for (const auto& [entry, busInterface] : kMap)
    if (normal == entry) return std::string(busInterface);
  return std::nullopt;
}

bool ClientRefs::Release(const std::string& client) {
  auto it = m_counts.find(client);
  if (it == m_counts.end()) return false;
  // An entry starts at 1 in Add and goes at 0, so one Release too many finds nothing and returns
  // false instead of wrapping the unsigned count.
  if (--it->second == 0) m_counts.erase(it);
  return true;
}

unsigned ClientRefs::DropClient(const std::string& client) {
  // Read before the erase, which loses the count.
  unsigned count = Held(client);
  m_counts.erase(client);
  return count;
}

unsigned ClientRefs::Held(const std::string& client) const {
  auto it = m_counts.find(client);
  return it == m_counts.end() ? 0 : it->second;
}

unsigned ClientRefs::Total() const {
  unsigned total = 0;
  for (const auto& [client, count] : m_counts) total += count;
  return total;
}

std::string HResultErrorName(const HResult& result) {
  return std::string("com.merrowind.Quorvane.Error.") + result.name;
}

std::string HResultMessage(const HResult& result, const std::string& detail) {
  char code[16];
  g_snprintf(code, sizeof code, "0x%08X", result.code);
  std::string message = std::string(code) + ": " + result.words;
  return detail.empty() ? message : message + ": " + detail;
}

bool ClientQuota::Take(const std::string& client, Quota kind) {
  // A first take creates the entry at 0. With a limit of 256, the take at 255 succeeds and the
  // next is refused.
  unsigned& used = m_used[{client, kind}];
  if (used >= m_limit) return false;
  ++used;
  return true;
}

void ClientQuota::Give(const std::string& client, Quota kind) {
  auto it = m_used.find({client, kind});
  if (it == m_used.end()) return;
  if (--it->second == 0) m_used.erase(it);
}

unsigned ClientQuota::Used(const std::string& client, Quota kind) const {
  auto it = m_used.find({client, kind});
  return it == m_used.end() ? 0 : it->second;
}

void ClientQuota::DropClient(const std::string& client) {
  std::erase_if(m_used, [&](const auto& entry) { return entry.first.first == client; });
}

std::string QuotaRefusal(Quota kind, unsigned limit) {
  const char* what = kind == Quota::Objects ? "objects" : kind == Quota::Enumerators ? "enumerators" : "connections";
  return "this client already has " + std::to_string(limit) + " " + what +
         ", the most one client may have at a time; release some first";
}

unsigned ServedOnlyGraceSeconds(const char* setting) {
  constexpr unsigned kDefault = 30;
  if (!setting || !*setting) return kDefault;
  unsigned seconds = 0;
  for (const char* c = setting; *c; ++c) {
    // Testing before multiplying keeps seconds at 36009 or less, so a long run of digits cannot
    // overflow it. "36000" still passes here and is turned down by the final range check, as is
    // "0".
    if (!g_ascii_isdigit(*c) || seconds > 3600) return kDefault;
    seconds = seconds * 10 + (*c - '0');
  }
  return seconds >= 1 && seconds <= 3600 ? seconds : kDefault;
}

void ReturnHResult(GDBusMethodInvocation* invocation, const HResult& result, const std::string& detail) {
  // This call takes over the invocation, so the caller must not answer it again.
  g_dbus_method_invocation_return_dbus_error(invocation, HResultErrorName(result).c_str(),
                                             HResultMessage(result, detail).c_str());
}

bool IsNoAnswer(const GError* error) {
  // A timeout can surface under any of these codes; a null error matches none.
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT);
}

std::string NoAnswerWords(const std::string& what) {
  return what + " did not answer within " + std::to_string(kCallerObjectTimeoutMs / 1000) +
         " s; the server asks it while this call is open, so make the call asynchronously, without blocking "
         "the caller's main loop";
}
