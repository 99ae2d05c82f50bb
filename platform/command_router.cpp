#include "command_router.h"

#include "dispatch.h"
#include "message_box.h"

namespace platform {

bool CommandTarget::OnCmdMsg(unsigned id) {
  auto handler = m_handlers.find(id);
  if (handler == m_handlers.end()) return false;
  handler->second();
  return true;
}

void CommandTarget::MapCommand(unsigned id, std::function<void()> handler) { m_handlers[id] = std::move(handler); }

bool RouteCommand(std::initializer_list<CommandTarget*> chain, unsigned id, CommandSource source) {
  try {
    for (CommandTarget* target : chain)
      if (target && target->OnCmdMsg(id)) return true;
    return false;
  } catch (const DispatchError& error) {
    std::string text = error.Description();
    if (text.empty()) text = source == CommandSource::Control ? "Internal application error." : "Command failed.";
    MessageBox(text, MessageIcon::Error);
    return true;
  }
}

}  // namespace platform
