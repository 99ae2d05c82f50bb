// The arithmetic of the download progress indicator, with no widget in sight: where the bar sits
// in its status pane, and how its 32-bit range and position move.
#pragma once

#include <cstdint>

// A rectangle by its four edges, in the status bar's coordinates.
struct BarRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const BarRect&) const = default;
};

// The bar's place in a pane: right of the message and four blanks when there is a message, taking
// sizePercent of the width that is left (more than 100 reaches past the pane's right edge, 0 or
// less leaves no width), and the middle eight tenths of the pane's height.
BarRect LayoutProgressBar(const BarRect& pane, bool hasMessage, int32_t messageWidth, int32_t blankWidth,
                          int32_t sizePercent);

// A progress control's range and position. The position always lies within the range when the
// range is in order; a range whose upper bound is not above its lower bound pins it to the lower.
struct ProgressRange {
  int32_t lower = 0, upper = 100, position = 0;

  // Returns the previous position.
  int32_t SetPos(int32_t newPosition);
  // The share of the range reached, from 0 to 1.
  double Fraction() const;
};
