// The file that printing to a file suggests: the folder it goes to and the name a page's title
// gives it.
#include "print_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row runs with /home/u as the home folder, which takes effect only where the documents
// folder is empty. A slash in the title turns into a dash and leading dots go, so ../../etc/passwd
// becomes -..-etc-passwd and cannot leave the folder. Titles that are empty or only blanks fall
// back to the name page.
TEST(PrintFile, DefaultTable) {
  // The last row cuts these 300 characters to 251, because 251 and the 4 of .pdf make 255, the
  // usual Linux limit for one file name.
  const std::string long300(300, 't');
  struct Case {
    const char* name;
    std::string documents;
    std::string title;
    std::string expected;
  } cases[] = {
      {"the documents folder and the title", "/home/u/Documents", "Annual Report",
       "/home/u/Documents/Annual Report.pdf"},
      {"no documents folder: the home", "", "Annual Report", "/home/u/Annual Report.pdf"},
      {"a title's slashes are words, not folders", "/home/u/Documents", "News / Sport",
       "/home/u/Documents/News - Sport.pdf"},
      {"a title climbing out stays in the folder", "/home/u/Documents", "../../etc/passwd",
       "/home/u/Documents/-..-etc-passwd.pdf"},
      {"a hidden name is unhidden", "/home/u/Documents", ".profile", "/home/u/Documents/profile.pdf"},
      {"control characters go", "/home/u/Documents", "Line\none\ttwo", "/home/u/Documents/Lineonetwo.pdf"},
      {"UTF-8 stays", "/home/u/Documents", "R\u00e9sum\u00e9 \u6587\u4ef6",
       "/home/u/Documents/R\u00e9sum\u00e9 \u6587\u4ef6.pdf"},
      {"no title", "/home/u/Documents", "", "/home/u/Documents/page.pdf"},
      {"a title of blanks", "/home/u/Documents", "   ", "/home/u/Documents/page.pdf"},
      {"a long title leaves room for the extension", "/home/u/Documents", long300,
       "/home/u/Documents/" + std::string(251, 't') + ".pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultPrintFile(c.documents, "/home/u", c.title), c.expected) << c.name;
}

}  // namespace
