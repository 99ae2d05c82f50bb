/*
 * Builds the name and message of a bus error from a result constant and answers the call with
 * both.
 */
#include "hresult.h"

#include <glib.h>

#include "bus_object.h"

std::string HResultErrorName(const HResult& result) {
  return std::string("com.merrowind.Quorvane.Error.") + result.name;
}

std::string HResultMessage(const HResult& result, const std::string& detail) {
  gchar* code = g_strdup_printf("0x%08X", result.code);
  std::string message = code;
  g_free(code);
  // E_INVALIDARG_ with the detail "not an interface id" gives "0x80070057: not an interface id".
  return detail.empty() ? message : message + ": " + detail;
}

void ReturnHResult(GDBusMethodInvocation* invocation, const HResult& result, const std::string& detail) {
  platform::ReturnBusError(invocation, HResultErrorName(result), HResultMessage(result, detail));
}
