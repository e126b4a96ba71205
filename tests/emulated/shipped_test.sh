#!/usr/bin/env bash
# The shipped 32-bit build run as it is, in the emulated x86 computer of
# tests/emulated/machine.sh (built once, then taken from its cache):
#   tests/emulated/shipped_test.sh <windows-build-folder>
# The host signs a copy of setup.exe with a certificate made for this run;
# one boot of the guest runs tests/emulated/guest_job.sh, the scenarios in a
# prefix of 32-bit Windows and one of 64-bit Windows; afterwards the signed
# copy must still verify. The wizard's screenshots land as PNG in
# <build>/emulated-screenshots. A failing run keeps what it saw (the
# guest's console, the job's logs, what the failing checks kept: registry
# files, install logs, the runs' output) in <build>/emulated-failures.
# VT_EMULATED_SECONDS bounds the boot (default 3600).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/../.." && pwd)
if [ $# -ne 1 ] || [ ! -f "$1/setup.exe" ]; then
  echo "usage: $0 <windows-build-folder with setup.exe>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
case $build in
  "$checkout"/*) relative=${build#"$checkout"/} ;;
  *)
    echo "shipped_test: $build is outside the checkout, which the guest sees as /src" >&2
    exit 2
    ;;
esac

. "$checkout/tests/support/counts.sh"

started=$SECONDS
bash "$here/machine.sh" image >/dev/null || {
  echo "FAIL: no emulated machine (its stage and output above)"
  echo "0 passed, 1 failed"
  exit 1
}
echo "emulated machine ready: $((SECONDS - started)) s"

share=$(mktemp -d "${TMPDIR:-/tmp}/vt-emulated.XXXXXX")
trap 'rm -rf "$share"' EXIT
chmod 755 "$share"

# The signed copy, with a certificate of this run.
mkdir "$share/signed"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vantor test signing" \
  -addext extendedKeyUsage=codeSigning -keyout "$share/signer.key" -out "$share/signer.pem" \
  >/dev/null 2>&1
cp "$build/setup.exe" "$share/signed/setup.exe"
if bash "$checkout/scripts/sign.sh" "$share/signed/setup.exe" "$share/signer.pem" \
  "$share/signer.key" >"$share/sign.log" 2>&1; then
  pass
else
  fail "sign.sh failed: $(cat "$share/sign.log")"
fi

# An installer of another vendor that carries setup.exe and calls its
# export (nsis_caller.nsi), made here: the guest has no compiler for it.
mkdir "$share/nsis"
if makensis -V2 "-DSETUP=$build/setup.exe" "-DOUT=$share/nsis/caller.exe" "$here/nsis_caller.nsi" \
  >"$share/nsis.log" 2>&1; then
  pass
else
  fail "makensis could not make the calling installer: $(tail -n 5 "$share/nsis.log")"
fi

printf 'exec bash /src/tests/emulated/guest_job.sh "/src/%s"\n' "$relative" >"$share/job.sh"
booted=$SECONDS
bash "$here/machine.sh" run "$share" "${VT_EMULATED_SECONDS:-3600}"
rc=$?
echo "guest run: $((SECONDS - booted)) s"
if [ -f "$share/job.log" ]; then sed 's/^/  /' "$share/job.log"; fi
case $rc in
  0) pass ;;
  124) fail "the guest was still running after ${VT_EMULATED_SECONDS:-3600} s" ;;
  125) fail "the guest ended without the job's exit code (its console: $share/serial.log)" ;;
  *) fail "the scenarios in the guest failed (exit code $rc)" ;;
esac

# The copy that ran is still the signed file.
if osslsigncode verify -CAfile "$share/signer.pem" -in "$share/signed/setup.exe" >/dev/null 2>&1; then
  pass
else
  fail "the signed copy no longer verifies after the run"
fi

# The wizard as it showed, at 96 DPI, in each prefix.
shots="$build/emulated-screenshots"
for xwd in "$share"/shots/*/wizard.xwd; do
  [ -f "$xwd" ] || continue
  mkdir -p "$shots"
  bits=$(basename "$(dirname "$xwd")")
  if convert "xwd:$xwd" "$shots/wizard-$bits.png" 2>/dev/null; then
    echo "screenshot: $shots/wizard-$bits.png"
  else
    fail "the screenshot of $bits could not be converted"
  fi
done

if [ "$failed" -gt 0 ]; then
  kept="$build/emulated-failures/$(date +%Y%m%d-%H%M%S)"
  mkdir -p "$kept"
  cp -r "$share"/. "$kept"/
  rm -f "$kept/signer.key"
  echo "What the run saw (console, logs, registry files, install logs): $kept"
fi
echo "emulated, in all: $((SECONDS - started)) s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
