// Where downloads land and how a finished one takes its name there without touching any file
// that is already in the folder.
#pragma once

#include <string>

#include "error.h"

// The user's download folder (the desktop's, else ~/Downloads), created when missing; the error
// says why it cannot be made.
platform::Result<std::string> DownloadFolder();

// A name of our own in folder for the file a download writes while it runs: free when chosen,
// and hidden so that nobody opens half a file by mistake.
std::string NewPartialPath(const std::string& folder);

// Moves the complete partial file to the first free name of name, "name (1).ext", ... in folder.
// The rename never replaces a file, even one that appears meanwhile. Returns the final path, or the
// reason it could not be moved (the partial file then stays where it is).
platform::Result<std::string> MoveIntoPlace(const std::string& partial, const std::string& folder,
                                            const std::string& name);

// The last component of a path.
std::string BaseName(const std::string& path);

// Removes what a download that did not complete left of partial (the engine writes beside it).
void RemovePartial(const std::string& partial);
