// Failures of calls on the served class: each a bus error "com.merrowind.Quorvane.Error.<NAME>"
// whose message carries the result code in hexadecimal.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>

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
