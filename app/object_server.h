// The objects that the server exports for outside clients: their paths below the class object,
// their references per client, and giving back what a client held when it leaves the bus.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bus_object.h"
#include "bus_peer_watch.h"
#include "client_refs.h"

class CServedObject;

class CObjectServer {
 public:
  // interfaces: the parsed description of the class's bus interfaces (kept referenced); hold and
  // release: one more, one fewer reason for the application to go on (each live object, each lock).
  CObjectServer(GDBusConnection* connection, GDBusNodeInfo* interfaces, std::function<void()> hold,
                std::function<void()> release);
  ~CObjectServer();

  GDBusConnection* Connection() const { return m_connection; }
  GDBusInterfaceInfo* Interface(const char* name) const;
  // Cancelled when the server goes, so that answers still on their way touch nothing.
  GCancellable* Cancellable() const { return m_cancellable; }

  void Hold() const { m_hold(); }
  void Release() const { m_release(); }

  // A path of its own below the class object, such as ".../CTestATL/obj3".
  std::string NewPath(const std::string& kind);

  // Exports the object and keeps it; nullptr (object dropped) when it could not be exported.
  CServedObject* Add(std::unique_ptr<CServedObject> object);
  // Withdraws the object from the bus at once and destroys it from the main loop, since it may be
  // inside one of its own calls.
  void Destroy(const std::string& path);

  // Makes sure that client's leaving the bus is noticed.
  void WatchClient(const std::string& client);
  // Also told of each client that leaves (the class object's locks).
  void SetClientGoneHandler(std::function<void(const std::string&)> handler) { m_onClientGone = std::move(handler); }

 private:
  void OnClientGone(const std::string& client);
  static gboolean DestroyDying(gpointer self);

  GDBusConnection* m_connection;
  GDBusNodeInfo* m_interfaces;
  GCancellable* m_cancellable;
  platform::BusPeerWatch m_watch;
  std::map<std::string, std::unique_ptr<CServedObject>> m_objects;
  std::vector<std::unique_ptr<CServedObject>> m_dying;
  unsigned m_idleId = 0;
  unsigned long m_nextId = 1;
  std::function<void(const std::string&)> m_onClientGone;
  std::function<void()> m_hold;
  std::function<void()> m_release;
};

// An exported object with references held by clients (com.merrowind.Quorvane.IUnknown). It holds
// the application while it lives, and is destroyed when its last reference is given back.
class CServedObject {
 public:
  CServedObject(CObjectServer& server, std::string path, std::vector<const char*> busInterfaces);
  virtual ~CServedObject();
  CServedObject(const CServedObject&) = delete;
  CServedObject& operator=(const CServedObject&) = delete;

  const std::string& Path() const { return m_path; }
  virtual bool Export();
  virtual void Unexport();

  void AddRef(const std::string& client);
  // Gives back every reference of a client that left.
  virtual void OnClientGone(const std::string& client);

 protected:
  // The bus interface that answers iid, nullopt when the object has none for it.
  virtual std::optional<std::string> InterfaceFor(const std::string& iid) const = 0;
  // Every call that is not IUnknown's.
  virtual void OnCall(const platform::BusCall& call) = 0;
  CObjectServer& Server() const { return m_server; }
  void DestroyWhenUnreferenced();

 private:
  void OnBusCall(const platform::BusCall& call);
  void OnQueryInterface(const platform::BusCall& call);
  void OnRelease(const platform::BusCall& call);

  CObjectServer& m_server;
  std::string m_path;
  std::vector<const char*> m_busInterfaces;
  std::unique_ptr<platform::BusObject> m_busObject;
  ClientRefs m_refs;
};
