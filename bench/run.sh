#!/usr/bin/env bash
# Builds what the benchmark needs and runs it under a private display and session bus.
# BENCH_ROUNDS (default 21, at least 7) sets the rounds of starts, BENCH_MEMORY_ROUNDS (default 7)
# those that also read the memory; BENCH_CALLGRIND=0 skips the instruction count.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cmake --build build --target bench_tools -j "$(nproc)"
# The system interpreter: it has the accessibility bindings the latency figure uses.
scripts/headless.sh /usr/bin/python3 bench/bench.py
