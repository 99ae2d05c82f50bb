// One object exported on a bus connection: its interfaces described by introspection data, every
// call handed to one handler. The bus checks each call's arguments against the description before
// the handler sees it, and answers Introspect from it.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct BusCall {
  GDBusMethodInvocation* invocation;  // the handler answers it exactly once
  std::string sender;                 // the caller's unique name
  std::string interfaceName;
  std::string method;
  GVariant* parameters;
};

using BusCallHandler = std::function<void(const BusCall&)>;

class BusObject {
 public:
  BusObject(GDBusConnection* connection, std::string path, const std::vector<GDBusInterfaceInfo*>& interfaces,
            BusCallHandler handler);
  ~BusObject();
  BusObject(const BusObject&) = delete;
  BusObject& operator=(const BusObject&) = delete;

  // False when some interface could not be exported (the path is taken).
  bool Registered() const { return m_ok; }
  const std::string& Path() const { return m_path; }
  // Withdraws the object from the bus; the handler is not called again.
  void Unregister();

 private:
  static void OnMethodCall(GDBusConnection*, const char* sender, const char* path, const char* interfaceName,
                           const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

  GDBusConnection* m_connection;
  std::string m_path;
  BusCallHandler m_handler;
  std::vector<unsigned> m_ids;
  bool m_ok = true;
};

// The interfaces of an introspection text, nullptr when it cannot be parsed. The caller unrefs it.
GDBusNodeInfo* ParseInterfaces(const std::string& xml);

// Answers a call with a bus error of the given name and message.
void ReturnBusError(GDBusMethodInvocation* invocation, const std::string& name, const std::string& message);

}  // namespace platform
