#include "launcher.h"

#include <utility>
#include <vector>

#include "cookie_sync.h"
#include "launch_link.h"
#include "launch_rules.h"
#include "spawn_program.h"
#include "trace.h"

bool Launcher::Start(const std::string& url, int showCommand, int generation, session::CookieSync* session,
                     std::shared_ptr<session::LaunchLink>* link, std::string* failure) const {
  std::string program = m_program.empty() ? platform::ExecutablePath() : m_program;
  std::vector<std::pair<std::string, std::string>> environment{
      {platform::kShowCommandVariable, std::to_string(showCommand)},
      {launch::kLaunchGenerationVariable, std::to_string(generation)}};
  std::string error;
  int channel = -1;
  bool started =
      !program.empty() && (session ? platform::SpawnWithChannel({program, url}, environment, &channel, &error)
                                   : platform::SpawnDetached({program, url}, environment, &error));
  if (!started) {
    if (program.empty()) error = "this program's file cannot be found";
    platform::Trace("Failed to start a new instance on %s: %s\n", url.c_str(), error.c_str());
    if (failure) *failure = error;
    return false;
  }
  if (channel < 0) return true;
  std::shared_ptr<session::LaunchLink> handOver = session->HandOver(channel);
  if (link)
    *link = std::move(handOver);
  else
    handOver->SetOpener(false);
  return true;
}
