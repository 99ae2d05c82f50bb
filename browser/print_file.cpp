#include "print_file.h"

#include <algorithm>

#include "download_name.h"

namespace {

constexpr const char* kExtension = ".pdf";
constexpr const char* kUntitled = "page";

}  // namespace

std::string DefaultPrintFile(const std::string& documentsFolder, const std::string& homeFolder,
                             const std::string& title) {
  // A title's slashes separate words ("News / Sport"), not folders: the whole title names the file.
  std::string words = title;
  std::replace(words.begin(), words.end(), '/', '-');
  std::replace(words.begin(), words.end(), '\\', '-');
  std::string name = SanitiseDownloadName(words, kMaxFileNameBytes - std::string(kExtension).size(), kUntitled);
  const std::string& folder = documentsFolder.empty() ? homeFolder : documentsFolder;
  return folder + "/" + name + kExtension;
}
