// The type library: a file that describes the served class's bus interfaces (D-Bus introspection
// XML, valid against the format's DTD) and carries the library's identity in annotations of the
// interface it is the library of. It lies beside the program in a build tree, and in the data
// folder of the prefix ("<prefix>/share/quorvane/") when installed.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The type library's path for a program: the file name's extension replaced by ".tlb", or ".tlb"
// appended when the file name has none. Dots in the folders above do not count.
std::string TypeLibraryPath(const std::string& programPath);

// Where the type library of a program is looked for, in order: beside it (TypeLibraryPath), then,
// when the program lies in the binary folder of an install prefix, the same file name in that
// prefix's data folder for the program.
std::vector<std::string> TypeLibraryPlaces(const std::string& programPath);

struct TypeLibraryIdentity {
  std::string libid;        // "{...}"
  std::string version;      // "1.0"
  std::string lcid;         // "0"
  std::string description;  // the library's description, the default value of its key
};

// Reads the identity from the file's text: the annotations of the first interface that has a
// LIBID. Fails (error filled) when the text is not introspection XML or an annotation is missing
// or malformed.
bool ParseTypeLibrary(const std::string& text, TypeLibraryIdentity* identity, std::string* error);
// The same from a file; error names the file.
bool ReadTypeLibrary(const std::string& path, TypeLibraryIdentity* identity, std::string* error);

// What the library says of one interface: its bus name, its id, its own introspection text and
// its members in order (a member's dispatch id is its place, from 1).
struct TypeInfo {
  std::string name;
  std::string iid;
  std::string description;
  std::vector<std::string> members;
};

// The interface of the library text whose id is iid; nullopt when the text is not a library or
// lacks that interface.
std::optional<TypeInfo> FindTypeInfo(const std::string& text, const std::string& iid);
