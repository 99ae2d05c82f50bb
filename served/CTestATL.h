// The served class CTestATL and its class object. An object has no operations of its own: a dual
// interface without members answered from the type library, a connection-point container with
// one point for DTestATLEvents, and the web browser's event interface answered by the dual
// interface. An aggregated object answers its outer object with nothing but its own identity; its
// outer object must be an object of the creating client's own.
#pragma once

#include "connection_point.h"
#include "served_object.h"

class CTestATL : public CServedObject {
 public:
  explicit CTestATL(CServerModule& module);

  bool Export() override;
  void Unexport() override;
  void OnClientGone(const std::string& client) override;

 protected:
  std::optional<std::string> InterfaceFor(const std::string& iid) const override { return CTestATLInterfaceFor(iid); }
  void OnObjectCall(const BusCall& call) override;

 private:
  void OnDispatchCall(const BusCall& call);
  void OnContainerCall(const BusCall& call);

  CConnectionPoint m_connectionPoint;
};

// The class object (com.merrowind.Quorvane.ClassFactory at the class's path): creates objects for
// clients and keeps their LockServer locks, each one a hold on the application.
class CTestATLClassFactory : public CBusObject {
 public:
  explicit CTestATLClassFactory(CServerModule& module);
  ~CTestATLClassFactory() override;

  void OnClientGone(const std::string& client) override;

 private:
  void OnCall(const BusCall& call) override;
  void OnCreateInstance(const BusCall& call);
  static void OnOuterAnswered(GObject* source, GAsyncResult* result, gpointer pending);
  void Create(GDBusMethodInvocation* invocation, const std::string& client);
  void OnLockServer(const BusCall& call);

  ClientRefs m_locks;
  // Shared with creations still waiting for the outer object's answer: cleared when this goes.
  std::shared_ptr<CTestATLClassFactory*> m_self;
};
