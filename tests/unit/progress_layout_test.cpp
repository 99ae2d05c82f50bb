// The progress indicator's arithmetic: its place in the pane, and its range and position.
#include "progress_layout.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The two ends of the 32-bit range drive the overflow rows: a sum or difference taken in 32 bits
// would wrap there.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// The rectangles hold edges, not sizes: left, top, right, bottom. An expected right edge equal to
// the left one means a bar with no width.
struct LayoutCase {
  const char* name;
  BarRect pane;
  bool hasMessage;
  int32_t messageWidth, blankWidth, size;
  BarRect expected;
};

// With a message, the bar starts after it and four blanks: 2 + 70 + 4 * 3 = 84. Half of the
// remaining 518 is 259, so the right edge is 343. The right edge never falls left of the start. In
// the pane 7 wide, the part taken off is 7 * (50 - 100) / 100 = -3.5, cut to -3, which gives 4;
// rounding down would give 3.
TEST(ProgressLayout, Table) {
  const BarRect pane{2, 2, 602, 20};
  const LayoutCase cases[] = {
      {"full width after the message", pane, true, 70, 3, 100, {84, 3, 602, 19}},
      {"half of what is left, truncated", pane, true, 70, 3, 50, {84, 3, 343, 19}},
      {"size 0 leaves no width", pane, true, 70, 3, 0, {84, 3, 84, 19}},
      {"negative size leaves no width", pane, true, 70, 3, -20, {84, 3, 84, 19}},
      {"above 100 reaches past the pane", pane, true, 70, 3, 150, {84, 3, 861, 19}},
      {"empty message starts at the pane's edge", pane, false, 0, 3, 100, {2, 3, 602, 19}},
      {"empty message, a third", pane, false, 0, 3, 33, {2, 3, 200, 19}},
      {"message and blanks filling the pane exactly", pane, true, 588, 3, 100, {602, 3, 602, 19}},
      {"message wider than the pane, size 0", pane, true, 700, 3, 0, {714, 3, 714, 19}},
      {"message wider than the pane, size 100", pane, true, 700, 3, 100, {714, 3, 714, 19}},
      {"truncation toward zero, not down", {0, 0, 7, 9}, false, 0, 1, 50, {0, 0, 4, 9}},
      {"height below ten keeps the whole height", {0, 5, 100, 14}, false, 0, 1, 100, {0, 5, 100, 14}},
      {"empty pane", {0, 0, 0, 0}, true, 40, 3, 50, {52, 0, 52, 0}},
      {"extreme size does not overflow", pane, false, 0, 3, kMin, {2, 3, 2, 19}},
      {"extreme size held at the largest edge", pane, false, 0, 3, kMax, {2, 3, kMax, 19}},
  };
  for (const LayoutCase& c : cases) {
    BarRect bar = LayoutProgressBar(c.pane, c.hasMessage, c.messageWidth, c.blankWidth, c.size);
    EXPECT_EQ(bar, c.expected) << c.name << ": got " << bar.left << "," << bar.top << "," << bar.right << ","
                               << bar.bottom;
  }
}

struct RangeCase {
  const char* name;
  ProgressRange start;
  int32_t argument;
  int32_t previous, position;
};

// SetPos returns the position from before the call and stores the new one held within the range.
// When the maximum lies below the minimum, as with 0 and -10, the position stays at the minimum.
TEST(ProgressRange, Table) {
  const RangeCase cases[] = {
      {"set within the range", {0, 100, 10}, 42, 10, 42},
      {"set above the range is held at the top", {0, 100, 10}, 250, 10, 100},
      {"negative position is held at the bottom", {0, 100, 10}, -5, 10, 0},
      {"maximum 0 pins the position", {0, 0, 0}, 30, 0, 0},
      {"negative maximum pins the position", {0, -10, 0}, -5, 0, 0},
      {"full 32-bit range", {kMin, kMax, 0}, kMin, 0, kMin},
  };
  for (const RangeCase& c : cases) {
    ProgressRange range = c.start;
    EXPECT_EQ(range.SetPos(c.argument), c.previous) << c.name;
    EXPECT_EQ(range.position, c.position) << c.name;
  }
}

// The span from kMin to kMax does not fit in 32 bits, and an empty range must give 0 instead of
// dividing by zero. The extra parentheses keep the macro from splitting its arguments at the
// commas inside the braces.
TEST(ProgressRange, FractionOfTheRange) {
  EXPECT_DOUBLE_EQ((ProgressRange{0, 100, 25}.Fraction()), 0.25);
  EXPECT_DOUBLE_EQ((ProgressRange{-100, 100, 0}.Fraction()), 0.5);
  EXPECT_DOUBLE_EQ((ProgressRange{kMin, kMax, kMax}.Fraction()), 1.0);
  EXPECT_DOUBLE_EQ((ProgressRange{0, 0, 0}.Fraction()), 0.0);
}

}  // namespace
