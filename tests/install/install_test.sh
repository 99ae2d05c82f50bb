#!/usr/bin/env bash
# Checks of the installed program: the data files' validators, an install into a temporary
# prefix checked file by file, the default-browser choice, and the Debian package, inspected and
# installed into a throwaway root (never into this machine's own).
# Usage: install_test.sh CHECK SOURCE_DIR BUILD_DIR
# CHECK: desktop-entry | metainfo | man-page | icons | tree | default-browser | package
# Exit status 77 means skipped (no display where one is needed).
set -euo pipefail
check="$1"
source_dir="$(cd "$2" && pwd)"
build_dir="$(cd "$3" && pwd)"
app_id=com.merrowind.Quorvane

work="$(mktemp -d)"
started_pids=()
cleanup() {
  for pid in "${started_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The files an install puts below its prefix, the type library only when the build made one.
expected_files() {
  local prefix="$1"
  echo "$prefix/bin/quorvane"
  if [ -f "$build_dir/quorvane.tlb" ]; then echo "$prefix/share/quorvane/quorvane.tlb"; fi
  local libdir
  libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
  echo "$prefix/${libdir:-lib}/quorvane/web-process/quorvane-page-frames.so"
  echo "$prefix/share/applications/$app_id.desktop"
  for size in 16 32 48 128 256; do echo "$prefix/share/icons/hicolor/${size}x$size/apps/$app_id.png"; done
  echo "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg"
  echo "$prefix/share/dbus-1/interfaces/$app_id.CTestATL.xml"
  echo "$prefix/share/doc/quorvane/copyright"
  echo "$prefix/share/doc/quorvane/changelog.gz"
  echo "$prefix/share/man/man1/quorvane.1.gz"
  echo "$prefix/share/metainfo/$app_id.metainfo.xml"
}

install_into() {  # prefix
  cmake --install "$build_dir" --prefix "$1" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
}

# A home of its own for a program started here.
private_home() {  # folder
  mkdir -p "$1/config" "$1/data" "$1/cache"
  export HOME="$1" XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data" XDG_CACHE_HOME="$1/cache"
}

need_display() {
  if [ -z "${DISPLAY:-}" ]; then
    echo "no display: run under scripts/headless.sh" >&2
    exit 77
  fi
}

# Waits for a window of the program whose WM_CLASS is given, prints its id.
wait_for_window() {  # class
  timeout 120 xdotool search --sync --class "$1" | head -n 1
}

window_class() {  # window id: the class part of WM_CLASS
  xprop -id "$1" WM_CLASS | sed -n 's/.*= "[^"]*", "\([^"]*\)"$/\1/p'
}

desktop_key() {  # file key
  sed -n "s/^$2=//p" "$1" | head -n 1
}

check_desktop_entry() {
  desktop-file-validate "$source_dir/data/$app_id.desktop" || fail "desktop-file-validate"
  local file="$source_dir/data/$app_id.desktop"
  [ "$(desktop_key "$file" Exec)" = "quorvane %u" ] || fail "Exec"
  [ "$(desktop_key "$file" Icon)" = "$app_id" ] || fail "Icon"
  [ "$(desktop_key "$file" Categories)" = "Network;WebBrowser;" ] || fail "Categories"
  [ "$(desktop_key "$file" MimeType)" = \
    "text/html;application/xhtml+xml;x-scheme-handler/http;x-scheme-handler/https;" ] || fail "MimeType"
}

check_metainfo() {
  appstreamcli validate --no-net "$build_dir/data/$app_id.metainfo.xml" || fail "appstreamcli validate"
  # The screenshot it announces is committed, at the size it announces.
  local png="$source_dir/data/screenshots/main-window.png" size
  size="$(file -b "$png" | sed -n 's/.*, \([0-9]*\) x \([0-9]*\),.*/width="\1" height="\2"/p')"
  [ -n "$size" ] || fail "no screenshot at $png"
  grep -q "$size" "$build_dir/data/$app_id.metainfo.xml" || fail "screenshot size is not $size"
}

check_man_page() {
  local warnings
  warnings="$(groff -man -Tutf8 -ww -z "$source_dir/data/quorvane.1" 2>&1)"
  [ -z "$warnings" ] || fail "groff: $warnings"
  # Style messages too: lines over 80 bytes are among them.
  mandoc -T lint -W style "$source_dir/data/quorvane.1" || fail "mandoc -T lint"
  local text
  text="$(MANWIDTH=200 man -l "$source_dir/data/quorvane.1" 2>&1 | col -bx)"
  for word in RegServer UnregServer Embedding Automation OpenNewWindowsMinimized HKEY_CLASSES_ROOT.reg \
              "$app_id.CTestATL.service" "Quorvane (TM)  Copyright (C) 2026 Merrowind.ini" WINDOW_SHOW_COMMAND \
              G_MESSAGES_DEBUG WEBKIT_DISABLE_DMABUF_RENDERER DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY \
              QUORVANE_HARDWARE_ACCELERATION QUORVANE_SERVED_GRACE_SECONDS "interfaces/$app_id.CTestATL.xml"; do
    grep -qF -- "$word" <<<"$text" || fail "the man page does not mention $word"
  done
  # On a terminal of 80 columns no path is broken across lines: its spaces are no places to break.
  text="$(MANWIDTH=80 man -l "$source_dir/data/quorvane.1" 2>&1 | col -bx)"
  for path in "/Merrowind/Quorvane (TM)  Copyright (C) 2026 Merrowind.ini" \
              "/quorvane/registry/HKEY_CLASSES_ROOT.reg" "/dbus-1/services/$app_id.CTestATL.service" \
              "/dbus-1/interfaces/$app_id.CTestATL.xml"; do
    grep -qF -- "$path" <<<"$text" || fail "the man page breaks $path across lines at 80 columns"
  done
}

check_icons() {
  # Each PNG is at its size and is what the drawing renders to now (run scripts/render-icons.sh
  # after changing res/images/quorvane.svg).
  "$source_dir/scripts/render-icons.sh" "$work"
  for size in 16 32 48 256; do
    file -b "$source_dir/data/icons/quorvane-$size.png" | grep -q "$size x $size" || fail "icon $size has the wrong size"
    cmp -s "$work/quorvane-$size.png" "$source_dir/data/icons/quorvane-$size.png" || fail "icon $size is out of step"
  done
  cmp -s "$work/quorvane.png" "$source_dir/res/images/quorvane.png" || fail "the window's icon is out of step"
}

# Whether the process pid serves the class on the session bus.
serves_class() {  # pid
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID "$app_id.CTestATL" 2>/dev/null | grep -q "(uint32 $1,)"
}

# A client of the served class made as other programs make one: proxies generated with gdbus-codegen
# from the installed interface file. It compiles and links without a warning and, where there is
# a session bus, creates an object of the installed program and gives it back.
check_client_of_interface_file() {  # prefix
  local interfaces="$1/share/dbus-1/interfaces/$app_id.CTestATL.xml" client="$work/client"
  mkdir -p "$client"
  (cd "$client" && gdbus-codegen --interface-prefix "$app_id." --c-namespace Qv --c-generate-autocleanup all \
    --generate-c-code generated "$interfaces") || fail "gdbus-codegen cannot read $interfaces"
  # shellcheck disable=SC2046
  cc -Wall -Wextra -Werror -I"$client" -o "$client/client" "$client/generated.c" \
    "$source_dir/tests/install/interface_client.c" $(pkg-config --cflags --libs gio-2.0 gio-unix-2.0) \
    >"$work/cc.log" 2>&1 || { cat "$work/cc.log"; fail "the client generated from $interfaces does not compile"; }
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || return 0
  (private_home "$work/served-home" && DISPLAY='' exec "$1/bin/quorvane" -Embedding) &
  local pid=$!
  started_pids+=("$pid")
  gdbus wait --session --timeout 60 "$app_id.CTestATL" || fail "the installed program does not serve the class"
  serves_class "$pid" || fail "another process serves the class"
  "$client/client" || fail "the generated client cannot create and release an object"
  # Its one object given back, the served-only instance ends.
  timeout 60 tail --pid="$pid" -f /dev/null || fail "the instance still runs after its last object"
}

check_tree() {
  local prefix="$work/prefix"
  install_into "$prefix"
  # A direct install also updates the prefix's handler cache, which names the program for web
  # addresses.
  diff <( (expected_files "$prefix" && echo "$prefix/share/applications/mimeinfo.cache") | sort) \
    <(find "$prefix" -type f -o -type l | sort) || fail "installed tree"
  grep -q "^x-scheme-handler/https=.*$app_id.desktop" "$prefix/share/applications/mimeinfo.cache" ||
    fail "mimeinfo.cache does not name the program for https"
  [ -x "$prefix/bin/quorvane" ] || fail "the program is not executable"
  cmp -s "$prefix/share/applications/$app_id.desktop" "$source_dir/data/$app_id.desktop" || fail "desktop entry"
  for size in 16 32 48 128 256; do
    file -b "$prefix/share/icons/hicolor/${size}x$size/apps/$app_id.png" | grep -q "PNG image data, $size x $size" ||
      fail "installed icon $size"
  done
  appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >/dev/null || fail "installed metainfo"
  check_client_of_interface_file "$prefix"
  # Another prefix: nothing of the first one is written into the files.
  ! grep -rqF "$prefix" "$prefix/share" || fail "the prefix is written into the data files"
}

check_default_browser() {
  need_display
  local prefix="$work/prefix"
  install_into "$prefix"
  private_home "$work/home"
  # Only the prefix while choosing: the answer must not depend on what else this machine has.
  export XDG_DATA_DIRS="$prefix/share" PATH="$prefix/bin:$PATH"
  unset XDG_CURRENT_DESKTOP DESKTOP_SESSION GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION BROWSER
  xdg-settings set default-web-browser "$app_id.desktop" || fail "xdg-settings set"
  for type in x-scheme-handler/https x-scheme-handler/http text/html; do
    [ "$(xdg-mime query default "$type")" = "$app_id.desktop" ] || fail "default for $type"
  done
  # A link opened by another program now starts Quorvane (the engine's error page is enough:
  # nothing listens on that port). The program gets the machine's data folders too.
  XDG_DATA_DIRS="$prefix/share:/usr/local/share:/usr/share" timeout 120 xdg-open "https://127.0.0.1:9/from-another-program" >"$work/xdg-open.log" 2>&1 &
  started_pids+=("$!")
  local window pid
  window="$(wait_for_window Quorvane)" || fail "xdg-open started no Quorvane window"
  pid="$(xdotool getwindowpid "$window")"
  started_pids+=("$pid")
  [ "$(readlink -f "/proc/$pid/exe")" = "$(readlink -f "$prefix/bin/quorvane")" ] || fail "not the installed program"
}

build_package() {
  cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
  ls "$work"/package/quorvane_*.deb
}

check_package() {
  local deb
  deb="$(build_package)"
  local info
  info="$(dpkg-deb -I "$deb")"
  grep -q "^ Package: quorvane$" <<<"$info" || fail "package name"
  local depends
  depends="$(dpkg-deb -f "$deb" Depends)"
  for dependency in bubblewrap xdg-dbus-proxy libwebkit2gtk-4.1-0 libgtkmm-3.0-1v5 libc6; do
    grep -qE "(^|, )$dependency( |,|$)" <<<"$depends" || fail "Depends lacks $dependency: $depends"
  done
  diff <(expected_files ./usr | sort) <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort) || fail "package contents"
  # Debian's own checks: no error or warning (informational tags are allowed).
  local tags
  tags="$(lintian --allow-root --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EW]: ' || true)"
  [ -z "$tags" ] || fail "lintian: $tags"

  # Installed into a throwaway root with its own package database.
  local root="$work/root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
  touch "$root/var/lib/dpkg/status"
  local dpkg=(dpkg --root="$root" --log="$root/var/log/dpkg.log" --force-depends --force-script-chrootless)
  if [ "$(id -u)" -ne 0 ]; then dpkg=(fakeroot "${dpkg[@]}" --force-not-root); fi
  "${dpkg[@]}" -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
  diff <(expected_files "$root/usr" | sort) <(find "$root/usr" -type f -o -type l | sort) || fail "installed package"

  if [ -n "${DISPLAY:-}" ]; then
    # The installed program starts, and its window's class is the one the desktop entry names.
    (private_home "$work/home" && exec "$root/usr/bin/quorvane" "about:blank") &
    local pid=$!
    started_pids+=("$pid")
    local window
    window="$(timeout 120 xdotool search --sync --pid "$pid" | head -n 1)" || fail "the installed program shows no window"
    [ "$(window_class "$window")" = "$(desktop_key "$root/usr/share/applications/$app_id.desktop" StartupWMClass)" ] ||
      fail "WM_CLASS $(xprop -id "$window" WM_CLASS) does not match StartupWMClass"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
  fi

  # Removed, it leaves nothing of its own behind.
  "${dpkg[@]}" --purge quorvane >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
  local left
  left="$(find "$root" -mindepth 1 -not -path "$root/var" -not -path "$root/var/*")"
  [ -z "$left" ] || fail "left behind after removal: $left"
  ! grep -q quorvane "$root/var/lib/dpkg/status" || fail "still known to the package database"
}

case "$check" in
  desktop-entry) check_desktop_entry ;;
  metainfo) check_metainfo ;;
  man-page) check_man_page ;;
  icons) check_icons ;;
  tree) check_tree ;;
  default-browser) check_default_browser ;;
  package) check_package ;;
  *) fail "unknown check $check" ;;
esac
echo "PASS: $check"
