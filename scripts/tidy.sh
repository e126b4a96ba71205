#!/usr/bin/env bash
# clang-tidy over the whole tree with the checked-in .clang-tidy: every
# source file of the linux build's compile_commands.json (configured first
# when missing), two at a time. Exits non-zero when any file has a finding.
#
#   scripts/tidy.sh [build folder]    (default build/linux)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build=${1:-build/linux}
if [ ! -f "$build/compile_commands.json" ]; then
  cmake --preset linux -B "$build" >/dev/null
fi

# Our own sources, each once (every installer program compiles main.cpp);
# generated files in the build folder are not ours to tidy.
mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" |
  grep -E "^$here/(src|tools|tests|payload|fuzz)/" | sort -u)
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy: no sources found in $build/compile_commands.json" >&2
  exit 1
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# One log per file, so that two runs at once never mix their lines.
tidy_one() {
  local log
  log="$2/$(printf '%s' "$1" | tr '/' '_').log"
  if ! clang-tidy -p "$3" --quiet "$1" >"$log" 2>&1; then
    touch "$log.failed"
  fi
}
export -f tidy_one
printf '%s\n' "${files[@]}" | xargs -P 2 -I{} bash -c 'tidy_one "$1" "$2" "$3"' _ {} "$out" "$build"

failed=0
for marker in "$out"/*.failed; do
  [ -e "$marker" ] || continue
  failed=$((failed + 1))
  grep -E 'warning:|error:' "${marker%.failed}" | grep -v 'warnings generated' || cat "${marker%.failed}"
done
echo "tidy: $((${#files[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
