#!/usr/bin/env bash
# Installs every Debian package the builds and tests need, when missing.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential g++ clang lld llvm libclang-rt-14-dev cmake ninja-build pkg-config
  libsqlite3-dev libsqlitecpp-dev sqlite3
  gcab zlib1g-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev
  clang-19 lld-19 llvm-19  # the Windows builds: compiled and optimised whole at the link
  g++-mingw-w64-i686-win32 binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-win32 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  wine wine64  # never wine32: with it, Debian's wine launcher tries the 32-bit loader first
  xvfb xauth xdotool imagemagick x11-utils openbox xclip
  googletest libgtest-dev libgmock-dev
  clang-format clang-tidy
  util-linux attr procps
  hyperfine nsis jq time strace gdb
  nodejs node-acorn opensp w3c-sgml-lib
  osslsigncode openssl
  qemu-system-x86 debootstrap e2fsprogs ccache  # the emulated x86 computer that runs the shipped 32-bit build
  stress-ng  # the end-to-end and Wine groups run again with both cores busy
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
