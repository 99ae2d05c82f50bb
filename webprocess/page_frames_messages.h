// The messages between the program and its web process extension (webprocess/page_frames.cpp).
#pragma once

// Program to extension, a boolean: hold the page's own navigations back (the initialisation data
// carries the same boolean for a web process that starts later).
inline constexpr const char* kHoldPageNavigations = "hold-page-navigations";
// Extension to program, a string: the page's own navigation to this address was held back.
inline constexpr const char* kPageNavigationHeld = "page-navigation-held";
// Extension to program, no parameters: this page's navigations are told apart from its frames'.
inline constexpr const char* kFramesKnown = "frames-known";
