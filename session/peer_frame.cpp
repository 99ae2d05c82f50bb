/*
 * Packs a kind and a payload into one length-prefixed frame and takes such frames out of a byte
 * stream again. Feed gathers bytes in m_buffer, returns the complete messages and keeps the
 * unfinished rest for its next call.
 */
#include "peer_frame.h"

#include <cstdint>

namespace session {
namespace {

void AppendLength(std::string& out, size_t length) {
  // The highest byte goes first: 300 is written as 00 00 01 2c.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((length >> shift) & 0xff));
}

// The length at offset, or false when the buffer does not hold all four bytes yet.
bool ReadLength(const std::string& buffer, size_t offset, size_t* length) {
  if (buffer.size() < offset + 4) return false;
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(buffer[offset + i]);
  *length = value;
  return true;
}

}  // namespace

std::string EncodeFrame(const std::string& kind, const std::string& payload) {
  std::string frame;
  frame.reserve(8 + kind.size() + payload.size());
  AppendLength(frame, kind.size());
  frame += kind;
  AppendLength(frame, payload.size());
  frame += payload;
  return frame;
}

std::vector<std::pair<std::string, std::string>> FrameReader::Feed(const char* data, size_t size) {
  std::vector<std::pair<std::string, std::string>> messages;
  if (m_broken) return messages;
  m_buffer.append(data, size);
  size_t at = 0;
  for (;;) {
    size_t kindLength = 0, payloadLength = 0;
    if (!ReadLength(m_buffer, at, &kindLength)) break;
    // Checked before the part itself has arrived, so the buffer is not filled towards an oversized
    // length.
    if (kindLength > kMaxFramePart) {
      m_broken = true;
      break;
    }
    if (!ReadLength(m_buffer, at + 4 + kindLength, &payloadLength)) break;
    if (payloadLength > kMaxFramePart) {
      m_broken = true;
      break;
    }
    // A 3-byte kind and a 5-byte payload at offset 0 end at 16: two 4-byte lengths plus 8.
    size_t end = at + 8 + kindLength + payloadLength;
    if (m_buffer.size() < end) break;
    messages.emplace_back(m_buffer.substr(at + 4, kindLength), m_buffer.substr(at + 8 + kindLength, payloadLength));
    at = end;
  }
  // Messages completed earlier in this same call are dropped too.
  if (m_broken) {
    m_buffer.clear();
    return {};
  }
  m_buffer.erase(0, at);
  return messages;
}

}  // namespace session
