// The connection point of an object for its outgoing interface DTestATLEvents, where sinks of
// clients connect and disconnect by cookie (the program raises no event, so no sink is ever
// called), and the enumerators of connection points and of connections. The point's references
// are its object's; each client sees and ends only its own connections.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "served_object.h"

class CConnectionPoint : public CBusObject {
 public:
  // At "<container's path>/DTestATLEvents".
  CConnectionPoint(CServerModule& module, CServedObject& container);
  ~CConnectionPoint() override;

  // Forgets the connections of a client that left the bus.
  void OnClientGone(const std::string& client) override;

 private:
  struct Sink {
    std::string client;
    std::string path;
  };
  struct PendingAdvise;

  void OnCall(const BusCall& call) override;
  void OnGetContainer(const BusCall& call);
  void OnAdvise(const BusCall& call);
  void OnUnadvise(const BusCall& call);
  void OnEnumConnections(const BusCall& call);
  void Forget(guint32 cookie);
  static void OnSinkAnswered(GObject* source, GAsyncResult* result, gpointer pending);
  void ReleaseSink(const Sink& sink);

  CServedObject& m_container;
  std::map<guint32, Sink> m_sinks;
  guint32 m_nextCookie = 1;
  // Shared with advises still waiting for their sink's answer: cleared when this point goes.
  std::shared_ptr<CConnectionPoint*> m_self;
};

// What an enumerator walks: its bus interface and interface id, and its items' type.
struct EnumKind {
  const char* busInterface;
  const char* iid;
  const char* itemType;
};
// Connection points by path.
constexpr EnumKind kEnumConnectionPoints{kBusIEnumConnectionPoints, kIidIEnumConnectionPoints, "o"};
// Connections: the sink's bus name, its path and the cookie.
constexpr EnumKind kEnumConnections{kBusIEnumConnections, kIidIEnumConnections, "(sou)"};

// A copy of the items taken when it was made, walked with Next, Skip, Reset and Clone. An object
// of its own, holding the application. An enumerator of connection points holds the object whose
// points they are while it lives (as an enumerator holds its container), and each point that Next
// hands out comes with a reference of the caller's to that object, as every interface a call
// returns does.
class CEnumSnapshot : public CServedObject {
 public:
  // items: values of the kind's item type (kept referenced); pointsOf: the object whose
  // connection points the items are, null for connections.
  CEnumSnapshot(CServerModule& module, const EnumKind& kind, std::vector<GVariant*> items, size_t position,
                CServedObject* pointsOf);
  ~CEnumSnapshot() override;

  // Makes an enumerator whose one reference belongs to client; its path, or "" when it could not
  // be exported (the reason in refusal).
  static std::string Create(CServerModule& module, const std::string& client, const EnumKind& kind,
                            std::vector<GVariant*> items, size_t position, CServedObject* pointsOf,
                            std::string* refusal);

  // Also gives back the reference it holds on its object.
  void Unexport() override;

 protected:
  std::optional<std::string> InterfaceFor(const std::string& iid) const override;
  void OnObjectCall(const BusCall& call) override;

 private:
  CServedObject* PointsOf() const;
  void LetGoOfPointsOf();

  EnumKind m_kind;
  std::vector<GVariant*> m_items;
  size_t m_position;
  // The path of the object whose points the items are; "" for connections, or once let go.
  std::string m_pointsOf;
};
