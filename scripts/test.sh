#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless (a private virtual display and
# session bus), then the unit tests built with the sanitizers (scripts/sanitize.sh). Extra
# arguments go to ctest alone, e.g. scripts/test.sh -R Profile
# A test that fails is run once more: the real engine in the GUI tests has crashed, rarely, at
# the end of a test that passes on its own. Both runs' output stays in the log, with the stack of
# a crash, and a test that fails twice fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
scripts/headless.sh ctest --test-dir build --output-on-failure --timeout 600 --repeat until-pass:2 "$@"
if [ $# -eq 0 ]; then scripts/sanitize.sh; fi
