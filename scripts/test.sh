#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless (a private virtual display and
# session bus), then the unit tests built with the sanitizers (scripts/sanitize.sh). Extra
# arguments go to ctest alone, e.g. scripts/test.sh -R Profile
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
scripts/headless.sh ctest --test-dir build --output-on-failure --timeout 600 "$@"
if [ $# -eq 0 ]; then scripts/sanitize.sh; fi
