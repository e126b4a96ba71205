#!/usr/bin/env bash
# A full disk during a quiet install, where the toolbar library is written
# into the install folder, and at last the whole machine's disk, the
# registry's database with it.
# Proves that the install fails as a failed install (1603, and "/m"'s
# marker stays 0) at the step that ran out of room, that no partial library
# is left under a name a later install would load (nor a partial file under
# a private name), and that the next install, once there is room, succeeds.
#
# The disk is a size-limited tmpfs on the folder when this process may
# mount one; the same cases then run once more with a preloaded shim that
# fails writes below the folder with ENOSPC past a byte budget, which needs
# no privilege (and is all there is where mounting is refused).
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"
# shellcheck source=faults.sh
. "$(dirname "$0")/faults.sh"

SHIM="$BUILD/vt_enospc_shim.so"
PAYLOAD_KIB=$(((PAYLOAD_BYTES + 1023) / 1024))

# Leaves room for only about half a library more below a host folder; MODE
# is tmpfs or shim. On a tmpfs (mounted on the folder the first time) a
# filler file takes the room, so that deleting it is what frees the space.
fill_folder() {
  local dir=$1
  local avail
  if [ "$MODE" = tmpfs ]; then
    if ! mountpoint -q "$dir"; then
      # Room for the old library and the new one beside it before the old
      # one goes, and the log.
      mount_tmpfs "$dir" $((PAYLOAD_KIB * 3)) || fail "mount on $dir"
    fi
    avail=$(df --output=avail -B1 "$dir" | tail -1)
    head -c $((avail - PAYLOAD_BYTES / 2)) /dev/zero >"$dir/filler"
    FAULT_ENV=()
  else
    mkdir -p "$dir"
    FAULT_ENV=(LD_PRELOAD="$SHIM" VT_ENOSPC_DIR="$dir" VT_ENOSPC_BUDGET=$((PAYLOAD_BYTES / 2)))
  fi
}
free_folder() {
  if [ "$MODE" = tmpfs ]; then rm -f "$1/filler"; fi
  FAULT_ENV=()
}
# What is in a folder apart from the filler and the install log.
expect_entries_besides_filler() {
  local folder=$1 actual expected
  shift
  # shellcheck disable=SC2012  # the names here are the test's own
  actual=$(entries_besides_log "$(host_path "$folder")" | sed '/^filler$/d' | sort | tr '\n' ' ')
  expected=$(if [ $# -gt 0 ]; then printf '%s\n' "$@"; fi | sort | tr '\n' ' ')
  expect_eq "$actual" "$expected" "entries of $folder ($MODE)"
}
expect_registered() { expect_value "$SEEN_LM" Registered "REG_DWORD $1"; }

# A browser holding the old library: flock(2) on the stand-in.
HOLDER=
hold() {
  flock "$(host_path "$1")" sleep 60 &
  HOLDER=$!
  FAULT_PIDS+=("$HOLDER")
  for _ in $(seq 50); do pgrep -P "$HOLDER" >/dev/null && break; sleep 0.1; done
}
release() {
  pkill -P "$HOLDER" 2>/dev/null
  kill "$HOLDER" 2>/dev/null
  wait "$HOLDER" 2>/dev/null
}

modes=()
if can_mount; then modes+=(tmpfs); else note "mount refused: the full disk is the ENOSPC shim only"; fi
modes+=(shim)

for MODE in "${modes[@]}"; do
  echo "disk full by: $MODE"

  # 1. The install folder is full while the library is written into it,
  # expanded from the shipped build's cabinet or written as the stored build
  # carries it, over an earlier install: the install stops there, before it
  # deletes the old library, and deletes its partial file.
  for profile in "" stored; do
    build=${profile:-shipped}
    fresh_machine
    seed_machine
    folder=$(host_path "$FOLDER")
    # The folder on a disk of its own, with room.
    fill_folder "$folder"
    free_folder "$folder"
    run_bounded "$profile" /q /m
    expect_rc 0 "first /q /m ($build, $MODE)"
    fill_folder "$folder"
    run_bounded "$profile" /q /m
    expect_ended "/q /m, install folder full ($build)"
    expect_rc "$EXIT_FAILED" "/q /m, install folder full ($build, $MODE)"
    expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x0"
    expect_registered 0x1
    expect_entries_besides_filler "$FOLDER" VantorToolbar1.dll
    expect_same_file "$FOLDER\\VantorToolbar1.dll" "$PAYLOAD"
    expect_temp_empty
    free_folder "$folder"
    run_bounded "$profile" /q /m
    expect_rc 0 "/q /m, install folder freed ($build, $MODE)"
    expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
    expect_registered 0x2
    expect_entries_besides_filler "$FOLDER" VantorToolbar1.dll
    expect_same_file "$FOLDER\\VantorToolbar1.dll" "$PAYLOAD"
    expect_temp_empty
    if [ "$MODE" = tmpfs ]; then unmount "$folder"; fi
  done

  # 2. The install folder is full while the library is written into it on a
  # machine without an install: nothing by a library's name is left there,
  # and nothing is registered.
  fresh_machine
  seed_machine
  folder=$(host_path "$FOLDER")
  fill_folder "$folder"
  run_bounded "" /q /m
  expect_ended "/q /m, install folder full"
  expect_rc "$EXIT_FAILED" "/q /m, install folder full ($MODE)"
  expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x0"
  expect_no_key "$SEEN_LM"
  expect_entries_besides_filler "$FOLDER"
  expect_temp_empty
  free_folder "$folder"
  run_bounded "" /q /m
  expect_rc 0 "/q /m, install folder freed ($MODE)"
  expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
  expect_registered 0x1
  expect_entries_besides_filler "$FOLDER" VantorToolbar1.dll
  expect_same_file "$FOLDER\\VantorToolbar1.dll" "$PAYLOAD"

  # 3. The same with the old library held by a running browser, so that
  # deleting it frees nothing: the new number gets no partial file, the old
  # library stays whole, and after the release the next install is clean.
  hold "$FOLDER\\VantorToolbar1.dll"
  fill_folder "$folder"
  run_bounded "" /q /m
  expect_ended "/q /m, install folder full, old library held"
  expect_rc "$EXIT_FAILED" "/q /m, install folder full, old library held ($MODE)"
  expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x0"
  expect_registered 0x1
  expect_entries_besides_filler "$FOLDER" VantorToolbar1.dll
  expect_same_file "$FOLDER\\VantorToolbar1.dll" "$PAYLOAD"
  expect_temp_empty
  release
  free_folder "$folder"
  run_bounded "" /q /m
  expect_rc 0 "/q /m, install folder freed, library released ($MODE)"
  expect_registered 0x2
  expect_entries_besides_filler "$FOLDER" VantorToolbar1.dll
  expect_same_file "$FOLDER\\VantorToolbar1.dll" "$PAYLOAD"
  expect_temp_empty
  if [ "$MODE" = tmpfs ]; then unmount "$folder"; fi

  # 4. The whole machine's disk is full, the registry's database with it:
  # the install fails without a crash, the database stays whole, and once
  # there is room again the next install succeeds.
  fresh_machine
  if [ "$MODE" = tmpfs ]; then
    # Room for the library's copies and a MiB for the registry and its log.
    mount_tmpfs "$VANTOR_ROOT" $((PAYLOAD_KIB * 3 + 1024)) || fail "mount on $VANTOR_ROOT"
  fi
  run_bounded "" /q /m
  expect_rc 0 "first /q /m on the machine's own disk ($MODE)"
  if [ "$MODE" = tmpfs ]; then
    head -c "$(df --output=avail -B1 "$VANTOR_ROOT" | tail -1)" /dev/zero >"$VANTOR_ROOT/filler" 2>/dev/null
  else
    FAULT_ENV=(LD_PRELOAD="$SHIM" VT_ENOSPC_DIR="$VANTOR_ROOT" VT_ENOSPC_BUDGET=0)
  fi
  run_bounded "" /q /m
  expect_ended "/q /m, the machine's disk full"
  expect_rc "$EXIT_FAILED" "/q /m, the machine's disk full ($MODE)"
  free_folder "$VANTOR_ROOT"
  expect_registry_intact "after the machine's disk was full ($MODE)"
  run_bounded "" /q /m
  expect_rc 0 "/q /m, the machine's disk freed ($MODE)"
  expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
  expect_registered 0x2
  expect_entries "$FOLDER" VantorToolbar1.dll
  expect_same_file "$FOLDER\\VantorToolbar1.dll" "$PAYLOAD"
  expect_temp_empty
  if [ "$MODE" = tmpfs ]; then unmount "$VANTOR_ROOT"; fi
done

finish
