#!/usr/bin/env bash
# Signs a Windows executable in place with an Authenticode signature
# (SHA-256), the way the product is published:
#
#   scripts/sign.sh FILE CERT.pem KEY.pem
#
# CERT.pem holds the signing certificate (and, after it, any intermediate
# certificates the chain needs); KEY.pem its private key, unencrypted. The
# signature names the product and its support page as the file's properties
# show them: the description is the version resource's "FileDescription"
# (resources/version.rc), the address the support page that the help text
# names (VT_SUPPORT_PAGE in src/base/hosts.h).
#
# The signature is appended after the file's sections, so the resources
# stay where the program reads them. No certificate or key lives in the
# repository: the build signs only when it is given both
# (-DVT_SIGN_CERT=... -DVT_SIGN_KEY=...).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -ne 3 ]; then
  echo "usage: $0 FILE CERT.pem KEY.pem" >&2
  exit 2
fi
file=$1 cert=$2 key=$3
for f in "$file" "$cert" "$key"; do
  if [ ! -f "$f" ]; then
    echo "sign: $f: no such file" >&2
    exit 2
  fi
done
command -v osslsigncode >/dev/null || {
  echo "sign: osslsigncode is missing (scripts/setup-deps.sh installs it)" >&2
  exit 2
}

description=$(sed -n 's/^ *VALUE "FileDescription", "\(.*\)"$/\1/p' "$here/resources/version.rc")
# The preprocessor gives the address as adjacent string literals; joined,
# they are the address.
support=$(printf '#include "base/hosts.h"\nVT_SUPPORT_PAGE\n' |
  cpp -P -I "$here/src" - | sed -n 's/" *"//g; s/^ *"\(.*\)" *$/\1/p')
if [ -z "$description" ] || [ -z "$support" ]; then
  echo "sign: cannot read the description or the support page from the sources" >&2
  exit 1
fi

# Signed into a copy beside the file, which then takes the file's place:
# a failed signing leaves the file as it was.
# (osslsigncode writes only a file that does not exist yet.)
signed="$file.signing.$$"
rm -f "$signed"
trap 'rm -f "$signed"' EXIT
if ! osslsigncode sign -h sha256 -certs "$cert" -key "$key" -n "$description" -i "$support" \
  -in "$file" -out "$signed" >/dev/null; then
  echo "sign: osslsigncode could not sign $file" >&2
  exit 1
fi
chmod --reference="$file" "$signed"
mv -f "$signed" "$file"
