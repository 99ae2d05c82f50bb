// The rules of the served class that need no bus: the interface ids and bus interface names, the
// class's interface map, references kept per client, and the form of its errors.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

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

// A failed call: the bus error "com.merrowind.Quorvane.Error.<name>" whose message carries the
// result code in hexadecimal.
struct HResult {
  const char* name;
  uint32_t code;
};

constexpr HResult E_NOINTERFACE_{"E_NOINTERFACE", 0x80004002};
constexpr HResult E_INVALIDARG_{"E_INVALIDARG", 0x80070057};
constexpr HResult E_OUTOFMEMORY_{"E_OUTOFMEMORY", 0x8007000E};
constexpr HResult E_UNEXPECTED_{"E_UNEXPECTED", 0x8000FFFF};
constexpr HResult CLASS_E_NOAGGREGATION_{"CLASS_E_NOAGGREGATION", 0x80040110};
constexpr HResult CONNECT_E_NOCONNECTION_{"CONNECT_E_NOCONNECTION", 0x80040200};
constexpr HResult CONNECT_E_CANNOTCONNECT_{"CONNECT_E_CANNOTCONNECT", 0x80040202};
constexpr HResult TYPE_E_LIBNOTREGISTERED_{"TYPE_E_LIBNOTREGISTERED", 0x8002801D};
constexpr HResult TYPE_E_CANTLOADLIBRARY_{"TYPE_E_CANTLOADLIBRARY", 0x80029C4A};
constexpr HResult DISP_E_UNKNOWNINTERFACE_{"DISP_E_UNKNOWNINTERFACE", 0x80020001};
constexpr HResult DISP_E_MEMBERNOTFOUND_{"DISP_E_MEMBERNOTFOUND", 0x80020003};
constexpr HResult DISP_E_UNKNOWNNAME_{"DISP_E_UNKNOWNNAME", 0x80020006};
constexpr HResult DISP_E_BADINDEX_{"DISP_E_BADINDEX", 0x8002000B};

// "com.merrowind.Quorvane.Error.E_NOINTERFACE"
std::string HResultErrorName(const HResult& result);
// "0x80004002" followed by detail when there is one.
std::string HResultMessage(const HResult& result, const std::string& detail = "");

void ReturnHResult(GDBusMethodInvocation* invocation, const HResult& result, const std::string& detail = "");
