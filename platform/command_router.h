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

// Offers the command to each target in order.
bool RouteCommand(std::initializer_list<CommandTarget*> chain, unsigned id, CommandSource source);

}  // namespace platform
