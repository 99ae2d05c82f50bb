// The names downloads take: a suggested name made safe, the numbered names that keep an existing
// file, the attachment header; and the rename into the folder that never replaces a file.
#include "download_name.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "download_folder.h"
#include "test_home.h"

namespace {

struct NameCase {
  const char* name;
  std::string suggested;
  std::string expected;
};

// Only the part after the last slash or backslash is kept; then control characters and the dots
// and blanks in front go. When nothing is left, as with "files/", the name is "download". A name
// that is too long is cut before its extension: 251 bytes and ".txt" make 255.
TEST(DownloadName, SanitisedTable) {
  const std::string a300(300, 'a');
  // 150 letters of two bytes are 300 bytes. With ".txt" 251 bytes would remain, which would split
  // the 126th letter, so the cut falls back to 250.
  const std::string e300 = [] {
    std::string text;
    for (int i = 0; i < 150; ++i) text += "\u00e9";  // two bytes each
    return text;
  }();
  const NameCase cases[] = {
      {"a plain name stays", "report-2024.txt", "report-2024.txt"},
      {"a path climbing out keeps its last part, unhidden", "../../.bashrc", "bashrc"},
      {"an absolute path", "/etc/passwd", "passwd"},
      {"a Windows path", "C:\\Users\\x\\evil.exe", "evil.exe"},
      {"a leading dot", ".hidden", "hidden"},
      {"leading dots and blanks", " . ..profile", "profile"},
      {"trailing blanks", "name.txt  ", "name.txt"},
      {"control characters go",
       "a\tb\nc\x01"
       "d\x7f.txt",
       "abcd.txt"},
      {"a C1 control character goes", "a\u0085b.txt", "ab.txt"},
      {"invalid UTF-8 is replaced", "caf\xe9.txt", "caf\ufffd.txt"},
      {"UTF-8 stays", "r\u00e9sum\u00e9 \u6587\u4ef6.pdf", "r\u00e9sum\u00e9 \u6587\u4ef6.pdf"},
      {"empty", "", "download"},
      {"a dot alone", ".", "download"},
      {"two dots", "..", "download"},
      {"a folder", "files/", "download"},
      {"only controls", "\x01\x02", "download"},
      {"300 characters keep the extension", a300 + ".txt", std::string(251, 'a') + ".txt"},
      {"300 characters without extension", a300, std::string(255, 'a')},
      {"a long tail after a dot is no extension", "x." + a300, "x." + std::string(253, 'a')},
      {"cut on a character boundary", e300 + ".txt", e300.substr(0, 250) + ".txt"},
  };
  for (const NameCase& c : cases) {
    std::string name = SanitiseDownloadName(c.suggested);
    EXPECT_EQ(name, c.expected) << c.name;
    // These two rules hold for every case, whatever its expected text: the name fits the limit in
    // bytes, and it is valid UTF-8 even when the suggestion was not.
    EXPECT_LE(name.size(), kMaxFileNameBytes) << c.name;
    EXPECT_TRUE(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) << c.name;
  }
}

// Number 0 leaves the name as it is. Any other goes before the last extension only, so
// "archive.tar.gz" becomes "archive.tar (2).gz". The stem gives way when the result would be too
// long: " (1)" needs 4 bytes, so 251 letters shrink to 247, and 247 + 4 + 4 is 255 again.
TEST(DownloadName, NumberedTable) {
  struct Case {
    std::string name;
    int number;
    std::string expected;
  };
  const Case cases[] = {
      {"report.txt", 0, "report.txt"},
      {"report.txt", 1, "report (1).txt"},
      {"report.txt", 12, "report (12).txt"},
      {"archive.tar.gz", 2, "archive.tar (2).gz"},
      {"README", 1, "README (1)"},
      {std::string(251, 'a') + ".txt", 1, std::string(247, 'a') + " (1).txt"},
      {std::string(255, 'a'), 3, std::string(251, 'a') + " (3)"},
  };
  for (const Case& c : cases) {
    std::string numbered = NumberedName(c.name, c.number);
    EXPECT_EQ(numbered, c.expected) << c.name << " " << c.number;
    EXPECT_LE(numbered.size(), kMaxFileNameBytes);
  }
}

// Only the word before the first semicolon decides, without regard to case or to blanks around it.
// It must match as a whole, so "attachments" does not count, nor does the word inside a file name.
TEST(DownloadName, AttachmentTable) {
  const std::pair<std::string, bool> cases[] = {
      {"attachment", true},
      {"attachment; filename=\"a.txt\"", true},
      {"  Attachment ;filename=a.txt", true},
      {"ATTACHMENT", true},
      {"inline", false},
      {"inline; filename=\"attachment.txt\"", false},
      {"", false},
      {"attachments", false},
  };
  for (const auto& [header, expected] : cases) EXPECT_EQ(IsAttachment(header), expected) << header;
}

// The folder's names, in order, with their contents.
std::map<std::string, std::string> Content(const std::string& folder) {
  std::map<std::string, std::string> content;
  // GLib leaves out "." and ".." but lists other names with a leading dot, so a partial file left
  // behind would show up in the comparisons below. A folder that cannot be opened gives an empty
  // map.
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  while (const char* name = dir ? g_dir_read_name(dir) : nullptr) content[name] = ReadTextFile(folder + "/" + name);
  if (dir) g_dir_close(dir);
  return content;
}

// "a.txt" and "a (1).txt" are taken, so the file lands on "a (2).txt"; the search ends at that gap
// and never reaches the existing "a (3).txt".
TEST(DownloadFolder, MoveIntoPlaceTakesTheFirstFreeNameAndReplacesNothing) {
  std::string folder = MakeTempFolder("move");
  WriteTextFile(folder + "/a.txt", "first");
  WriteTextFile(folder + "/a (1).txt", "second");
  WriteTextFile(folder + "/a (3).txt", "fourth");
  std::string partial = NewPartialPath(folder);
  // The partial file is hidden and lies in the target folder itself, so the final rename stays
  // within one file system.
  EXPECT_EQ(partial.rfind(folder + "/.", 0), 0u) << partial;
  WriteTextFile(partial, "new");
  platform::Result<std::string> moved = MoveIntoPlace(partial, folder, "a.txt");
  ASSERT_TRUE(moved) << moved.error().message;
  EXPECT_EQ(*moved, folder + "/a (2).txt");
  // Comparing the whole folder also shows that the partial name is gone and that the three older
  // files kept their contents.
  EXPECT_EQ(Content(folder),
            (std::map<std::string, std::string>{
                {"a.txt", "first"}, {"a (1).txt", "second"}, {"a (2).txt", "new"}, {"a (3).txt", "fourth"}}));
}

// The source does not exist, so the move has to fail, and it must not leave an empty "a.txt"
// behind in the folder.
TEST(DownloadFolder, AFailedMoveKeepsThePartialFile) {
  std::string folder = MakeTempFolder("move");
  platform::Result<std::string> moved = MoveIntoPlace(folder + "/missing.part", folder, "a.txt");
  ASSERT_FALSE(moved);
  EXPECT_FALSE(moved.error().message.empty());
  EXPECT_TRUE(Content(folder).empty());
}

}  // namespace
