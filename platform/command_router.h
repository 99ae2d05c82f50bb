// Command routing: a command id is offered to a chain of targets (the active view, the frame, the
// application); the first target that maps the id runs its handler.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>

namespace platform {

// Where a command came from; it decides the text of a failure that carries no description.
enum class CommandSource { Menu, Accelerator, Control };

class CommandTarget {
 public:
  virtual ~CommandTarget() = default;

  // Runs the handler mapped to id and returns true, or returns false when none is mapped.
  bool OnCmdMsg(unsigned id);

 protected:
  void MapCommand(unsigned id, std::function<void()> handler);

 private:
  std::map<unsigned, std::function<void()>> m_handlers;
};

// Offers the command to each target in order. A DispatchError that escapes the handler is shown
// in an error box, with its own description or else "Command failed." for a menu item or an
// accelerator and "Internal application error." for a control; the command counts as handled.
bool RouteCommand(std::initializer_list<CommandTarget*> chain, unsigned id, CommandSource source);

}  // namespace platform
