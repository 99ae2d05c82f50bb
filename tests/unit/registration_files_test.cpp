/*
 * Checks what the program needs to be registered: the places where its type library is looked for,
 * the identity read from that library's XML, and the activation file from which the message bus
 * takes the command to start it. The tests are independent of each other, and each hands strings
 * to the functions and compares what comes back.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include "activation_file.h"
#include "e2e_support.h"
#include "type_library.h"

// Only the last dot of the file name starts the extension: quorvane.bin.old keeps its .bin, and
// the dot in the folder x.y does not count. For .hidden the whole name is extension, which leaves
// .tlb alone.
TEST(TypeLibrary, LiesBesideTheProgramWithItsOwnExtension) {
  struct Case {
    const char* program;
    const char* expected;
  } cases[] = {
      {"/usr/bin/quorvane", "/usr/bin/quorvane.tlb"},         {"/opt/q/Quorvane.EXE", "/opt/q/Quorvane.tlb"},
      {"/opt/q/quorvane.bin.old", "/opt/q/quorvane.bin.tlb"}, {"/tmp/x.y/bin/quorvane", "/tmp/x.y/bin/quorvane.tlb"},
      {"/tmp/x.y/bin/.hidden", "/tmp/x.y/bin/.tlb"},          {"quorvane", "quorvane.tlb"},
  };
  for (const Case& c : cases) EXPECT_EQ(TypeLibraryPath(c.program), c.expected) << c.program;
}

// The second place appears only when the program sits in a folder named exactly bin below some
// prefix; build, sbin and /bin itself get none. The data folder stays lower case even where the
// file follows the program's spelling, as in share/quorvane/Quorvane.tlb.
TEST(TypeLibrary, IsLookedForBesideTheProgramThenInItsPrefixsDataFolder) {
  struct Case {
    const char* program;
    std::vector<std::string> places;
  } cases[] = {
      {"/usr/bin/quorvane", {"/usr/bin/quorvane.tlb", "/usr/share/quorvane/quorvane.tlb"}},
      {"/home/u/.local/bin/quorvane",
       {"/home/u/.local/bin/quorvane.tlb", "/home/u/.local/share/quorvane/quorvane.tlb"}},
      {"/opt/q/bin/Quorvane.EXE", {"/opt/q/bin/Quorvane.tlb", "/opt/q/share/quorvane/Quorvane.tlb"}},
      {"/work/build/quorvane", {"/work/build/quorvane.tlb"}},
      {"/work/sbin/quorvane", {"/work/sbin/quorvane.tlb"}},
      {"/bin/quorvane", {"/bin/quorvane.tlb"}},
  };
  for (const Case& c : cases) EXPECT_EQ(TypeLibraryPlaces(c.program), c.places) << c.program;
}

TEST(TypeLibrary, ReadsItsIdentity) {
  // The annotations sit on the second interface, so the parser has to go on past a first one that
  // carries none.
  auto text = [](const std::string& libid, const std::string& version) {
    return "<node><interface name=\"a.B\"/><interface name=\"a.Dual\">"
           "<annotation name=\"com.merrowind.TypeLib.LIBID\" value=\"" +
           libid + "\"/><annotation name=\"com.merrowind.TypeLib.Version\" value=\"" + version +
           "\"/><annotation name=\"com.merrowind.TypeLib.LCID\" value=\"0\"/>"
           "<annotation name=\"com.merrowind.TypeLib.Description\" value=\"Lib\"/></interface></node>";
  };
  const std::string guid = "{B673B368-EBB9-11D4-A864-0080C8F7C662}";
  TypeLibraryIdentity identity;
  std::string error;
  ASSERT_TRUE(ParseTypeLibrary(text(guid, "1.0"), &identity, &error)) << error;
  EXPECT_EQ(identity.libid, guid);
  EXPECT_EQ(identity.version, "1.0");
  EXPECT_EQ(identity.lcid, "0");
  EXPECT_EQ(identity.description, "Lib");
  // An empty error means that the wording is not checked, only the refusal.
  struct Bad {
    std::string text;
    const char* error;
  } bad[] = {
      {"not xml", ""},
      {"<node><interface name=\"a.B\"/></node>", "no valid LIBID"},
      {text("{B673B368}", "1.0"), "no valid LIBID"},
      {text("{B673B368-EBB9-11D4-A864-0080C8F7C662}\\..", "1.0"), "no valid LIBID"},
      {text(guid, "1.0\\x"), "no valid version"},
      {text(guid, ""), "no valid version"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(ParseTypeLibrary(b.text, &identity, &error)) << b.text;
    if (*b.error) {
      EXPECT_EQ(error, b.error);
    }
  }
}

// These paths hold characters that mean something to a key file, a shell or the Exec line: blanks,
// quotes, backslashes, dollar signs, backquotes and percent signs. Each path must come out as one
// argument, with nothing expanded.
TEST(ActivationFile, ExecGivesTheBusThePathUnchanged) {
  const char* paths[] = {"/usr/bin/quorvane", "/tmp/a b/quorvane",  "/tmp/it's/q",
                         "/tmp/\"x\"/q",      "/tmp/back\\slash/q", "/tmp/$HOME`id`/%s/q"};
  for (const char* path : paths) {
    std::string text, error;
    ASSERT_TRUE(ActivationFileText(path, &text, &error)) << error;
    // The bus reads the file as a key file and splits Exec as a shell would.
    EXPECT_EQ(ActivationCommand(text),
              (std::vector<std::string>{"com.merrowind.Quorvane.CTestATL", path, "-Embedding"}))
        << text;
  }
  std::string text, error;
  // A key file value ends with its line, so such a path is refused.
  EXPECT_FALSE(ActivationFileText("/tmp/two\nlines/q", &text, &error));
}
