// How the web control hands the engine's download to a CDownload; the engine's types stay in
// browser/.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "download.h"

// Takes over download as it starts. userRequested: the user asked for it (else it waits for the
// user's Save); pageAddress: the page on show, whose site the user is told.
std::shared_ptr<CDownload> AdoptDownload(WebKitDownload* download, bool userRequested, const std::string& pageAddress);
