#include "zoom_levels.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr double kLevels[] = {0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.2, 1.33, 1.5, 1.7, 2.0, 2.4, 3.0};
// Levels closer than this are the same step; the engine hands a level back as a float.
constexpr double kSameLevel = 0.005;

}  // namespace

double NextZoomLevel(double current, bool larger) {
  if (larger) {
    auto next = std::find_if(std::begin(kLevels), std::end(kLevels),
                             [current](double level) { return level > current + kSameLevel; });
    return next == std::end(kLevels) ? kLevels[std::size(kLevels) - 1] : *next;
  }
  auto next = std::find_if(std::rbegin(kLevels), std::rend(kLevels),
                           [current](double level) { return level < current - kSameLevel; });
  return next == std::rend(kLevels) ? kLevels[0] : *next;
}
