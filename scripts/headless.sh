#!/usr/bin/env bash
# Runs a command under a private virtual X display and a private session bus, with what the web
# engine needs there. Usage: scripts/headless.sh COMMAND [ARG...]
set -euo pipefail

# The engine's DMA-BUF renderer needs a GPU that a virtual display does not have.
export WEBKIT_DISABLE_DMABUF_RENDERER=1
export NO_AT_BRIDGE="${NO_AT_BRIDGE:-0}"
unset WAYLAND_DISPLAY

fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
read -r display_number <"$fifo"
rm -f "$fifo"
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
export DISPLAY=":$display_number"

dbus-run-session -- "$@"
