#!/usr/bin/env bash
# The emulated x86 computer that runs the shipped 32-bit setup.exe: a Debian
# guest with Wine for 32- and 64-bit Windows, under qemu's pure emulation
# (these machines run no 32-bit code of their own, and their KVM cannot
# start an ordinary guest kernel).
#
#   tests/emulated/machine.sh image
#       builds the guest once and prints the folder of its cached image; a
#       later call with the same key finds it there. The key covers the
#       guest's recipe (guest.sh, guest-init, make-prefixes.sh), the mirror
#       and the versions of the packages the guest is made of, so a change
#       of any builds it anew; how a guest is booted is not part of it.
#   tests/emulated/machine.sh run SHARE SECONDS
#       boots the cached image on a snapshot (the image itself never
#       changes) with SHARE, a folder of the host, as /job, and the
#       checkout, read-only, as /src; the guest runs /job/job.sh and writes
#       its output to /job/job.log and its exit code to /job/job.rc, then
#       powers off. The guest's console goes to SHARE/serial.log. A guest
#       still up after SECONDS is stopped. Exits with the job's code; 124
#       when it timed out, 125 when no exit code came back.
#
# The cache is VT_EMULATED_CACHE (default ~/.cache/vantor-setup/emulated),
# outside the work tree. A guest that cannot be made fails with its stage
# and that stage's output, never quietly.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/../.." && pwd)
cache=${VT_EMULATED_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vantor-setup/emulated}
# shellcheck source=guest.sh
. "$here/guest.sh"

# The emulated computer: multi-threaded TCG on both cores; no SMAP, with
# which QEMU 7.2's TCG oopses the guest kernel in Wine's return to user mode.
qemu_base=(qemu-system-x86_64 -accel tcg,thread=multi -smp 2 -m 4096 -cpu max,-smap
           -display none -nic none -no-reboot -monitor none)

log() { printf '%s emulated: %s\n' "$(date +%T)" "$*" >&2; }

# Runs one stage of the build with its output in a file; on failure prints
# the stage and the output's end, and stops.
stage() {
  local name=$1 output
  shift
  output="$building/stage-$name.log"
  log "$name"
  if ! "$@" >"$output" 2>&1; then
    echo "FAIL: the emulated machine could not be built: stage '$name' failed; its output ends:" >&2
    tail -n 40 "$output" >&2
    exit 1
  fi
}

# The key of a guest: its recipe's files, the mirror and the versions of
# the packages it is made of.
key() {
  {
    cat "$here/guest.sh" "$here/guest-init" "$here/make-prefixes.sh"
    mirror
    package_versions
  } | sha256sum | cut -c1-16
}

# Removes a folder of the cache, unmounting first whatever a stopped build
# left mounted in it, and never crossing into another file system.
remove_tree() {
  local tree=$1 m
  [ -e "$tree" ] || return 0
  for m in $(awk -v t="$tree/" 'index($2 "/", t) == 1 { print $2 }' /proc/mounts | sort -r); do
    umount -l "$m" || true
  done
  rm -rf --one-file-system "$tree"
}

# boot DISK SHARE SECONDS [snapshot]: one run of the guest, as described at
# the top.
boot() {
  local disk=$1 share=$2 seconds=$3 snapshot=${4:-} drive pid deadline rc
  drive="file=$disk,format=raw,if=virtio"
  [ -n "$snapshot" ] && drive="$drive,snapshot=on"
  rm -f "$share/job.rc" "$share/job.log"
  "${qemu_base[@]}" -kernel "$(dirname "$disk")/vmlinuz" -initrd "$(dirname "$disk")/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 init=/sbin/vt-init panic=-1 quiet" \
    -drive "$drive" \
    -virtfs "local,path=$share,mount_tag=job,security_model=none" \
    -virtfs "local,path=$checkout,mount_tag=src,security_model=none,readonly=on" \
    -serial "file:$share/serial.log" </dev/null >"$share/qemu.log" 2>&1 &
  pid=$!
  # Stopped ourselves, we stop our qemu first.
  trap 'kill "$pid" 2>/dev/null; exit 143' TERM INT
  deadline=$((SECONDS + seconds))
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      log "the guest is still up after $seconds s: stopping qemu (pid $pid)"
      kill "$pid" 2>/dev/null || true
      sleep 2
      kill -9 "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      return 124
    fi
    sleep 1
  done
  wait "$pid" 2>/dev/null || true
  if [ ! -s "$share/job.rc" ]; then
    return 125
  fi
  rc=$(cat "$share/job.rc")
  return "$rc"
}

# The Wine prefixes that every scenario copies: making one under emulation
# takes minutes, so it is done once, in the image.
make_prefixes() {
  local share="$building/share" rc=0
  mkdir -p "$share"
  cp "$here/make-prefixes.sh" "$share/job.sh"
  boot "$building/disk.img" "$share" 2400 || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "making the prefixes: exit code $rc" >&2
    cat "$share/job.log" >&2 2>/dev/null || true
    tail -n 40 "$share/serial.log" >&2 2>/dev/null || true
    return 1
  fi
  cat "$share/job.log"
}

build_image() {
  local k=$1
  building="$cache/building-$k"
  rootfs="$building/rootfs"
  trap unmount_chroot EXIT
  trap 'exit 143' TERM INT
  remove_tree "$building"
  mkdir -p "$building"
  for tool in debootstrap mke2fs qemu-system-x86_64 chroot; do
    command -v "$tool" >/dev/null || {
      echo "FAIL: the emulated machine needs $tool (scripts/setup-deps.sh installs it)" >&2
      exit 1
    }
  done
  stage debootstrap make_rootfs
  stage packages install_guest_packages
  stage disk make_disk
  remove_tree "$rootfs"
  stage prefixes make_prefixes
  rm -rf "$building/share"
  trap - EXIT
  # Older guests go: only the current one is kept.
  for old in "$cache"/*/; do
    [ "$old" = "$building/" ] || remove_tree "${old%/}"
  done
  mv "$building" "$cache/$k"
  echo "$k" >"$cache/$k/ready"
}

case ${1:-} in
  image)
    k=$(key)
    if [ ! -f "$cache/$k/ready" ]; then
      log "building the guest $k in $cache (about 20 minutes on 2 cores)"
      started=$SECONDS
      mkdir -p "$cache"
      build_image "$k"
      log "guest $k built in $((SECONDS - started)) s"
    fi
    echo "$cache/$k"
    ;;
  run)
    [ $# -eq 3 ] || { echo "usage: $0 run SHARE SECONDS" >&2; exit 2; }
    k=$(key)
    [ -f "$cache/$k/ready" ] || { echo "no guest image for key $k: run '$0 image' first" >&2; exit 2; }
    share=$(cd "$2" && pwd)
    rc=0
    boot "$cache/$k/disk.img" "$share" "$3" snapshot || rc=$?
    exit "$rc"
    ;;
  *)
    echo "usage: $0 image | run SHARE SECONDS" >&2
    exit 2
    ;;
esac
