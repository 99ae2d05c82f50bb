#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the machine lacks: with "browser", only what building
# and running the browser needs; without it, also what the tests and the benchmark need. Works as
# root or through sudo; does nothing when everything is present.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config libgtkmm-3.0-dev libwebkit2gtk-4.1-dev libglib2.0-dev-bin libsqlite3-dev
  # run time: the web engine's sandbox, TLS, fonts and icons
  bubblewrap xdg-dbus-proxy glib-networking fonts-dejavu-core adwaita-icon-theme
)
[ "${1:-}" = browser ] || packages+=(
  libgtest-dev libgmock-dev clang-format
  # tests: virtual display, session bus, window inspection, accessibility, validators
  xvfb xauth dbus dbus-bin dbus-daemon libglib2.0-bin x11-utils xdotool openbox at-spi2-core libx11-dev libxtst-dev
  python3 python3-gi gir1.2-atspi-2.0 python3-pyatspi openssl
  desktop-file-utils appstream xdg-utils shared-mime-info
  # the type library checked against the bus's introspection DTD
  libxml2-utils libdbus-1-dev
  # packaging and images
  dpkg-dev fakeroot file librsvg2-bin imagemagick man-db groff-base bsdextrautils mandoc lintian
  # benchmark
  valgrind surf time
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
