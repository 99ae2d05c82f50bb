#include "progress_layout.h"

#include <algorithm>
#include <limits>

namespace {

// Widths and sizes are 32-bit; the products are taken in 64 bits so that no input overflows, and
// a result beyond 32 bits is held at the nearest value that fits.
int32_t Narrow(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

BarRect LayoutProgressBar(const BarRect& pane, bool hasMessage, int32_t messageWidth, int32_t blankWidth,
                          int32_t sizePercent) {
  BarRect bar = pane;
  if (hasMessage) bar.left = Narrow(int64_t{bar.left} + messageWidth + 4 * int64_t{blankWidth});
  // Multiplying first and dividing last keeps the precision; C++ division truncates toward zero.
  int64_t cut = (int64_t{bar.right} - bar.left) * (100 - int64_t{sizePercent}) / 100;
  bar.right = Narrow(bar.right - cut);
  if (bar.right < bar.left) bar.right = bar.left;
  int32_t inset = Narrow((int64_t{pane.bottom} - pane.top) / 10);
  bar.top = Narrow(int64_t{pane.top} + inset);
  bar.bottom = Narrow(int64_t{pane.bottom} - inset);
  return bar;
}

int32_t ProgressRange::SetPos(int32_t newPosition) {
  int32_t previous = position;
  position = upper > lower ? std::clamp(newPosition, lower, upper) : lower;
  return previous;
}

double ProgressRange::Fraction() const {
  if (upper <= lower) return 0.0;
  return static_cast<double>(int64_t{position} - lower) / static_cast<double>(int64_t{upper} - lower);
}
