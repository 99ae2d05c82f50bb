#!/usr/bin/env bash
# Takes the screenshot that the AppStream metadata announces: the built program's main window on a
# local sample page, under a private virtual display, saved as data/screenshots/main-window.png.
# Usage: scripts/take-screenshot.sh [OUTPUT.png]   (needs build/quorvane and ImageMagick's import)
set -euo pipefail
cd "$(dirname "$0")/.."
output="$(realpath -m "${1:-data/screenshots/main-window.png}")"

if [ -z "${QUORVANE_SCREENSHOT_INSIDE:-}" ]; then
  export QUORVANE_SCREENSHOT_INSIDE=1
  exec scripts/headless.sh "$0" "$output"
fi

home="$(mktemp -d)"
pid=""
server_pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT

# The sample page comes from a local web server, so the address bar shows an ordinary address.
mkfifo "$home/port"
python3 - data/screenshots >"$home/port" <<'PY' &
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.log_message = lambda *args: None
server = http.server.HTTPServer(("127.0.0.1", 0), handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
server_pid=$!
read -r port <"$home/port"

export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
build/quorvane "http://127.0.0.1:$port/page.html" &
pid=$!

# The caption carries the page's title once the page has arrived.
window="$(timeout 120 xdotool search --sync --name "Harbour Lights Weekly" | head -n 1)"
xdotool windowsize --sync "$window" 1024 700
# Give the engine a moment to paint the page at the new size.
sleep 3
import -window "$window" "$output"
echo "$output: $(file -b "$output")"
