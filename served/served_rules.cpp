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
  std::optional<std::string> normal = NormalizeGuid(iid);
  for (const auto& [entry, busInterface] : kMap)
    if (normal == entry) return std::string(busInterface);
  return std::nullopt;
}

bool ClientRefs::Release(const std::string& client) {
  auto it = m_counts.find(client);
  if (it == m_counts.end()) return false;
  if (--it->second == 0) m_counts.erase(it);
  return true;
}

unsigned ClientRefs::DropClient(const std::string& client) {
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
  return detail.empty() ? code : code + (": " + detail);
}

void ReturnHResult(GDBusMethodInvocation* invocation, const HResult& result, const std::string& detail) {
  g_dbus_method_invocation_return_dbus_error(invocation, HResultErrorName(result).c_str(),
                                             HResultMessage(result, detail).c_str());
}
