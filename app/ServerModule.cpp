/*
 * Ties the served class to the session bus. Registration only starts the name owner; the object
 * server and the class factory are built later, when a connection arrives. Failures from then on
 * reach the caller through the stored callback.
 */
#include "ServerModule.h"

#include "bus_object.h"
#include "class_factory.h"
#include "object_server.h"
#include "resources.h"
#include "server_ids.h"

CServerModule::CServerModule(std::function<void()> hold, std::function<void()> release)
    : m_hold(std::move(hold)), m_release(std::move(release)) {}

CServerModule::~CServerModule() = default;

bool CServerModule::RegisterClassObjects(std::function<void(const std::string&)> failed, std::string* error) {
  if (platform::SessionBusAddress(error).empty()) return false;
  // Stored before the owner starts, since the owner's callbacks read it.
  m_failed = std::move(failed);
  m_owner.Start(kCTestATLBusName, {[this](GDBusConnection* connection) { OnConnected(connection); },
                                   [this](const std::string& why) {
                                     if (m_failed) m_failed(why);
                                   }});
  return true;
}

void CServerModule::OnConnected(GDBusConnection* connection) {
  GDBusNodeInfo* interfaces = platform::ParseInterfaces(platform::LoadResourceText("CTestATL.xml"));
  if (!interfaces) {
    if (m_failed) m_failed("the served class's interface description is damaged");
    return;
  }
  m_server = std::make_unique<CObjectServer>(connection, interfaces, m_hold, m_release);
  g_dbus_node_info_unref(interfaces);
  m_factory = std::make_unique<CTestATLClassFactory>(*m_server);
  m_server->SetClientGoneHandler([this](const std::string& client) { m_factory->OnClientGone(client); });
  // Exported last, with the client-gone handler already in place for the first client that calls.
  if (!m_factory->Export() && m_failed) m_failed("cannot offer the class object on the session bus");
}

void CServerModule::RevokeClassObjects() {
  // The factory was given a reference to the server, so it goes first. The failure callback is
  // cleared only after the owner has stopped.
  m_factory.reset();
  m_server.reset();
  m_owner.Stop();
  m_failed = nullptr;
}
