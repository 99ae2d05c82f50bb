/*
 * Works out where a program's type library may lie and reads it with GLib's D-Bus introspection
 * parser. TypeLibraryPlaces builds on TypeLibraryPath to list candidate paths without checking
 * that they exist. ReadTypeLibrary loads a file and hands its text to ParseTypeLibrary, which
 * checks the identity annotations. FindTypeInfo parses such a text by itself to describe one
 * interface; nothing is kept between calls.
 */
#include "type_library.h"

#include <gio/gio.h>

#include <cctype>

#include "guid.h"

namespace {

// The prefix of the annotations that carry the library's identity and each interface's IID.
constexpr const char* kAnnotationPrefix = "com.merrowind.TypeLib.";

// A missing annotation and an empty one both give "". GLib's lookup takes a null list as an empty
// one, which ParseTypeLibrary relies on when no interface has a LIBID.
std::string Annotation(GDBusAnnotationInfo** annotations, const char* name) {
  const gchar* value = g_dbus_annotation_info_lookup(annotations, (kAnnotationPrefix + std::string(name)).c_str());
  return value ? value : "";
}

// Lets digits and the separator through, the separator neither first nor last: "1.0" passes, "1."
// and "" do not. With '\0' as separator, as for the LCID, only digits pass.
bool IsNumberList(const std::string& text, char separator) {
  if (text.empty() || text.front() == separator || text.back() == separator) return false;
  for (char c : text)
    if (c != separator && !std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

std::string TypeLibraryPath(const std::string& programPath) {
  size_t nameStart = programPath.rfind('/');
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = programPath.rfind('.');
  // For "/opt/v1.2/server" the last dot is at 7 and the name starts at 10, so the dot belongs to a
  // folder and ".tlb" is appended.
  if (dot == std::string::npos || dot < nameStart) return programPath + ".tlb";
  return programPath.substr(0, dot) + ".tlb";
}

std::vector<std::string> TypeLibraryPlaces(const std::string& programPath) {
  std::vector<std::string> places{TypeLibraryPath(programPath)};
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the file name.
  std::string fileName = places.front().substr(places.front().rfind('/') + 1);
  g_autofree gchar* folder = g_path_get_dirname(programPath.c_str());
  std::string programFolder = folder;
  // The leading slash makes the match cover a whole folder name: with "bin", /opt/app/bin matches
  // and /opt/sbin does not.
  std::string binSuffix = std::string("/") + QUORVANE_INSTALL_BINDIR;
  std::string dataFolder = QUORVANE_INSTALL_DATADIR;
  if (g_path_is_absolute(QUORVANE_INSTALL_BINDIR)) {
    if (programFolder != QUORVANE_INSTALL_BINDIR) return places;
  } else if (programFolder.size() <= binSuffix.size() ||
             programFolder.compare(programFolder.size() - binSuffix.size(), binSuffix.size(), binSuffix) != 0) {
    return places;
  }
  if (!g_path_is_absolute(dataFolder.c_str()))
    dataFolder = programFolder.substr(0, programFolder.size() - binSuffix.size()) + "/" + dataFolder;
  places.push_back(dataFolder + "/quorvane/" + fileName);
  return places;
}

bool ParseTypeLibrary(const std::string& text, TypeLibraryIdentity* identity, std::string* error) {
  g_autoptr(GError) xmlError = nullptr;
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(text.c_str(), &xmlError);
  if (!node) {
    *error = xmlError->message;
    return false;
  }
  GDBusAnnotationInfo** annotations = nullptr;
  for (GDBusInterfaceInfo** it = node->interfaces; it && *it && !annotations; ++it)
    if (!Annotation((*it)->annotations, "LIBID").empty()) annotations = (*it)->annotations;
  // The values are checked in this copy first, so identity stays unchanged on failure. The
  // description is not checked and may be empty.
  TypeLibraryIdentity read{Annotation(annotations, "LIBID"), Annotation(annotations, "Version"),
                           Annotation(annotations, "LCID"), Annotation(annotations, "Description")};
  // The LIBID becomes a key name, so nothing but an identifier in registry form may pass.
  if (!NormalizeGuid(read.libid)) {
    *error = "no valid LIBID";
  } else if (!IsNumberList(read.version, '.')) {
    *error = "no valid version";
  } else if (!IsNumberList(read.lcid, '\0')) {
    *error = "no valid LCID";
  } else {
    *identity = read;
    return true;
  }
  return false;
}

bool ReadTypeLibrary(const std::string& path, TypeLibraryIdentity* identity, std::string* error) {
  g_autofree gchar* contents = nullptr;
  gsize length = 0;
  g_autoptr(GError) readError = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, &length, &readError)) {
    *error = "type library " + path + ": " + readError->message;
    return false;
  }
  std::string text(contents, length);
  std::string parseError;
  if (!ParseTypeLibrary(text, identity, &parseError)) {
    *error = "type library " + path + ": " + parseError;
    return false;
  }
  return true;
}

std::optional<TypeInfo> FindTypeInfo(const std::string& text, const std::string& iid) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(text.c_str(), nullptr);
  if (!node) return std::nullopt;
  std::optional<TypeInfo> found;
  for (GDBusInterfaceInfo** it = node->interfaces; it && *it && !found; ++it) {
    if (NormalizeGuid(Annotation((*it)->annotations, "IID")) != NormalizeGuid(iid)) continue;
    g_autoptr(GString) xml = g_string_new(nullptr);
    g_dbus_interface_info_generate_xml(*it, 0, xml);
    // The iid is kept in the caller's spelling, not the file's.
    found = TypeInfo{(*it)->name, iid, xml->str, {}};
    // Methods come before properties wherever the XML puts them, and this order sets the dispatch
    // ids: with two methods and one property, the property is 3. Signals are left out.
    for (GDBusMethodInfo** method = (*it)->methods; method && *method; ++method)
      found->members.push_back((*method)->name);
    for (GDBusPropertyInfo** property = (*it)->properties; property && *property; ++property)
      found->members.push_back((*property)->name);
  }
  // What found holds has been copied into strings, so it outlives the node.
  g_dbus_node_info_unref(node);
  return found;
}
