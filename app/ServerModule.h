// The server module: serves the class on the session bus under its well-known name, in every
// instance that is not registering. It reaches the application only through hold and release.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bus_name_owner.h"

class CObjectServer;
class CTestATLClassFactory;

class CServerModule {
 public:
  // hold and release: one more, one fewer reason for the application to go on.
  CServerModule(std::function<void()> hold, std::function<void()> release);
  ~CServerModule();

  // Checks, without a round trip, that there is a session bus (false with error when not), then
  // connects and offers the class object asynchronously. failed is called from the main loop
  // when the bus cannot be reached after all, or goes away.
  bool RegisterClassObjects(std::function<void(const std::string&)> failed, std::string* error);
  // Withdraws the class object and every object, releases the name and leaves the bus.
  void RevokeClassObjects();

 private:
  void OnConnected(GDBusConnection* connection);

  platform::BusNameOwner m_owner;
  std::unique_ptr<CObjectServer> m_server;
  std::unique_ptr<CTestATLClassFactory> m_factory;
  std::function<void(const std::string&)> m_failed;
  std::function<void()> m_hold;
  std::function<void()> m_release;
};
