// What a page may hand to a new instance, and how far a chain of instances that start each other
// may go. Pure logic.
#pragma once

#include <string>

#include "launch_limit.h"

namespace launch {

// What becomes of an address that a page (not the user) asks a new instance for. A page may hand
// over what the engine would let it open at top level itself: a web address from any page, a local
// file from a local page. Anything else would become another instance's start address, which that
// instance loads as the user's own, so it is refused.
enum class HandOver {
  Launch,  // the new instance may start on it
  Drop,    // an empty page (about:blank, ""): nothing to show, so nothing is started
  Refuse,  // data:, javascript:, blob:, our own scheme, a local file from a web page, ...
};
// source is the address of the page that asks.
HandOver HandOverOf(const std::string& source, const std::string& url);

// Instances that pages start from pages, each with no user action in between, make a chain; its
// links are numbered in the environment of each new instance (read once at start-up). The first
// instance and every instance the user started are 0.
constexpr const char* kLaunchGenerationVariable = "QUORVANE_LAUNCH_GENERATION";
constexpr int kMaxLaunchGeneration = 3;

// Reads this process's number and removes it from the environment, so that nothing else inherits
// it. Call once, first thing; a missing or malformed value is 0.
int TakeStartupLaunchGeneration();

// The number a new instance gets from an instance numbered own: 0 for the user's launches, one
// more than own for a page's in a window where the user never acted, 1 for a page's after the
// user has acted. -1 when that would pass kMaxLaunchGeneration: the launch is refused.
int ChildGeneration(int own, Origin origin, bool userActed);

}  // namespace launch
