// The messages between the program and its web process extension (webprocess/page_frames.cpp).
#pragma once

// Program to extension, a boolean: hold the page's own navigations back (the initialisation data
// carries the same boolean for a web process that starts later).
inline constexpr const char* kHoldPageNavigations = "hold-page-navigations";
// Extension to program, a string: the page's own navigation to this address was held back.
inline constexpr const char* kPageNavigationHeld = "page-navigation-held";
// Extension to program, no parameters: this page's navigations are told apart from its frames'.
inline constexpr const char* kFramesKnown = "frames-known";
// Where a held navigation's request is sent instead: an address no process can load, so that the
// load fails before anything commits and the page on screen stays. The program shows nothing for
// its failure.
inline constexpr const char* kHeldAddress = "quorvane-held:";
