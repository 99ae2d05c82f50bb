#include "engine_setup.h"

#include <glib.h>

#include "error_page.h"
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
  g_autofree gchar* folder = g_path_get_dirname(platform::ExecutablePath().c_str());
  std::string bin = folder;
  std::string beside = bin + "/web-process";
  if (g_file_test(beside.c_str(), G_FILE_TEST_IS_DIR)) return beside;
  return bin + "/../" + QUORVANE_WEB_PROCESS_DIR;
}

}  // namespace

InstanceStorageFolder::InstanceStorageFolder()
    : m_path(session::MakeInstanceFolder(session::MeetingFolder(), "localstorage")) {}

InstanceStorageFolder::~InstanceStorageFolder() {
  if (!m_path.empty()) session::RemoveFolderTree(m_path);
}

platform::Result<std::shared_ptr<ProgramEngine>> ConfigureEngine(bool hardwareAcceleration) {
  if (std::optional<platform::Error> sandbox = SandboxError(platform::CheckSandbox())) return *sandbox;
  auto configured = std::make_shared<ProgramEngine>();
  WebEngineOptions options;
  options.dataDirectory = std::string(g_get_user_data_dir()) + "/" + kWebDataFolder;
  options.cacheDirectory = std::string(g_get_user_cache_dir()) + "/" + kWebDataFolder;
  options.localStorageDirectory = configured->storageFolder.Path();
  options.homePage = kStartPageUrl;
  options.hardwareAcceleration = hardwareAcceleration;
  options.sandbox = true;
  options.scheme = kOwnScheme;
  options.schemeHandler = ServeOwnPage;
  options.webProcessExtensions = WebProcessExtensionFolder();
  platform::Result<std::unique_ptr<WebEngine>> engine = WebEngine::Create(options);
  if (!engine) return engine.error();
  configured->engine = std::move(*engine);
  KeepMediaRegistryInOurCache(options.cacheDirectory);
  return configured;
}
