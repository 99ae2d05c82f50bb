#include "engine_setup.h"

#include <glib.h>

#include "error_page.h"
#include "graphics_stack.h"
#include "instance_folder.h"
#include "profile.h"
#include "resources.h"
#include "spawn_program.h"
#include "web_engine.h"

namespace {

constexpr const char* kWebDataFolder = "quorvane";
// Where GStreamer keeps the list of its plug-ins, which web content writes when it first plays media.
constexpr const char* kMediaRegistryVariable = "GST_REGISTRY";
// Where the start page names the file that holds the one setting.
constexpr const char* kProfilePlaceholder = "{{PROFILE}}";

// The engine lets web content write the folder that holds GStreamer's registry; without a
// registry named, that is the parent of "<cache>/gstreamer-1.0", the whole of the user's cache
// folder, other programs' caches included. A registry in our own cache folder narrows it to a
// folder of ours. A registry the user chose stays theirs.
void KeepMediaRegistryInOurCache(const std::string& cacheFolder) {
  if (g_getenv(kMediaRegistryVariable)) return;
  std::string folder = cacheFolder + "/gstreamer-1.0";
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return;
  g_setenv(kMediaRegistryVariable, (folder + "/registry.bin").c_str(), FALSE);
}

std::optional<SchemeReply> ServeOwnPage(const std::string& uri) {
  std::optional<std::string> resource = OwnPageResource(uri);
  if (!resource) return std::nullopt;
  SchemeReply reply;
  reply.body = platform::LoadResourceText(*resource);
  if (reply.body.empty()) return std::nullopt;
  std::string::size_type at = reply.body.find(kProfilePlaceholder);
  if (at != std::string::npos)
    reply.body.replace(at, std::char_traits<char>::length(kProfilePlaceholder),
                       platform::HtmlEscape(platform::ProfilePath()));
  return reply;
}

// The web process extension: beside the program in the build tree, else in the library folder of
// the prefix that the program is installed in.
std::string WebProcessExtensionFolder() {
  gchar* folder = g_path_get_dirname(platform::ExecutablePath().c_str());
  std::string bin = folder;
  g_free(folder);
  std::string beside = bin + "/web-process";
  if (g_file_test(beside.c_str(), G_FILE_TEST_IS_DIR)) return beside;
  return bin + "/../" + QUORVANE_WEB_PROCESS_DIR;
}

// The engine of each instance keeps its copy of the pages' localStorage in a folder of its own.
// The engine's processes cannot share one: a write to an origin that another instance's engine
// has written fails, and the engine then drops its whole copy of the origin from the page. The
// store every instance shares holds the storage and seeds each page as it starts, so the copy
// lives only as long as the instance: the folder is removed when the process ends, and one left
// by an instance that was killed is removed by the next start.
const std::string& InstanceStorageFolder() {
  struct Folder {
    std::string path = session::MakeInstanceFolder(session::MeetingFolder(), "localstorage");
    ~Folder() {
      if (!path.empty()) session::RemoveFolderTree(path);
    }
  };
  static const Folder folder;
  return folder.path;
}

}  // namespace

bool ConfigureEngine(std::string* error) {
  std::string message = SandboxMessage(platform::CheckSandbox());
  if (!message.empty()) {
    *error = message;
    return false;
  }
  WebEngineOptions options;
  options.dataDirectory = std::string(g_get_user_data_dir()) + "/" + kWebDataFolder;
  options.cacheDirectory = std::string(g_get_user_cache_dir()) + "/" + kWebDataFolder;
  options.localStorageDirectory = InstanceStorageFolder();
  options.homePage = kStartPageUrl;
  options.hardwareAcceleration = UseHardwareAcceleration();
  options.sandbox = true;
  options.scheme = kOwnScheme;
  options.schemeHandler = ServeOwnPage;
  options.webProcessExtensions = WebProcessExtensionFolder();
  if (!ConfigureWebEngine(options, error)) return false;
  KeepMediaRegistryInOurCache(options.cacheDirectory);
  return true;
}
