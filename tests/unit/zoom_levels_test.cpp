// The page zoom's steps: where Ctrl+plus and Ctrl+minus take the page from each level.
#include "zoom_levels.h"

#include <gtest/gtest.h>

namespace {

// A level between two steps goes to the neighbour on the side asked for (1.05 gives 1.1 or 1.0),
// and one outside the range goes to the nearest end whichever way is asked, so 5.0 gives 3.0 even
// for larger. 1.3300000429153442 is 1.33 held as a float: smaller must give 1.2, not 1.33.
TEST(ZoomLevels, Table) {
  struct {
    double current;
    bool larger;
    double expected;
  } cases[] = {
      {1.0, true, 1.1},
      {1.0, false, 0.9},
      {1.1, false, 1.0},
      {0.9, true, 1.0},
      {3.0, true, 3.0},
      {0.3, false, 0.3},
      {2.4, true, 3.0},
      {0.5, false, 0.3},
      {1.05, true, 1.1},
      {1.05, false, 1.0},
      {5.0, false, 3.0},
      {0.1, true, 0.3},
      {5.0, true, 3.0},
      {0.1, false, 0.3},
      {1.3300000429153442, true, 1.5},
      {1.3300000429153442, false, 1.2},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(NextZoomLevel(c.current, c.larger), c.expected) << c.current << (c.larger ? " +" : " -");
}

TEST(ZoomLevels, InAndOutComeBackToTheDefault) {
  double level = kDefaultZoomLevel;
  // This stays reversible only while no step in is stopped at the largest level, since a stopped
  // step would still be matched by a real step out.
  for (int i = 0; i < 3; ++i) level = NextZoomLevel(level, true);
  for (int i = 0; i < 3; ++i) level = NextZoomLevel(level, false);
  EXPECT_DOUBLE_EQ(level, kDefaultZoomLevel);
}

}  // namespace
