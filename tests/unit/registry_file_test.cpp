/*
 * Checks a tree of registry keys kept in the text format of Windows registry exports. The early
 * tests use a RegistryHive alone, going between text and keys with Parse and Serialize. The later
 * ones go through UpdateRegistryFile, which reads the file into a hive, lets a callback change it
 * and writes the result back, and then look at the outcome with ReadRegistryFile or at the raw
 * bytes. Parse by itself refuses text with a bad line, whereas an update carries such lines along
 * unless they stand in a key it changes.
 */
#include "registry_file.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

#include "test_home.h"

using registry::RegistryHive;

namespace {
constexpr const char* kHeader = "Windows Registry Editor Version 5.00\n\n";
}

// Setting A\B also brings its parent A into the output as a key without values. The default value
// is written as @, and backslashes and quotes are escaped in names and data but not in key lines.
TEST(RegistryFile, WritesTheExportFormatWithEscapes) {
  RegistryHive hive("HKEY_CLASSES_ROOT");
  hive.SetDefault("A\\B", "C:\\path \"quoted\"");
  hive.SetString("A\\B", "Name \"x\"", "v");
  hive.Create("Empty");
  std::string text, error;
  ASSERT_TRUE(hive.Serialize(&text, &error)) << error;
  EXPECT_EQ(text, std::string(kHeader) +
                      "[HKEY_CLASSES_ROOT\\A]\n\n"
                      "[HKEY_CLASSES_ROOT\\A\\B]\n@=\"C:\\\\path \\\"quoted\\\"\"\n\"Name \\\"x\\\"\"=\"v\"\n\n"
                      "[HKEY_CLASSES_ROOT\\Empty]\n\n");
  RegistryHive read("HKEY_CLASSES_ROOT");
  ASSERT_TRUE(read.Parse(text, &error)) << error;
  EXPECT_EQ(read.GetString("a\\b", ""), "C:\\path \"quoted\"");  // keys compare without case
  EXPECT_EQ(read.GetString("A\\B", "name \"X\""), "v");
}

TEST(RegistryFile, KeepsValuesOfOtherTypesAsWritten) {
  std::string text = std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\n\"D\"=dword:00000001\n\n";
  RegistryHive hive("HKEY_CLASSES_ROOT");
  std::string error, written;
  ASSERT_TRUE(hive.Parse(text, &error)) << error;
  // The value exists but is not a string, so GetString gives nothing, while the raw text
  // dword:00000001 is kept for writing back.
  EXPECT_EQ(hive.GetString("K", "D"), std::nullopt);
  ASSERT_TRUE(hive.Serialize(&written, &error));
  EXPECT_EQ(written, text);
}

// The byte order mark here is the UTF-8 one, since Parse is handed the text directly. UTF-16 comes
// in only with the tests that go through a file.
TEST(RegistryFile, ReadsWhatRegistryEditorsWrite) {
  // A byte order mark, CRLF line ends, comments and spaces around lines.
  std::string text =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n; note\r\n  [HKEY_CLASSES_ROOT\\K]  \r\n@=\"v\"\r\n";
  RegistryHive hive("HKEY_CLASSES_ROOT");
  std::string error;
  ASSERT_TRUE(hive.Parse(text, &error)) << error;
  EXPECT_EQ(hive.GetString("K", ""), "v");
}

