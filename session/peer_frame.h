// The messages instances exchange on their connections: a kind and a payload, each preceded by
// its length, so that a message may be cut anywhere by the stream and still be read whole.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace session {

// The largest kind or payload a peer may send; a longer one ends the connection.
constexpr size_t kMaxFramePart = 16 * 1024 * 1024;

std::string EncodeFrame(const std::string& kind, const std::string& payload);

// Reads frames from the bytes of a stream as they come.
class FrameReader {
 public:
  // Takes more bytes; the messages they complete, in order. After a length beyond the limit the
  // reader is broken and returns nothing more.
  std::vector<std::pair<std::string, std::string>> Feed(const char* data, size_t size);
  bool Broken() const { return m_broken; }

 private:
  std::string m_buffer;
  bool m_broken = false;
};

}  // namespace session
