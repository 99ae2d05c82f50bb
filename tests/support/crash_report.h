// A test program that crashes prints where, before it ends as it would have: a crash seen once in
// a long run is otherwise lost with the process.
#pragma once

// Prints the stack of the crashing thread on stderr for the fatal signals (segmentation fault,
// bus error, abort, illegal instruction, arithmetic error), then ends by the same signal.
void ReportCrashes();
