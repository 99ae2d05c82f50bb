#include "file_url.h"

std::string FileUrlFromPath(const std::string& path) {
  std::string url = "file://";
  for (char c : path) {
    switch (c) {
      case '%': url += "%25"; break;
      case '#': url += "%23"; break;
      case '?': url += "%3F"; break;
      default: url += c;
    }
  }
  return url;
}
