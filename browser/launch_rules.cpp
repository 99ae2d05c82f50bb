/*
 * Sorts by scheme what a page may start a new instance on, and limits chains of such starts by a
 * number that comes in through the environment and from which ChildGeneration derives the next.
 */
#include "launch_rules.h"

#include <glib.h>

#include <cstdlib>

namespace launch {
namespace {

// The scheme of an address in lower case, "" when it has none.
std::string SchemeOf(const std::string& url) {
  const char* scheme = g_uri_peek_scheme(url.c_str());
  return scheme ? scheme : "";
}

}  // namespace

HandOver HandOverOf(const std::string& source, const std::string& url) {
  std::string scheme = SchemeOf(url);
  if (scheme == "http" || scheme == "https") return HandOver::Launch;
  if (url.empty() || g_ascii_strcasecmp(url.c_str(), "about:blank") == 0) return HandOver::Drop;
  if (scheme == "file" && SchemeOf(source) == "file") return HandOver::Launch;
  return HandOver::Refuse;
}

int TakeStartupLaunchGeneration() {
  const char* value = g_getenv(kLaunchGenerationVariable);
  int generation = 0;
  if (value) {
    char* end = nullptr;
    // The whole text must parse: "2x" gives 0, but 7 or an overflow is capped at 3, which keeps
    // the chain at its limit.
    long parsed = std::strtol(value, &end, 10);
    if (end != value && *end == '\0' && parsed > 0 && parsed <= kMaxLaunchGeneration)
      generation = static_cast<int>(parsed);
    else if (end != value && *end == '\0' && parsed > kMaxLaunchGeneration)
      generation = kMaxLaunchGeneration;
  }
  // Only after parsing, since value points into the environment.
  g_unsetenv(kLaunchGenerationVariable);
  return generation;
}

int ChildGeneration(int own, Origin origin, bool userActed) {
  if (origin == Origin::User) return 0;
  // Own 2 gives 3, which may start; own 3 gives 4, hence -1.
  int child = userActed ? 1 : own + 1;
  return child > kMaxLaunchGeneration ? -1 : child;
}

}  // namespace launch
