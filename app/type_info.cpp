/*
 * Answers dispatch calls from an interface description read out of the type library's XML.
 * LoadDualTypeInfo() comes first: it finds the registered file, has FromLibrary() fill a CTypeInfo
 * and keeps that one for the life of the process. A failed load is not kept, so the next call
 * tries again. Dispatch ids are places in the member list, so reordering members in the library
 * changes the ids clients see.
 */
#include "type_info.h"

#include <glib.h>

#include <memory>

#include "com_ids.h"
#include "guid.h"
#include "registration.h"
#include "server_ids.h"
#include "type_library.h"

namespace {

// Text that is no GUID normalizes to nullopt, which equals no string, so it is refused too.
bool IsNullIid(const char* iid) { return platform::NormalizeGuid(iid) == kIidNull; }

}  // namespace

// failure is set before parsing and stays set on success; it has meaning only when the result is
// false.
bool CTypeInfo::FromLibrary(const std::string& text, const char* iid, CTypeInfo* info, HResult* failure) {
  *failure = TYPE_E_CANTLOADLIBRARY_;
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(text.c_str(), &error);
  g_clear_error(&error);
  if (!node) return false;
  bool found = false;
  // GDBus may leave an empty array null, hence the test of the pointer itself here and in the
  // member loops.
  for (GDBusInterfaceInfo** it = node->interfaces; it && *it && !found; ++it) {
    const char* id =
        g_dbus_annotation_info_lookup((*it)->annotations, (std::string(kTypeLibAnnotationPrefix) + "IID").c_str());
    if (!id || platform::NormalizeGuid(id) != platform::NormalizeGuid(iid)) continue;
    found = true;
    // Copies throughout, since the strings belong to node, which is released below.
    info->m_name = (*it)->name;
    info->m_iid = iid;
    GString* xml = g_string_new(nullptr);
    g_dbus_interface_info_generate_xml(*it, 0, xml);
    info->m_description = xml->str;
    g_string_free(xml, TRUE);
    info->m_members.clear();
    // Methods come before properties: with two methods and one property, the property's id is 3.
    for (GDBusMethodInfo** method = (*it)->methods; method && *method; ++method)
      info->m_members.push_back((*method)->name);
    for (GDBusPropertyInfo** property = (*it)->properties; property && *property; ++property)
      info->m_members.push_back((*property)->name);
  }
  g_dbus_node_info_unref(node);
  return found;
}

int CTypeInfo::DispIdOf(const std::string& name) const {
  // Case is ignored for ASCII letters only, and the first of two equal names wins.
  for (size_t i = 0; i < m_members.size(); ++i)
    if (g_ascii_strcasecmp(m_members[i].c_str(), name.c_str()) == 0) return static_cast<int>(i + 1);
  return 0;
}

void CTypeInfo::GetTypeInfo(const platform::BusCall& call) const {
  guint32 index = 0, lcid = 0;
  g_variant_get(call.parameters, "(uu)", &index, &lcid);
  if (index != 0) return ReturnHResult(call.invocation, DISP_E_BADINDEX_);
  g_dbus_method_invocation_return_value(call.invocation,
                                        g_variant_new("(sss)", m_name.c_str(), m_iid.c_str(), m_description.c_str()));
}

void CTypeInfo::GetIDsOfNames(const platform::BusCall& call) const {
  const char* iid = nullptr;
  GVariantIter* names = nullptr;
  guint32 lcid = 0;
  g_variant_get(call.parameters, "(&sasu)", &iid, &names, &lcid);
  // The "as" format hands over an allocated iterator; the owner frees it on the early return as
  // well.
  std::unique_ptr<GVariantIter, decltype(&g_variant_iter_free)> owner(names, &g_variant_iter_free);
  if (!IsNullIid(iid)) return ReturnHResult(call.invocation, DISP_E_UNKNOWNINTERFACE_);
  GVariantBuilder ids;
  g_variant_builder_init(&ids, G_VARIANT_TYPE("ai"));
  bool allKnown = true;
  const char* name = nullptr;
  while (g_variant_iter_next(names, "&s", &name)) {
    int id = DispIdOf(name);
    // One unknown name fails the whole call, though the loop still runs to the end.
    allKnown = allKnown && id != 0;
    g_variant_builder_add(&ids, "i", id ? id : -1);
  }
  GVariant* result = g_variant_builder_end(&ids);
  if (!allKnown) {
    // The finished list is a floating reference: sinking it and then dropping it frees it. On
    // success the new tuple takes it over instead.
    g_variant_unref(g_variant_ref_sink(result));
    return ReturnHResult(call.invocation, DISP_E_UNKNOWNNAME_);
  }
  g_dbus_method_invocation_return_value(call.invocation, g_variant_new_tuple(&result, 1));
}

void CTypeInfo::Invoke(const platform::BusCall& call) const {
  gint32 dispId = 0;
  const char* iid = nullptr;
  g_variant_get(call.parameters, "(i&suq@av)", &dispId, &iid, nullptr, nullptr, nullptr);
  if (!IsNullIid(iid)) return ReturnHResult(call.invocation, DISP_E_UNKNOWNINTERFACE_);
  // The class implements no member of its own, so no dispatch id names one it can run.
  ReturnHResult(call.invocation, DISP_E_MEMBERNOTFOUND_);
}

bool LoadDualTypeInfo(const CTypeInfo** info, HResult* failure) {
  static std::unique_ptr<CTypeInfo> loaded;
  if (!loaded) {
    std::optional<std::string> file = RegisteredTypeLibraryFile(g_get_user_data_dir());
    if (!file) {
      *failure = TYPE_E_LIBNOTREGISTERED_;
      return false;
    }
    gchar* text = nullptr;
    if (!g_file_get_contents(file->c_str(), &text, nullptr, nullptr)) {
      *failure = TYPE_E_CANTLOADLIBRARY_;
      return false;
    }
    auto typeInfo = std::make_unique<CTypeInfo>();
    bool ok = CTypeInfo::FromLibrary(text, kIidITestATLDual, typeInfo.get(), failure);
    g_free(text);
    if (!ok) return false;
    // Stored only after a complete load, so callers never get a half-filled description, and the
    // pointer they receive stays valid.
    loaded = std::move(typeInfo);
  }
  *info = loaded.get();
  return true;
}
