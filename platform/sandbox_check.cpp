#include "sandbox_check.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {
namespace {

int ReadNumber(const char* path) {
  g_autofree gchar* text = nullptr;
  if (!g_file_get_contents(path, &text, nullptr, nullptr)) return -1;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  return end != text ? static_cast<int>(value) : -1;
}

// A field of /proc/self/status as text, "" when absent.
std::string StatusField(const std::string& status, const std::string& name) {
  std::string::size_type at = status.find("\n" + name + ":");
  if (at == std::string::npos) return "";
  at += name.size() + 2;
  std::string::size_type end = status.find('\n', at);
  std::string value = status.substr(at, end == std::string::npos ? std::string::npos : end - at);
  value.erase(0, value.find_first_not_of(" \t"));
  return value;
}

bool Exists(const char* path) { return g_file_test(path, G_FILE_TEST_EXISTS); }

bool IsSetuidRoot(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && (info.st_mode & S_ISUID) && info.st_uid == 0;
}

// Without privilege the helper needs a user namespace, which these settings forbid.
bool UserNamespacesRefused(const SandboxFacts& facts) {
  return facts.maxUserNamespaces == 0 || facts.unprivilegedUsernsClone == 0;
}

}  // namespace

SandboxVerdict JudgeSandbox(const SandboxFacts& facts) {
  if (facts.switchedOff || facts.engineDecidesItself) return SandboxVerdict::NotUsed;
  if (!facts.helperPresent || !facts.busProxyPresent) return SandboxVerdict::HelperMissing;
  // What a container's system-call filter, a root without its capabilities or AppArmor's rule for
  // programs without a profile of their own will refuse shows in no file: a trial run tells.
  if (facts.inContainer && facts.seccompFiltered) return SandboxVerdict::Inconclusive;
  // Root, and a setuid helper, make the namespaces by privilege, without a user namespace.
  if (facts.helperSetuid) return SandboxVerdict::Ready;
  if (facts.root) return facts.adminCapability ? SandboxVerdict::Ready : SandboxVerdict::Inconclusive;
  if (UserNamespacesRefused(facts)) return SandboxVerdict::Unusable;
  if (facts.apparmorRestrictsUserns == 1) return SandboxVerdict::Inconclusive;
  return SandboxVerdict::Ready;
}

SandboxFacts ReadSandboxFacts() {
  SandboxFacts facts;
  const char* off = std::getenv(kSandboxOffVariable);
  facts.switchedOff = off && std::strcmp(off, "0") != 0;
  facts.engineDecidesItself = Exists("/.flatpak-info") || Exists("/run/.containerenv") ||
                              (std::getenv("SNAP") && std::getenv("SNAP_NAME") && std::getenv("SNAP_REVISION"));
  facts.helperPresent = g_file_test(kSandboxHelper, G_FILE_TEST_IS_EXECUTABLE);
  facts.busProxyPresent = g_file_test(kSandboxBusProxy, G_FILE_TEST_IS_EXECUTABLE);
  facts.helperSetuid = IsSetuidRoot(kSandboxHelper);
  facts.root = geteuid() == 0;
  g_autofree gchar* text = nullptr;
  std::string status = "\n";
  if (g_file_get_contents("/proc/self/status", &text, nullptr, nullptr)) status += text;
  constexpr unsigned long long kAdminCapability = 1ull << 21;  // CAP_SYS_ADMIN
  facts.adminCapability = std::strtoull(StatusField(status, "CapEff").c_str(), nullptr, 16) & kAdminCapability;
  std::string seccomp = StatusField(status, "Seccomp");
  facts.seccompFiltered = !seccomp.empty() && seccomp != "0";
  facts.inContainer = Exists("/.dockerenv") || std::getenv("container") != nullptr;
  facts.maxUserNamespaces = ReadNumber("/proc/sys/user/max_user_namespaces");
  facts.unprivilegedUsernsClone = ReadNumber("/proc/sys/kernel/unprivileged_userns_clone");
  facts.apparmorRestrictsUserns = ReadNumber("/proc/sys/kernel/apparmor_restrict_unprivileged_userns");
  return facts;
}

SandboxVerdict CheckSandbox() {
  SandboxVerdict verdict = JudgeSandbox(ReadSandboxFacts());
  if (verdict != SandboxVerdict::Inconclusive) return verdict;
  // The same trial the engine runs in containers: the helper sets up every namespace it will use.
  const char* argv[] = {kSandboxHelper, "--ro-bind",     "/",    "/",    "--proc", "/proc", "--dev",
                        "/dev",         "--unshare-all", "true", nullptr};
  int status = 0;
  bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                          GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                          nullptr, nullptr, &status, nullptr);
  return ran && g_spawn_check_wait_status(status, nullptr) ? SandboxVerdict::Ready : SandboxVerdict::Unusable;
}

}  // namespace platform
