/*
 * Looks up a requested interface id in a fixed table, first match first, after bringing the id to
 * one normal form.
 */
#include "query_interface.h"

#include <utility>

#include "com_ids.h"
#include "guid.h"
#include "server_ids.h"

std::optional<std::string> CTestATLInterfaceFor(const std::string& iid) {
  static const std::pair<const char*, const char*> kMap[] = {
      {kIidITestATLDual, kBusIDispatch},
      {kIidIDispatch, kBusIDispatch},
      {kIidIConnectionPointContainer, kBusIConnectionPointContainer},
      {kIidDWebBrowserEvents2, kBusIDispatch},
      {kIidIUnknown, kBusIDispatch},
  };
  // The comparison below is plain text, so table entries must be spelled the way NormalizeGuid()
  // returns them.
  std::optional<std::string> normal = platform::NormalizeGuid(iid);
  if (!normal) return std::nullopt;
  for (const auto& [entry, busInterface] : kMap)
    if (*normal == entry) return std::string(busInterface);
  return std::nullopt;
}
