// The rules of the served class that need no bus: the interface ids and bus interface names, the
// class's interface map, references kept per client, and the form of its errors.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

constexpr const char* kIidIUnknown = "{00000000-0000-0000-C000-000000000046}";
constexpr const char* kIidIEnumConnectionPoints = "{B196B285-BAB4-101A-B69C-00AA00341D07}";
constexpr const char* kIidIEnumConnections = "{B196B287-BAB4-101A-B69C-00AA00341D07}";
constexpr const char* kIidNull = "{00000000-0000-0000-0000-000000000000}";

// Where the class object lives; every object it creates lies below it.
constexpr const char* kClassObjectPath = "/com/merrowind/Quorvane/CTestATL";

// The bus interfaces, named after the interfaces they carry.
constexpr const char* kBusClassFactory = "com.merrowind.Quorvane.ClassFactory";
constexpr const char* kBusIUnknown = "com.merrowind.Quorvane.IUnknown";
constexpr const char* kBusIDispatch = "com.merrowind.Quorvane.IDispatch";
constexpr const char* kBusIConnectionPointContainer = "com.merrowind.Quorvane.IConnectionPointContainer";
constexpr const char* kBusIConnectionPoint = "com.merrowind.Quorvane.IConnectionPoint";
constexpr const char* kBusIEnumConnectionPoints = "com.merrowind.Quorvane.IEnumConnectionPoints";
constexpr const char* kBusIEnumConnections = "com.merrowind.Quorvane.IEnumConnections";

// The bus interface that carries iid (an identifier in registry form, any case), searched in the
// class's order: the dual interface, IDispatch, the container, the browser's event interface;
// IUnknown gets the dual interface, the object's identity. nullopt: refused (E_NOINTERFACE).
std::optional<std::string> CTestATLInterfaceFor(const std::string& iid);

// References to one served object (or locks on the class object), kept per client: only the
// client that took one can give it back, and a client that leaves the bus gives back all of its
// own at once.
class ClientRefs {
 public:
  void Add(const std::string& client) { ++m_counts[client]; }
  // False when client holds none.
  bool Release(const std::string& client);
  // Drops everything client holds; how many that was.
  unsigned DropClient(const std::string& client);
  unsigned Held(const std::string& client) const;
  unsigned Total() const;

 private:
  std::map<std::string, unsigned> m_counts;
};

// What one client may have at a time, of each kind: enough for any honest client, and a bound on
// what a runaway or hostile one can make the instance keep.
enum class Quota { Objects, Enumerators, Advises };
constexpr unsigned kClientQuota = 256;

// Counts, per client, what it has of each kind against the limit.
class ClientQuota {
 public:
  explicit ClientQuota(unsigned limit = kClientQuota) : m_limit(limit) {}
  // False, taking nothing, when client has reached the limit for kind.
  bool Take(const std::string& client, Quota kind);
  // Gives one back; nothing when client has none (it may have left the bus meanwhile).
  void Give(const std::string& client, Quota kind);
  unsigned Used(const std::string& client, Quota kind) const;
  void DropClient(const std::string& client);
  unsigned Limit() const { return m_limit; }

 private:
  unsigned m_limit;
  std::map<std::pair<std::string, Quota>, unsigned> m_used;
};

// The words of a refusal for kind: what the client reached and what to do.
std::string QuotaRefusal(Quota kind, unsigned limit);

// How long the server waits for an object of the caller's (a sink, an outer object) to answer.
constexpr int kCallerObjectTimeoutMs = 10000;
// Whether error (of a call to the caller) means the caller did not answer in time, as a caller
// blocked in its own call does.
bool IsNoAnswer(const GError* error);
// The words of RPC_E_TIMEOUT for an object of the caller's that did not answer while its call was
// open: such a call must be made asynchronously.
std::string NoAnswerWords(const std::string& what);

// How long a served-only instance that nobody uses waits before it ends: the setting (whole
// seconds, 1 to 3600) when it is one, else 30 seconds.
unsigned ServedOnlyGraceSeconds(const char* setting);

// A failed call: the bus error "com.merrowind.Quorvane.Error.<name>" whose message carries the
// result code in hexadecimal and its meaning in words.
struct HResult {
  const char* name;
  uint32_t code;
  const char* words;
};

constexpr HResult E_NOINTERFACE_{"E_NOINTERFACE", 0x80004002, "No such interface supported"};
constexpr HResult E_INVALIDARG_{"E_INVALIDARG", 0x80070057, "One or more arguments are invalid"};
constexpr HResult E_OUTOFMEMORY_{"E_OUTOFMEMORY", 0x8007000E, "Ran out of memory"};
constexpr HResult E_UNEXPECTED_{"E_UNEXPECTED", 0x8000FFFF, "Unexpected failure"};
constexpr HResult E_ACCESSDENIED_{"E_ACCESSDENIED", 0x80070005, "Access is denied"};
constexpr HResult CLASS_E_NOAGGREGATION_{"CLASS_E_NOAGGREGATION", 0x80040110, "Class does not support aggregation"};
constexpr HResult CO_E_SERVER_STOPPING_{"CO_E_SERVER_STOPPING", 0x80004028, "Object server is stopping"};
constexpr HResult RPC_E_TIMEOUT_{"RPC_E_TIMEOUT", 0x8001011F,
                                 "This operation returned because the timeout period expired"};
constexpr HResult CONNECT_E_NOCONNECTION_{"CONNECT_E_NOCONNECTION", 0x80040200,
                                          "There is no connection for this connection id"};
constexpr HResult CONNECT_E_CANNOTCONNECT_{"CONNECT_E_CANNOTCONNECT", 0x80040202,
                                           "The sink does not support the event interface"};
constexpr HResult TYPE_E_LIBNOTREGISTERED_{"TYPE_E_LIBNOTREGISTERED", 0x8002801D, "Library not registered"};
constexpr HResult TYPE_E_CANTLOADLIBRARY_{"TYPE_E_CANTLOADLIBRARY", 0x80029C4A, "Error loading type library"};
constexpr HResult DISP_E_UNKNOWNINTERFACE_{"DISP_E_UNKNOWNINTERFACE", 0x80020001, "Unknown interface"};
constexpr HResult DISP_E_MEMBERNOTFOUND_{"DISP_E_MEMBERNOTFOUND", 0x80020003, "Member not found"};
constexpr HResult DISP_E_UNKNOWNNAME_{"DISP_E_UNKNOWNNAME", 0x80020006, "Unknown name"};
constexpr HResult DISP_E_BADINDEX_{"DISP_E_BADINDEX", 0x8002000B, "Invalid index"};

// "com.merrowind.Quorvane.Error.E_NOINTERFACE"
std::string HResultErrorName(const HResult& result);
// "0x80004002: No such interface supported", followed by detail when there is one.
std::string HResultMessage(const HResult& result, const std::string& detail = "");

void ReturnHResult(GDBusMethodInvocation* invocation, const HResult& result, const std::string& detail = "");
