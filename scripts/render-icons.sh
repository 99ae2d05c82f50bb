#!/usr/bin/env bash
# Renders the program's icon, res/images/quorvane.svg, into the PNGs that are committed beside
# it: the hicolor sizes that get installed (data/icons/quorvane-SIZE.png) and the 128-pixel
# image the main window shows (res/images/quorvane.png, also installed as the 128 size); and the
# toolbar's strip, res/images/toolbar.svg, into one 16x15 image per button
# (res/images/toolbar-NAME.png, in button order).
# Run it after every change of an SVG; a test checks that the program's icons are in step.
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

strip=$(mktemp --suffix=.png)
trap 'rm -f "$strip"' EXIT
rsvg-convert --width 80 --height 15 --format png res/images/toolbar.svg --output "$strip"
offset=0
for name in back forward stop refresh about; do
  convert "$strip" -crop "16x15+$offset+0" +repage -strip "PNG32:${out:-res/images}/toolbar-$name.png"
  offset=$((offset + 16))
done
