// The server module: serves the class on the session bus under its well-known name, in every
// instance that is not registering. It owns the connection, the class object and every object
// that clients hold, notices clients that leave the bus, and reaches the application only
// through the hold and release it was given: one hold for each live object and each lock. Each
// client may have a bounded number of objects, enumerators and connections at a time. Calls to
// the objects that GLib's application exports on the same connection (its actions, the window's
// actions, its menus) are refused: nothing outside the process commands it over the bus.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "error.h"
#include "served_rules.h"

class CBusObject;
class CServedObject;

class CServerModule {
 public:
  CServerModule(std::function<void()> hold, std::function<void()> release);
  ~CServerModule();
  CServerModule(const CServerModule&) = delete;
  CServerModule& operator=(const CServerModule&) = delete;

  // Checks, without a round trip, that there is a session bus (the error when not), then
  // connects and offers the class object asynchronously, queued behind any instance that serves
  // it already. failed is called from the main loop when the bus cannot be reached after all, or
  // goes away.
  std::optional<platform::Error> RegisterClassObjects(std::function<void(const std::string&)> failed);
  // Withdraws the class object and every object, releases the name and leaves the bus.
  void RevokeClassObjects();
  // Gives up the name before the instance ends, so that the next call by the name starts or
  // reaches another instance; calls already on their way here are refused as the server stopping.
  void Withdraw();
  bool Stopping() const { return m_stopping; }

  // One more, one fewer hold on the application.
  void Lock() { m_hold(); }
  void Unlock() { m_release(); }

  // For the objects it serves.
  GDBusConnection* Connection() const { return m_connection; }
  GDBusInterfaceInfo* Interface(const char* name) const;
  // Cancelled when the server stops, so that answers still on their way touch nothing.
  GCancellable* Cancellable() const { return m_cancellable; }
  // A path of its own below the class object, such as ".../CTestATL/obj3".
  std::string NewPath(const char* kind);
  // Exports the object, charged to creator's quota of kind, and keeps it, holding the application;
  // its path, or "" (object dropped) with the reason in refusal when the creator has reached its
  // quota or the object could not be exported.
  std::string Add(std::unique_ptr<CServedObject> object, const std::string& creator, Quota kind, std::string* refusal);
  // Withdraws the object from the bus and gives back its hold at once, and destroys it from the
  // main loop, since it may be inside one of its own calls.
  void Destroy(const std::string& path);
  // The live object at path, null when there is none (paths are never used twice).
  CServedObject* Find(const std::string& path) const;
  ClientQuota& Quotas() { return m_quota; }
  // Makes sure that the client's leaving the bus is noticed.
  void WatchClient(const std::string& client);

 private:
  static void OnBusAcquired(GDBusConnection* connection, const char* name, gpointer self);
  static void OnNameAcquired(GDBusConnection* connection, const char* name, gpointer self);
  static void OnNameLost(GDBusConnection* connection, const char* name, gpointer self);
  static void OnClientVanished(GDBusConnection* connection, const char* name, gpointer self);
  static gboolean DestroyDying(gpointer self);
  static GDBusMessage* RefuseApplicationCalls(GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
                                              gpointer);
  void Fail(const std::string& why);

  std::function<void()> m_hold;
  std::function<void()> m_release;
  std::function<void(const std::string&)> m_failed;
  unsigned m_ownerId = 0;
  GDBusConnection* m_connection = nullptr;
  GDBusNodeInfo* m_interfaces = nullptr;
  GCancellable* m_cancellable = nullptr;
  std::unique_ptr<CBusObject> m_classObject;
  std::map<std::string, std::unique_ptr<CServedObject>> m_objects;
  // Who each object is charged to, and as what.
  std::map<std::string, std::pair<std::string, Quota>> m_charges;
  ClientQuota m_quota;
  unsigned m_filterId = 0;
  bool m_stopping = false;
  std::vector<std::unique_ptr<CServedObject>> m_dying;
  std::map<std::string, unsigned> m_watches;
  unsigned m_idleId = 0;
  unsigned long m_nextId = 1;
};
