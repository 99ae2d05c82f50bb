#!/usr/bin/env bash
# Checks the program's start-up link order: the libraries named first among its needed
# libraries are the ones the build chose, each is loaded by the engine anyway, and none of them
# defines a dynamic symbol that another loaded library defines, so putting it at the front of the
# search order cannot change which definition any reference finds.
# Usage: link_order_test.sh PROGRAM ENGINE_LIBRARY [SONAME...]
set -euo pipefail
program="$1"
engine="$2"
shift 2
front=("$@")

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mapfile -t needed < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for i in "${!front[@]}"; do
  [[ "${needed[$i]:-}" == "${front[$i]}" ]] ||
    fail "needed library $i is '${needed[$i]:-}', expected '${front[$i]}'"
done

# Every defined dynamic symbol of every loaded library, as "symbol soname", version names
# stripped; the linker's own section markers left out.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ldd "$engine" >"$work/engine"
for soname in "${front[@]}"; do
  grep -q -E "^[[:space:]]$soname => /" "$work/engine" || fail "$soname is not loaded by the engine"
done
ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }' | while read -r soname path; do
  nm -D --defined-only "$path" | awk -v lib="$soname" '$2 != "A" && NF == 3 { sub(/@.*/, "", $3); print $3, lib }'
done | grep -v -E '^(_end|_edata|__bss_start|_init|_fini) ' | sort -u >"$work/symbols"

shared=$(awk -v front="${front[*]}" '
  BEGIN { n = split(front, names, " "); for (i = 1; i <= n; i++) is_front[names[i]] = 1 }
  { owners[$1] = owners[$1] " " $2; count[$1]++ }
  END {
    for (symbol in count)
      if (count[symbol] > 1) {
        split(owners[symbol], libs, " ")
        for (i in libs)
          if (libs[i] in is_front) { print symbol ":" owners[symbol]; break }
      }
  }' "$work/symbols" | head -3)
[[ -z "$shared" ]] || fail "a front library shares a symbol with another library: $shared"
echo "front of the search order: ${front[*]}"
