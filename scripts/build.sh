#!/usr/bin/env bash
# Configures and builds into build/ (the program lands at build/quorvane). With "browser", only the
# program, without the tests and the benchmark's tools.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = browser ]; then
  # A tree configured for the tests keeps them; a new one leaves them out.
  testing=$(sed -n 's/^BUILD_TESTING:BOOL=//p' build/CMakeCache.txt 2>/dev/null || true)
  cmake -S . -B build -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" -DBUILD_TESTING="${testing:-OFF}" >/dev/null
  cmake --build build -j "$(nproc)" --target quorvane
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" -DBUILD_TESTING=ON >/dev/null
  cmake --build build -j "$(nproc)"
fi
