// Colours as the program's controls keep them: red in the low byte, then green, then blue.
#pragma once

#include <cstdint>

using COLORREF = std::uint32_t;

// Stands for the theme's own colour where a control answers with no colour of its own.
inline constexpr COLORREF kClrDefault = 0xFF000000;

constexpr COLORREF RGB(unsigned red, unsigned green, unsigned blue) {
  return (red & 0xff) | (green & 0xff) << 8 | (blue & 0xff) << 16;
}
constexpr unsigned GetRValue(COLORREF color) { return color & 0xff; }
constexpr unsigned GetGValue(COLORREF color) { return color >> 8 & 0xff; }
constexpr unsigned GetBValue(COLORREF color) { return color >> 16 & 0xff; }
