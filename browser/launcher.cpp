/*
 * Starts the program as a new process with the address as its argument and the show state and
 * chain number in its environment. Spawn picks a plain start or one with a channel; with a
 * channel, the session takes it over, and the resulting link goes to the caller or is settled at
 * once.
 */
#include "launcher.h"

#include <utility>
#include <vector>

#include "cookie_sync.h"
#include "launch_link.h"
#include "launch_rules.h"
#include "spawn_program.h"
#include "trace.h"

namespace {

// Starts argv; the channel to hand the cookies over on when one is asked for, else -1.
platform::Result<int> Spawn(const std::vector<std::string>& argv,
                            const std::vector<std::pair<std::string, std::string>>& environment, bool withChannel) {
  // An empty name means that neither SetProgram nor ExecutablePath gave a program.
  if (argv.front().empty()) return platform::Error{"this program's file cannot be found"};
  if (withChannel) return platform::SpawnWithChannel(argv, environment);
  if (std::optional<platform::Error> failed = platform::SpawnDetached(argv, environment)) return *failed;
  return -1;
}

}  // namespace

std::optional<platform::Error> Launcher::Start(const std::string& url, int showCommand, int generation,
                                               session::CookieSync* session,
                                               std::shared_ptr<session::LaunchLink>* link) const {
  std::string program = m_program.empty() ? platform::ExecutablePath() : m_program;
  std::vector<std::pair<std::string, std::string>> environment{
      {platform::kShowCommandVariable, std::to_string(showCommand)},
      {launch::kLaunchGenerationVariable, std::to_string(generation)}};
  platform::Result<int> channel = Spawn({program, url}, environment, session != nullptr);
  if (!channel) {
    platform::Trace("Failed to start a new instance on %s: %s\n", url.c_str(), channel.error().message.c_str());
    return channel.error();
  }
  // Spawn gives -1 when there was no session, so session is not touched and link stays as the
  // caller left it.
  if (*channel < 0) return std::nullopt;
  std::shared_ptr<session::LaunchLink> handOver = session->HandOver(*channel);
  if (link)
    *link = std::move(handOver);
  else
    handOver->SetOpener(false);
  return std::nullopt;
}
