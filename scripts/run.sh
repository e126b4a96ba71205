#!/usr/bin/env bash
# Sets up, builds the linux build and runs `setup` with the switches given on
# the default stand-in machine (or the one VANTOR_ROOT names), then prints
# what the run changed: the registry under the keys the installer uses and
# the files it wrote or removed. The installer itself prints nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

bash scripts/setup-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux >/dev/null

build=build/linux
root=${VANTOR_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/vantor-setup/machine}
export VANTOR_ROOT=$root

keys=(
  'HKCU\Software\Vantor'
  'HKLM\Software\Vantor'
  'HKCU\Software\Microsoft\Internet Explorer\Main'
  'HKCU\Software\Microsoft\Internet Explorer\SearchUrl'
  'HKCU\Software\Microsoft\Internet Explorer\SearchScopes'
  'HKLM\Software\Microsoft\Internet Explorer\Search'
  'HKLM\Software\Microsoft\Internet Explorer\Toolbar'
  'HKLM\Software\Classes\CLSID'
)

snapshot() {
  local out=$1
  : >"$out.reg"
  local listing
  for key in "${keys[@]}"; do
    # A key that is not there is listed as absent, not with the tool's
    # error line.
    if ! listing=$("$build/vtreg" query "$key" /s 2>/dev/null) &&
      [[ $listing == *"Unable to find the specified registry key"* ]]; then
      listing="$key"$'\n'"    (absent)"$'\n'
    fi
    printf '%s\n' "$listing" >>"$out.reg"
  done
  (cd "$root/drive_c" && find . -type f -printf '%p  %s bytes\n' | sort) >"$out.files"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The first use of a machine creates and seeds it.
"$build/vtreg" query 'HKLM\Software\Microsoft\Internet Explorer' >/dev/null 2>&1 || true
snapshot "$work/before"
set +e
"$build/setup" "$@"
code=$?
set -e
snapshot "$work/after"

echo "setup $* exited with $code (machine: $root)"
echo
echo "== Registry changes under the installer's keys (- before, + after)"
diff -u "$work/before.reg" "$work/after.reg" | tail -n +3 | grep -E '^[-+]' || echo "(none)"
echo
echo "== Files written (+) or removed (-) on C:"
diff -u "$work/before.files" "$work/after.files" | tail -n +3 | grep -E '^[-+]' || echo "(none)"
echo
echo "== Registry after the run"
cat "$work/after.reg"
exit 0
