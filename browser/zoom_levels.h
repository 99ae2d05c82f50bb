// The page zoom's steps: Ctrl+plus and Ctrl+minus move between a fixed set of levels, so that
// zooming in and out again comes back to the same size and the text stays readable at both ends.
#pragma once

// The level the page returns to (Ctrl+0): its own size.
constexpr double kDefaultZoomLevel = 1.0;

// The next level above (larger) or below current; at the end of the range, the end itself. A level
// between two steps (set by other means) goes to the neighbouring step in that direction.
double NextZoomLevel(double current, bool larger);
