// The connection point of an object for its outgoing interface DTestATLEvents: sinks of clients
// connect and disconnect by cookie. The program raises no event, so no sink is ever called.
#pragma once

#include <gio/gio.h>

#include <map>
#include <memory>
#include <string>

#include "bus_object.h"

class CObjectServer;

class CConnectionPoint {
 public:
  CConnectionPoint(CObjectServer& server, std::string containerPath);
  ~CConnectionPoint();

  bool Export();
  void Unexport();
  const std::string& Path() const { return m_path; }
  // Forgets the connections of a client that left the bus.
  void OnClientGone(const std::string& client);

 private:
  struct Sink {
    std::string client;
    std::string path;
  };
  struct PendingAdvise;

  void OnCall(const platform::BusCall& call);
  void OnAdvise(const platform::BusCall& call);
  void OnUnadvise(const platform::BusCall& call);
  void OnEnumConnections(const platform::BusCall& call);
  static void OnSinkAnswered(GObject* source, GAsyncResult* result, gpointer pending);
  void ReleaseSink(const Sink& sink);

  CObjectServer& m_server;
  std::string m_containerPath;
  std::string m_path;
  std::unique_ptr<platform::BusObject> m_busObject;
  std::map<guint32, Sink> m_sinks;
  guint32 m_nextCookie = 1;
  // Shared with advises still waiting for their sink's answer: cleared when this point goes.
  std::shared_ptr<CConnectionPoint*> m_self;
};
