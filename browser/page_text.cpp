#include "page_text.h"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace page_text {

namespace {

bool IsSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
bool IsLeadSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsTrailSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The code point, a lone surrogate included, in WTF-8.
void AppendWtf8(std::string& out, std::uint32_t point) {
  if (point < 0x80) {
    out += char(point);
  } else if (point < 0x800) {
    out += char(0xC0 | point >> 6);
    out += char(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += char(0xE0 | point >> 12);
    out += char(0x80 | (point >> 6 & 0x3F));
    out += char(0x80 | (point & 0x3F));
  } else {
    out += char(0xF0 | point >> 18);
    out += char(0x80 | (point >> 12 & 0x3F));
    out += char(0x80 | (point >> 6 & 0x3F));
    out += char(0x80 | (point & 0x3F));
  }
}

void AppendEscape(std::string& out, std::uint32_t unit) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(unit));
  out += escape;
}

// The four hexadecimal digits of a \u escape at text[at]; nullopt when they are not there.
std::optional<std::uint32_t> HexUnit(std::string_view text, size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  std::uint32_t unit = 0;
  for (size_t i = at; i < at + 4; ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return std::nullopt;
    unit = unit << 4 | std::uint32_t(digit);
  }
  return unit;
}

// The code point of the WTF-8 sequence at text[at] and its length; a length of 0 when the bytes
// there are not one.
std::pair<std::uint32_t, size_t> DecodeWtf8(std::string_view text, size_t at) {
  auto lead = static_cast<unsigned char>(text[at]);
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || at + length > text.size()) return {0, 0};
  std::uint32_t point = lead & (0xFF >> (length + 1));
  for (size_t i = at + 1; i < at + length; ++i) {
    auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return {0, 0};
    point = point << 6 | (next & 0x3F);
  }
  bool shortest = length == 2 || (length == 3 && point >= 0x800) || (length == 4 && point >= 0x10000);
  if (!shortest || point > 0x10FFFF) return {0, 0};
  return {point, length};
}

}  // namespace

std::optional<std::string> FromJson(std::string_view json) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return std::nullopt;
  std::string_view body = json.substr(1, json.size() - 2);
  std::string text;
  for (size_t i = 0; i < body.size();) {
    auto c = static_cast<unsigned char>(body[i]);
    if (c == '"' || c < 0x20) return std::nullopt;
    if (c != '\\') {
      text += char(c);
      ++i;
      continue;
    }
    if (i + 1 >= body.size()) return std::nullopt;
    char escaped = body[i + 1];
    i += 2;
    switch (escaped) {
      case '"':
      case '\\':
      case '/': text += escaped; break;
      case 'b': text += '\b'; break;
      case 'f': text += '\f'; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case 'u': {
        std::optional<std::uint32_t> unit = HexUnit(body, i);
        if (!unit) return std::nullopt;
        i += 4;
        std::uint32_t point = *unit;
        // A pair spelt as two escapes is one character; only a surrogate without its pair stays one.
        if (IsLeadSurrogate(point) && body.substr(i, 2) == "\\u") {
          std::optional<std::uint32_t> trail = HexUnit(body, i + 2);
          if (trail && IsTrailSurrogate(*trail)) {
            point = 0x10000 + ((point - 0xD800) << 10) + (*trail - 0xDC00);
            i += 6;
          }
        }
        AppendWtf8(text, point);
        break;
      }
      default: return std::nullopt;
    }
  }
  return text;
}

std::string ToJson(std::string_view text) {
  std::string json = "\"";
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') {
        json += '\\';
        json += char(c);
      } else if (c < 0x20) {
        AppendEscape(json, c);
      } else {
        json += char(c);
      }
      ++i;
      continue;
    }
    auto [point, length] = DecodeWtf8(text, i);
    if (length == 0) {
      json += "\\ufffd";
      ++i;
      continue;
    }
    // A lone surrogate is not UTF-8; the line and paragraph separators are spelt out so that the
    // literal reads the same wherever script source holds it.
    if (IsSurrogate(point) || point == 0x2028 || point == 0x2029)
      AppendEscape(json, point);
    else
      json.append(text.substr(i, length));
    i += length;
  }
  return json + "\"";
}

}  // namespace page_text
