#!/usr/bin/env bash
# The signing of setup.exe (scripts/sign.sh), with a certificate made for
# this run only:
#   - a signed copy verifies against that certificate, with SHA-256 and the
#     description and support page the sources give;
#   - it does not verify against another certificate, nor once a byte of it
#     has changed;
#   - a key that does not belong to the certificate leaves the file as it was;
#   - the signed copy still reads its resources: a quiet install with it
#     under Wine succeeds and installs the toolbar library.
#
#   tests/wine/sign_test.sh <windows-build-dir>
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -ne 1 ] || [ ! -f "$1/setup.exe" ]; then
  echo "usage: $0 <windows-build-folder with setup.exe>" >&2
  exit 2
fi
VT_TARGET=wine
. "$here/tests/e2e/lib.sh" "$1"

work=$(mktemp -d)
E2E_DIRS+=("$work")
# A self-signed code-signing certificate and its key, for one run.
make_certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$1" \
    -addext extendedKeyUsage=codeSigning -keyout "$work/$2.key" -out "$work/$2.pem" \
    >/dev/null 2>&1
}
make_certificate "Vantor test signing" signer
make_certificate "Someone else" other
verify() { osslsigncode verify -CAfile "$work/$2.pem" -in "$1" 2>&1; }

signed="$work/setup.exe"
cp "$BUILD/setup.exe" "$signed"
if bash "$here/scripts/sign.sh" "$signed" "$work/signer.pem" "$work/signer.key"; then
  pass
else
  fail "sign.sh failed"
fi
out=$(verify "$signed" signer)
expect_eq "$?" 0 "osslsigncode verify against the signing certificate"
expect_eq "$(sed -n 's/^Message digest algorithm *: //p' <<<"$out" | sort -u)" SHA256 "digest algorithms"
description=$(sed -n 's/^ *VALUE "FileDescription", "\(.*\)"$/\1/p' "$here/resources/version.rc")
expect_eq "$(sed -n 's/^\s*Text description: //p' <<<"$out")" "$description" "description"
expect_eq "$(sed -n 's/^\s*URL description: //p' <<<"$out")" \
  "http://search.vantor.example/support/toolbar?hl=en" "support page"

verify "$signed" other >/dev/null
expect_eq "$?" 1 "osslsigncode verify against another certificate"
# One byte of the code changed: the digest no longer matches.
tampered="$work/tampered.exe"
cp "$signed" "$tampered"
printf '\x90' | dd of="$tampered" bs=1 seek=4096 conv=notrunc status=none
verify "$tampered" signer >/dev/null
expect_eq "$?" 1 "osslsigncode verify of a changed copy"

mismatched="$work/mismatched.exe"
cp "$BUILD/setup.exe" "$mismatched"
bash "$here/scripts/sign.sh" "$mismatched" "$work/signer.pem" "$work/other.key" 2>/dev/null
expect_eq "$?" 1 "sign.sh with a key of another certificate"
if cmp -s "$mismatched" "$BUILD/setup.exe" && [ -z "$(ls "$work" | grep signing)" ]; then
  pass
else
  fail "a failed signing changed the file or left a partial one"
fi

# The signature sits after the sections, so the resources are where they
# were: the signed copy installs like the unsigned one.
fresh_machine
wine "$signed" /q >/dev/null 2>&1
expect_eq "$?" 0 "exit code of the signed setup.exe /q"
expect_file 'C:\Program Files\Vantor\VantorToolbar1.dll'
expect_value 'HKCU\Software\Vantor\Vantor Toolbar\4.0\Registration' IsInstalling "REG_DWORD 0x1"

finish
