# The recipe of the emulated computer's guest, sourced by machine.sh: what
# it is made of and how. The cached image's key covers this file, the
# guest's first process and its prefix job, so a change here makes a new
# guest; how a guest is booted (machine.sh) is not part of it.
# shellcheck shell=bash

suite=bookworm
# No recommends: then no i386 package's maintainer script needs to run
# 32-bit code in the chroot, where the host cannot run it.
guest_packages=(linux-image-amd64 wine wine64 wine32:i386 xvfb xauth procps xdotool openbox
                x11-apps x11-utils)

# The Debian mirror of the host's own apt sources.
mirror() {
  local uri
  uri=$(grep -hoE '^(URIs:|deb) +https?://[^ ]+' /etc/apt/sources.list.d/*.sources \
    /etc/apt/sources.list 2>/dev/null | awk '{print $2}' | grep -m1 -E '/debian/?$' || true)
  echo "${uri:-http://deb.debian.org/debian}"
}

# The versions the host's apt would give of the guest's main packages
# (wine32 is wine's own version).
package_versions() {
  LC_ALL=C apt-cache policy linux-image-amd64 wine wine64 xvfb openbox xdotool 2>/dev/null |
    grep -E '^[^ ]|Candidate'
}

make_rootfs() {
  debootstrap --variant=minbase --arch=amd64 "$suite" "$rootfs" "$(mirror)"
}

install_guest_packages() {
  local m
  m=$(mirror)
  printf 'deb %s %s main\ndeb %s %s-updates main\n' "$m" "$suite" "$m" "$suite" \
    >"$rootfs/etc/apt/sources.list"
  if grep -rqs 'security.debian.org\|debian-security' /etc/apt/sources.list /etc/apt/sources.list.d; then
    printf 'deb %s-security %s-security main\n' "${m%/debian*}/debian" "$suite" \
      >>"$rootfs/etc/apt/sources.list"
  fi
  # No service starts in the chroot.
  printf '#!/bin/sh\nexit 101\n' >"$rootfs/usr/sbin/policy-rc.d"
  chmod +x "$rootfs/usr/sbin/policy-rc.d"
  # The root disk and the shares are virtio devices: their drivers go into
  # the initial ramdisk.
  mkdir -p "$rootfs/etc/initramfs-tools"
  printf '%s\n' virtio_pci virtio_blk ext4 9pnet_virtio 9p >"$rootfs/etc/initramfs-tools/modules"
  mount -t proc proc "$rootfs/proc"
  mount --bind /dev "$rootfs/dev"
  mount --bind /dev/pts "$rootfs/dev/pts"
  chroot "$rootfs" dpkg --add-architecture i386
  chroot "$rootfs" apt-get update
  DEBIAN_FRONTEND=noninteractive chroot "$rootfs" apt-get install -y --no-install-recommends \
    -o Dpkg::Options::=--force-confold "${guest_packages[@]}"
  chroot "$rootfs" apt-get clean
  unmount_chroot
  rm -rf "$rootfs"/var/lib/apt/lists/*
  install -m 755 "$here/guest-init" "$rootfs/sbin/vt-init"
  mkdir -p "$rootfs/job" "$rootfs/src" "$rootfs/prefixes"
  echo vt-guest >"$rootfs/etc/hostname"
}

unmount_chroot() {
  local m
  for m in dev/pts dev proc; do
    if mountpoint -q "$rootfs/$m" 2>/dev/null; then umount -l "$rootfs/$m" || true; fi
  done
}

make_disk() {
  cp -L "$rootfs/vmlinuz" "$building/vmlinuz"
  cp -L "$rootfs/initrd.img" "$building/initrd.img"
  rm -f "$building/disk.img"
  mke2fs -q -t ext4 -L vtguest -d "$rootfs" "$building/disk.img" 6G
}
