// Whether the engine's sandbox for web content (bubblewrap) can start here. The engine aborts the
// whole process when it cannot, so the program asks first and can say what to do instead.
#pragma once

#include <string>

namespace platform {

// The engine's helpers, at the paths its build looks for them (not searched in PATH).
constexpr const char* kSandboxHelper = "/usr/bin/bwrap";
constexpr const char* kSandboxBusProxy = "/usr/bin/xdg-dbus-proxy";
// The engine's own switch to run web content without the sandbox.
constexpr const char* kSandboxOffVariable = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

// What the start-up knows about the host without starting a process.
struct SandboxFacts {
  bool switchedOff = false;          // kSandboxOffVariable set to anything but "0"
  bool engineDecidesItself = false;  // Flatpak, Snap or a Podman container: the engine skips it
  bool helperPresent = false;        // kSandboxHelper executable
  bool busProxyPresent = false;      // kSandboxBusProxy executable
  bool helperSetuid = false;         // the helper makes namespaces by its own privilege
  bool root = false;
  bool adminCapability = false;      // CAP_SYS_ADMIN in the effective set
  bool inContainer = false;          // a container (Docker and the like)
  bool seccompFiltered = false;      // a system-call filter, which may refuse namespaces unseen
  int maxUserNamespaces = -1;        // /proc/sys/user/max_user_namespaces; -1 unknown
  int unprivilegedUsernsClone = -1;  // /proc/sys/kernel/unprivileged_userns_clone; -1 absent
  int apparmorRestrictsUserns = -1;  // /proc/sys/kernel/apparmor_restrict_unprivileged_userns
};

enum class SandboxVerdict {
  NotUsed,        // the engine will not start the helper
  Ready,          // it will start and work
  HelperMissing,  // kSandboxHelper or kSandboxBusProxy is not there
  Unusable,       // the system refuses the namespaces it needs
  Inconclusive,   // only running the helper can tell
};

SandboxVerdict JudgeSandbox(const SandboxFacts& facts);
SandboxFacts ReadSandboxFacts();

// The verdict for this host, running the helper once (the engine's own trial command) only when
// the facts are inconclusive; never Inconclusive.
SandboxVerdict CheckSandbox();

}  // namespace platform
