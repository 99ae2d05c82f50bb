// Why a load of the page failed, in the words the user is shown; kept apart from the control so
// that a table of the engine's errors tests it.
#pragma once

#include <optional>
#include <string>

typedef struct _GError GError;

// The reason for a failed load, or nullopt when the failure is no problem of the page's: the
// load was stopped, replaced, or turned into a download, and nothing is to be shown.
std::optional<std::string> LoadFailureReason(const GError& error);
