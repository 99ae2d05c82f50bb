// The class object of CTestATL (com.merrowind.Quorvane.ClassFactory at the class's path): creates
// objects for clients and keeps their LockServer locks, each one a hold on the application.
#pragma once

#include <memory>

#include "bus_object.h"
#include "client_refs.h"
#include "object_server.h"

class CTestATLClassFactory {
 public:
  explicit CTestATLClassFactory(CObjectServer& server);
  ~CTestATLClassFactory();

  bool Export();
  // Gives back the locks of a client that left the bus.
  void OnClientGone(const std::string& client);

 private:
  void OnCall(const platform::BusCall& call);
  void OnCreateInstance(const platform::BusCall& call);
  void OnLockServer(const platform::BusCall& call);

  CObjectServer& m_server;
  std::unique_ptr<platform::BusObject> m_busObject;
  ClientRefs m_locks;
};
