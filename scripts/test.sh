#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless (a private virtual display and
# session bus). Extra arguments go to ctest, e.g. scripts/test.sh -R Profile
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
scripts/headless.sh ctest --test-dir build --output-on-failure --timeout 600 "$@"
