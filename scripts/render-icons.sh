#!/usr/bin/env bash
# Renders the program's icon, res/images/quorvane.svg, into the PNGs that are committed beside
# it: the hicolor sizes that get installed (data/icons/quorvane-SIZE.png) and the 128-pixel
# image the main window shows (res/images/quorvane.png, also installed as the 128 size).
# Run it after every change of the SVG; a test checks that the PNGs are in step.
# Usage: scripts/render-icons.sh [OUTPUT_DIR]   (default: the source tree itself)
set -euo pipefail
cd "$(dirname "$0")/.."
svg=res/images/quorvane.svg
out="${1:-}"

render() {  # size target
  rsvg-convert --width "$1" --height "$1" --format png "$svg" --output "$2"
}

for size in 16 32 48 256; do
  render "$size" "${out:-data/icons}/quorvane-$size.png"
done
render 128 "${out:-res/images}/quorvane.png"