// Two rows are easily misread. In "N="v" the name ends at the second quote and is N=, so the
// parser meets v where it expects the equals sign. In "a\x" the backslash comes before a character
// that has no escape, which counts as a badly escaped string.
TEST(RegistryFile, ParseErrorsNameTheirLine) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"REGEDIT4\n", "line 1: the first line is not \"Windows Registry Editor Version 5.00\""},
      {std::string(kHeader) + "@=\"v\"\n", "line 3: a value before the first key"},
      {std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K\n", "line 3: a key line does not end in \"]\""},
      {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\K]\n", "line 3: a key outside HKEY_CLASSES_ROOT"},
      {std::string(kHeader) + "[HKEY_CLASSES_ROOT]\n", "line 3: values of the root key are not supported"},
      {std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\n\"N\"=\"open\n",
       "line 4: an unterminated or badly escaped string"},
      {std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\n\"N\"=\"a\\x\"\n",
       "line 4: an unterminated or badly escaped string"},
      {std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\n\"N\"\n", "line 4: \"=\" expected after the value name"},
      {std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\n\"N=\"v\"\n", "line 4: \"=\" expected after the value name"},
      {std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\n@=\n", "line 4: a value without data"},
      {std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\n@=12\n", "line 4: a value of no known type"},
      {std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\ngarbage\n", "line 4: neither a key nor a value"},
  };
  for (const Case& c : cases) {
    RegistryHive hive("HKEY_CLASSES_ROOT");
    std::string error;
    EXPECT_FALSE(hive.Parse(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_TRUE(hive.Keys().empty());
  }
}

// The hive takes any string, and the check comes when it is turned into text. A string in this
// format has to end on its own line, so writing the break out would make a file that cannot be
// read back.
TEST(RegistryFile, RefusesALineBreakItCannotStore) {
  RegistryHive hive("HKEY_CLASSES_ROOT");
  hive.SetDefault("K", "two\nlines");
  std::string text, error;
  EXPECT_FALSE(hive.Serialize(&text, &error));
  EXPECT_NE(error.find("line break"), std::string::npos);
}

TEST(RegistryFile, UpdatesLeaveABrokenFileUntouched) {
  std::string path = MakeTempFolder("reg") + "/sub/HKEY_CLASSES_ROOT.reg";
  // A file that is no registry file at all: the change is not even tried.
  std::string foreign = "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\K]\n";
  WriteTextFile(path, foreign);
  std::string error;
  // Tells a change that was never run from one that was run and then thrown away; both would leave
  // the file as it was.
  bool called = false;
  EXPECT_FALSE(registry::UpdateRegistryFile(
      path, "HKEY_CLASSES_ROOT", [&](RegistryHive&) { called = true; }, &error));
  EXPECT_FALSE(called);
  EXPECT_EQ(error, path + ": line 1: the first line is not \"Windows Registry Editor Version 5.00\"");
  EXPECT_EQ(ReadTextFile(path), foreign);
  // A line it cannot read in the key the change is for.
  std::string broken = std::string(kHeader) + "[HKEY_CLASSES_ROOT\\K]\ngarbage\n";
  WriteTextFile(path, broken);
  // This file has a good header, so it is read, and the update fails only because the change
  // touches K, the key with the bad line. The message therefore names the key besides the path and
  // the line.
  EXPECT_FALSE(registry::UpdateRegistryFile(
      path, "HKEY_CLASSES_ROOT", [&](RegistryHive& hive) { hive.SetDefault("K", "v"); }, &error));
  EXPECT_EQ(error, path + ": line 4: neither a key nor a value, in the key HKEY_CLASSES_ROOT\\K that is being changed");
  EXPECT_EQ(ReadTextFile(path), broken);
}

// An update is a read, a change and a write, and the three must exclude other updates as a whole.
// If two writers read the same state, the later write would drop the other's key and fewer than 8
// would remain. The writers are threads of one process, so a lock that only keeps processes apart
// would not be enough.
TEST(RegistryFile, ConcurrentUpdatesLoseNothing) {
  std::string path = MakeTempFolder("reg") + "/HKEY_CLASSES_ROOT.reg";
  std::vector<std::thread> writers;
  constexpr int kWriters = 8;
  for (int i = 0; i < kWriters; ++i)
    writers.emplace_back([&path, i] {
      std::string error;
      EXPECT_TRUE(registry::UpdateRegistryFile(
          path, "HKEY_CLASSES_ROOT", [i](RegistryHive& hive) { hive.SetDefault("Key" + std::to_string(i), "v"); },
          &error))
          << error;
    });
  // The threads hold a reference to path, and the count below is final only when the last one is
  // done.
  for (auto& writer : writers) writer.join();
  RegistryHive hive("HKEY_CLASSES_ROOT");
  std::string error;
  ASSERT_TRUE(registry::ReadRegistryFile(path, &hive, &error)) << error;
  EXPECT_EQ(hive.Keys().size(), size_t(kWriters));
}

namespace {

// The hive of the file at path after one update that adds a key of its own.
RegistryHive AddAKeyAndReadBack(const std::string& path) {
  std::string error;
  // The checks here are EXPECT and not ASSERT because an ASSERT returns without a value, which a
  // function with a result does not allow.
  EXPECT_TRUE(registry::UpdateRegistryFile(
      path, "HKEY_CLASSES_ROOT", [](RegistryHive& hive) { hive.SetDefault("New", "x"); }, &error))
      << error;
  RegistryHive hive("HKEY_CLASSES_ROOT");
  EXPECT_TRUE(registry::ReadRegistryFile(path, &hive, &error)) << error;
  EXPECT_EQ(hive.GetString("New", ""), "x");
  return hive;
}

// Naming the byte order in UTF-16LE keeps the converter from adding a byte order mark, so callers
// put \xFF\xFE in front where they need it. The length has to come from g_convert, since ASCII
// letters in UTF-16 contain zero bytes that would end a C string early. The input must be valid
// UTF-8, or there is no result to copy.
std::string Utf16(const std::string& utf8) {
  gsize length = 0;
  gchar* converted = g_convert(utf8.data(), utf8.size(), "UTF-16LE", "UTF-8", nullptr, &length, nullptr);
  std::string bytes(converted, length);
  g_free(converted);
  return bytes;
}

}  // namespace

TEST(RegistryFile, IsWrittenAsUtf16WithAByteOrderMarkAndReadBack) {
  std::string path = MakeTempFolder("reg") + "/HKEY_CLASSES_ROOT.reg";
  // Letters outside ASCII show that the path is truly converted; plain ones would also survive if
  // each byte were merely widened with a zero.
  const std::string program = "/opt/Ünïcødé/quorvane";
  std::string error;
  ASSERT_TRUE(registry::UpdateRegistryFile(
      path, "HKEY_CLASSES_ROOT", [&](RegistryHive& hive) { hive.SetDefault("K\\LocalServer32", program); }, &error))
      << error;
  std::string bytes = ReadTextFile(path);
  // A match at 0 means that the file begins with these bytes: the mark, the header with CRLF line
  // ends, and the parent key K, which the change named only as part of a longer path.
  EXPECT_EQ(bytes.rfind("\xFF\xFE" + Utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\K]"), 0),
            0u);
  EXPECT_NE(bytes.find(Utf16("@=\"" + program + "\"\r\n")), std::string::npos);
  RegistryHive hive("HKEY_CLASSES_ROOT");
  ASSERT_TRUE(registry::ReadRegistryFile(path, &hive, &error)) << error;
  EXPECT_EQ(hive.GetString("K\\LocalServer32", ""), program);
}

TEST(RegistryFile, AnOlderUtf8FileIsReadAndMigratedOnTheNextWrite) {
  std::string path = MakeTempFolder("reg") + "/HKEY_CLASSES_ROOT.reg";
  WriteTextFile(path, std::string(kHeader) + "[HKEY_CLASSES_ROOT\\Old]\n@=\"caf\xC3\xA9\"\n\n");
  RegistryHive hive = AddAKeyAndReadBack(path);
  // The old file had no mark and was read as UTF-8. After one update it begins with the UTF-16LE
  // mark, and the accented letter must come through both conversions.
  EXPECT_EQ(ReadTextFile(path).rfind("\xFF\xFE", 0), 0u);
  EXPECT_EQ(hive.GetString("Old", ""), "caf\xC3\xA9");
}

// A backslash at the end of a line continues the value on the next one, whose indent is dropped.
// The pieces 01,02, and 03 therefore become hex:01,02,03 on a single line.
TEST(RegistryFile, AcceptsAnExportWithWrappedValues) {
  // As a registry tool exports: UTF-16LE with a byte order mark, CRLF, long hex values wrapped.
  std::string exported =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CLASSES_ROOT\\K]\r\n"
      "@=\"v\"\r\n"
      "\"Path\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,\\\r\n"
      "  00,25,00,00,00\r\n"
      "\"Bin\"=hex:01,02,\\\r\n"
      "  03\r\n"
      "\r\n";
  std::string path = MakeTempFolder("reg") + "/HKEY_CLASSES_ROOT.reg";
  WriteTextFile(path, "\xFF\xFE" + Utf16(exported));
  RegistryHive hive = AddAKeyAndReadBack(path);
  EXPECT_EQ(hive.GetString("K", ""), "v");
  // Find gives the key itself, whose values hold the data as written, type prefix included;
  // GetString would give nothing for these types.
  const registry::RegistryKey* key = hive.Find("K");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->values.at("Path"),
            "hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,00,00,00");
  EXPECT_EQ(key->values.at("Bin"), "hex:01,02,03");
}

TEST(RegistryFile, SomeoneElsesUnreadableLinesAreKeptAndOursStopTheUpdate) {
  std::string path = MakeTempFolder("reg") + "/HKEY_CLASSES_ROOT.reg";
  std::string text = std::string(kHeader) +
                     "[HKEY_CLASSES_ROOT\\Theirs]\n\"N\"=\"open\n\n"
                     "[HKEY_CLASSES_ROOT\\Ours]\n@=\"v\"\nnot a value\n\n"
                     "[HKEY_CURRENT_USER\\Elsewhere]\n\"A\"=\"b\"\n";
  WriteTextFile(path, text);
  // A change elsewhere goes through and keeps every line it could not read.
  RegistryHive hive = AddAKeyAndReadBack(path);
  std::string written, error;
  // The search runs on serialized text because the file on disk is now UTF-16, where these UTF-8
  // pieces would not be found.
  ASSERT_TRUE(hive.Serialize(&written, &error));
  for (const char* kept : {"\"N\"=\"open\n", "not a value\n", "[HKEY_CURRENT_USER\\Elsewhere]\n\"A\"=\"b\"\n"})
    EXPECT_NE(written.find(kept), std::string::npos) << kept << " in " << written;
  // A change to a key holding such a line fails, names the line, and writes nothing.
  std::string before = ReadTextFile(path);
  // Deleting counts as changing: removing Ours would silently take the unread line with it, so it
  // is refused just like setting a value.
  for (auto change : std::vector<std::function<void(RegistryHive&)>>{
           [](RegistryHive& h) { h.SetString("Ours", "Name", "x"); },
           [](RegistryHive& h) { h.DeleteTree("Ours"); },
       }) {
    EXPECT_FALSE(registry::UpdateRegistryFile(path, "HKEY_CLASSES_ROOT", change, &error));
    // The number refers to the file as the first update rewrote it, not to the text above, though
    // the line is the eighth in both.
    EXPECT_NE(error.find(": line 8: neither a key nor a value"), std::string::npos) << error;
    EXPECT_EQ(ReadTextFile(path), before);
  }
}

TEST(RegistryFile, ALinkedFileIsWrittenAtItsTargetAndLeftoversAreRemoved) {
  std::string folder = MakeTempFolder("reg");
  std::string target = folder + "/dotfiles/classes.reg", path = folder + "/registry/HKEY_CLASSES_ROOT.reg";
  g_mkdir_with_parents((folder + "/dotfiles").c_str(), 0700);
  g_mkdir_with_parents((folder + "/registry").c_str(), 0700);
  // The link is relative, so it has to be resolved from the registry folder that holds it and not
  // from the working directory. Its target does not exist yet, and the update has to create it.
  ASSERT_EQ(symlink("../dotfiles/classes.reg", path.c_str()), 0);
  // What an update killed half-way leaves beside the file it writes; and a file that is not one.
  WriteTextFile(target + ".a1B2c3", "partial");
  // The leftover's suffix has six characters, like the names mkstemp makes, while notes has five.
  // The cleanup must tell them apart, or it would delete a user's own file.
  WriteTextFile(target + ".notes", "mine");
  std::string error;
  ASSERT_TRUE(registry::UpdateRegistryFile(
      path, "HKEY_CLASSES_ROOT", [](RegistryHive& hive) { hive.SetDefault("K", "v"); }, &error))
      << error;
  // Renaming a finished file over path itself would replace the link with a plain file and leave
  // the target out of date.
  EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK));
  RegistryHive hive("HKEY_CLASSES_ROOT");
  ASSERT_TRUE(registry::ReadRegistryFile(target, &hive, &error)) << error;
  EXPECT_EQ(hive.GetString("K", ""), "v");
  EXPECT_FALSE(g_file_test((target + ".a1B2c3").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_TRUE(g_file_test((target + ".notes").c_str(), G_FILE_TEST_EXISTS));
}
