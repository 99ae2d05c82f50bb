#!/usr/bin/env bash
# Installs what is missing, builds, and starts the browser, optionally on a URL.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh browser
scripts/build.sh browser
exec build/quorvane "$@"
