// How this instance starts new instances of the program: which program (its own, unless a process
// that hosts the view without being the program names it), and this instance's own number in a
// chain of page launches, read once at start-up (launch::TakeStartupLaunchGeneration). The
// application owns it and hands it to each window's view (BrowserServices).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "error.h"

namespace session {
class CookieSync;
class LaunchLink;
}  // namespace session

class Launcher {
 public:
  explicit Launcher(int generation = 0) : m_generation(generation) {}

  // This instance's number in its chain of page launches.
  int Generation() const { return m_generation; }
  // The program Start starts: this executable unless set to another ("" restores it).
  void SetProgram(std::string program) { m_program = std::move(program); }

  // Starts a new instance of the program on url, in the given show state, numbered generation in
  // its chain, handed session's cookies when there is a session. The error (also in the trace)
  // says why it could not be started. With link, the launch channel comes back there for
  // its owner to say whether the new page has an opener (LaunchLink::SetOpener); without, it has
  // none.
  std::optional<platform::Error> Start(const std::string& url, int showCommand, int generation,
                                       session::CookieSync* session = nullptr,
                                       std::shared_ptr<session::LaunchLink>* link = nullptr) const;

 private:
  int m_generation;
  std::string m_program;
};
