// What the server exports for outside clients. A CBusObject is exported at one path with its bus
// interfaces; the bus checks each call's method and arguments against the class's introspection
// data before OnCall sees it, and answers Introspect from it. A CServedObject adds references
// kept per client (com.merrowind.Quorvane.IUnknown), holds the application while the server
// module keeps it and is destroyed when its last reference is given back. Only the clients that
// hold a reference may use it; a holder may grant it to another client, which then takes
// references of its own.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "served_rules.h"

class CServerModule;

struct BusCall {
  GDBusMethodInvocation* invocation;  // answered exactly once
  std::string sender;                 // the caller's unique name
  std::string interfaceName;
  std::string method;
  GVariant* parameters;
};

class CBusObject {
 public:
  CBusObject(CServerModule& module, std::string path, std::vector<const char*> busInterfaces);
  virtual ~CBusObject();
  CBusObject(const CBusObject&) = delete;
  CBusObject& operator=(const CBusObject&) = delete;

  const std::string& Path() const { return m_path; }
  // False when some interface could not be exported (the path is taken).
  virtual bool Export();
  // Withdraws the object from the bus; OnCall is not reached again.
  virtual void Unexport();
  // Gives back what a client that left the bus held.
  virtual void OnClientGone(const std::string& client) {}

 protected:
  virtual void OnCall(const BusCall& call) = 0;
  CServerModule& Module() const { return m_module; }

 private:
  static void OnMethodCall(GDBusConnection*, const char* sender, const char* path, const char* interfaceName,
                           const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

  CServerModule& m_module;
  std::string m_path;
  std::vector<const char*> m_busInterfaces;
  std::vector<unsigned> m_ids;
};

class CServedObject : public CBusObject {
 public:
  // kind names the path below the class object (".../CTestATL/obj3"); busInterfaces start with
  // IUnknown's.
  CServedObject(CServerModule& module, const char* kind, std::vector<const char*> busInterfaces);

  void AddRef(const std::string& client);
  bool Holds(const std::string& client) const { return m_refs.Held(client) > 0; }
  // Whether client may take references: it holds one, or a holder granted it the object.
  bool MayReference(const std::string& client) const { return Holds(client) || m_granted.count(client) > 0; }
  void OnClientGone(const std::string& client) override;

  // A reference that another served object keeps on this one for its own life (an enumerator of
  // this object's connection points holds the object, as an enumerator holds its container). It
  // is kept under the holder's path, which no client's name can be, so no client can give it back.
  void AddInnerRef(const std::string& holder) { m_refs.Add(holder); }
  void ReleaseInnerRef(const std::string& holder);

  // The bus interface that answers iid at a path of this object's.
  using InterfaceLookup = std::function<std::optional<std::string>(const std::string& iid)>;
  // Answers a call of com.merrowind.Quorvane.IUnknown made at path, which is this object's or a
  // part of it that shares its references (its connection point).
  void OnUnknownCall(const BusCall& call, const std::string& path, const InterfaceLookup& interfaceFor);

 protected:
  // The bus interface that answers iid (in normal form), nullopt when the object has none for it.
  virtual std::optional<std::string> InterfaceFor(const std::string& iid) const = 0;
  // Every call that is not IUnknown's.
  virtual void OnObjectCall(const BusCall& call) = 0;

 private:
  void OnCall(const BusCall& call) final;
  void OnQueryInterface(const BusCall& call, const std::string& path, const InterfaceLookup& interfaceFor);
  void OnRelease(const BusCall& call);
  void OnGrant(const BusCall& call);
  static void OnGranteeChecked(GObject* source, GAsyncResult* result, gpointer pending);

  ClientRefs m_refs;
  // Clients that a holder handed the object to.
  std::set<std::string> m_granted;
};
