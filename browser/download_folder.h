// Where downloads land and how a finished one takes its name there without touching any file
// that is already in the folder.
#pragma once

#include <string>

// The user's download folder (the desktop's, else ~/Downloads), created when missing. "" with
// the reason in error when it cannot be made.
std::string DownloadFolder(std::string* error = nullptr);

// A name of our own in folder for the file a download writes while it runs: free when chosen,
// and hidden so that nobody opens half a file by mistake.
std::string NewPartialPath(const std::string& folder);

// Moves the complete partial file to the first free name of name, "name (1).ext", ... in folder.
// The rename never replaces a file, even one that appears meanwhile. Returns the final path, or
// "" with the reason in error (the partial file then stays where it is).
std::string MoveIntoPlace(const std::string& partial, const std::string& folder, const std::string& name,
                          std::string* error = nullptr);

// The last component of a path.
std::string BaseName(const std::string& path);

// Removes what a download that did not complete left of partial (the engine writes beside it).
void RemovePartial(const std::string& partial);
