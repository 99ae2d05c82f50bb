/*
 * Looks a command id up in each target's own handler map and stops at the first target that has
 * it, skipping null targets.
 */
#include "command_router.h"

namespace platform {

bool CommandTarget::OnCmdMsg(unsigned id) {
  auto handler = m_handlers.find(id);
  if (handler == m_handlers.end()) return false;
  handler->second();
  return true;
}

// Mapping an id again replaces its earlier handler.
void CommandTarget::MapCommand(unsigned id, std::function<void()> handler) { m_handlers[id] = std::move(handler); }

bool RouteCommand(std::initializer_list<CommandTarget*> chain, unsigned id, CommandSource) {
  for (CommandTarget* target : chain)
    if (target && target->OnCmdMsg(id)) return true;
  return false;
}

}  // namespace platform
