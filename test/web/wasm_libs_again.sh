#!/bin/sh
# scripts/wasm-libs again, into a fresh folder elsewhere: the same source
# versions must give the same bytes in every library, header and font, so
# the maker can be built again by anyone from Debian's sources.
#   wasm_libs_again.sh SOURCE BUILD
set -eu
source=$1
first=$2/wasm-libs/prefix
again=$(mktemp -d "${TMPDIR:-/tmp}/wasm-libs-again-XXXXXX")
trap 'rm -rf "$again"' EXIT
"$source/scripts/wasm-libs" "$again" >"$again/log" 2>&1 || {
  cat "$again/log" >&2
  exit 1
}
sums() {
  (cd "$1" && find . -type f \( -name '*.a' -o -name '*.h' -o -path './fonts/*' -o -name built-using \) |
    LC_ALL=C sort | xargs sha256sum)
}
sums "$first" >"$again/first"
sums "$again/wasm-libs/prefix" >"$again/second"
if ! cmp -s "$again/first" "$again/second"; then
  echo "wasm_libs_again: the second build differs:" >&2
  diff "$again/first" "$again/second" >&2 || true
  exit 1
fi
echo "wasm_libs_again: $(wc -l <"$again/first") files the same"
grep -c '\.a$' "$again/first" | sed 's/$/ libraries among them/'
