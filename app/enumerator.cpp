/*
 * Serves a fixed list of values to a client, with m_position marking the next one to hand out.
 * Create gives the object its first reference and adds it to the server; calls then move the
 * position, which stays between 0 and the number of items. Clone goes through Create again with
 * the same items and the current position, after which the two advance independently.
 */
#include "enumerator.h"

#include "com_ids.h"
#include "guid.h"
#include "hresult.h"

// The three text pointers are stored, not copied, so the strings must outlive the enumerator; the
// callers pass constants.
CEnumSnapshot::CEnumSnapshot(CObjectServer& server, const char* busInterface, const char* iid, const char* itemType,
                             std::vector<GVariant*> items, size_t position)
    : CServedObject(server, server.NewPath("enum"), {busInterface}),
      m_busInterface(busInterface),
      m_iid(iid),
      m_itemType(itemType),
      m_items(std::move(items)),
      m_position(position) {
  // Takes ownership of a newly made, floating value, and adds a reference to one that a clone
  // shares. Either way the destructor owes one unref per item.
  for (GVariant* item : m_items) g_variant_ref_sink(item);
}

CEnumSnapshot::~CEnumSnapshot() {
  for (GVariant* item : m_items) g_variant_unref(item);
}

std::string CEnumSnapshot::Create(CObjectServer& server, const std::string& client, const char* busInterface,
                                  const char* iid, const char* itemType, std::vector<GVariant*> items,
                                  size_t position) {
  auto enumerator = std::make_unique<CEnumSnapshot>(server, busInterface, iid, itemType, std::move(items), position);
  enumerator->AddRef(client);
  CServedObject* added = server.Add(std::move(enumerator));
  return added ? added->Path() : "";
}

std::optional<std::string> CEnumSnapshot::InterfaceFor(const std::string& iid) const {
  std::optional<std::string> normal = platform::NormalizeGuid(iid);
  if (normal == kIidIUnknown) return std::string(kBusIUnknown);
  // The comparison is with normalized text, so m_iid must be given in that form. A malformed id
  // leaves normal empty and matches neither interface.
  if (normal == m_iid) return std::string(m_busInterface);
  return std::nullopt;
}

void CEnumSnapshot::OnCall(const platform::BusCall& call) {
  if (call.method == "Next") return OnNext(call);
  if (call.method == "Skip") {
    guint32 count = 0;
    g_variant_get(call.parameters, "(u)", &count);
    // The step is cut to what is left: with 5 items at position 3, skipping 10 moves by 2, to 5.
    // The subtraction cannot wrap, as the position never passes the size.
    m_position += std::min<size_t>(count, m_items.size() - m_position);
    return g_dbus_method_invocation_return_value(call.invocation, nullptr);
  }
  if (call.method == "Reset") {
    m_position = 0;
    return g_dbus_method_invocation_return_value(call.invocation, nullptr);
  }
  if (call.method == "Clone") {
    std::string path = Create(Server(), call.sender, m_busInterface, m_iid, m_itemType, m_items, m_position);
    if (path.empty()) return ReturnHResult(call.invocation, E_OUTOFMEMORY_);
    return g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(o)", path.c_str()));
  }
  ReturnHResult(call.invocation, E_UNEXPECTED_, "unknown method");
}

void CEnumSnapshot::OnNext(const platform::BusCall& call) {
  guint32 count = 0;
  g_variant_get(call.parameters, "(u)", &count);
  GVariantBuilder builder;
  std::string arrayType = std::string("a") + m_itemType;
  // Naming the array type up front lets the builder end with no items, as happens at the end of
  // the list or for a count of 0.
  g_variant_builder_init(&builder, G_VARIANT_TYPE(arrayType.c_str()));
  for (; count > 0 && m_position < m_items.size(); --count)
    g_variant_builder_add_value(&builder, m_items[m_position++]);
  GVariant* items = g_variant_builder_end(&builder);
  g_dbus_method_invocation_return_value(call.invocation, g_variant_new_tuple(&items, 1));
}
