// An event sink map: handlers of control events, keyed by control id and dispatch id.
#pragma once

#include <functional>
#include <map>
#include <utility>

#include "dispatch.h"

namespace platform {

class EventSinkMap {
 public:
  using Handler = std::function<void(DispParams& params)>;

  void On(int controlId, int dispid, Handler handler) { m_handlers[{controlId, dispid}] = std::move(handler); }

  // Runs the handler of the event; an event with no handler goes unanswered.
  void Dispatch(int controlId, int dispid, DispParams& params) const {
    auto handler = m_handlers.find({controlId, dispid});
    if (handler != m_handlers.end()) handler->second(params);
  }

 private:
  std::map<std::pair<int, int>, Handler> m_handlers;
};

}  // namespace platform
