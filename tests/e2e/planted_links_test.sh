#!/usr/bin/env bash
# Files and links planted in the user's temporary folder under the names an
# installer might write there (the payloads' and the install log's), each
# pointing at another file of the machine: an install, quiet or "/m", changes
# none of those files and still succeeds. Symbolic links stand for the
# links a user can make on Windows, hard links for a second name of a file.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"

# Files the planted names lead to, each with its own bytes.
VICTIMS=(victim-library victim-brand victim-dictionary victim-log victim-old-log)
make_victims() {
  local victim
  for victim in "${VICTIMS[@]}"; do printf '%s\n' "$victim" >"$(host_path "C:\\$victim")"; done
}
expect_victims_unchanged() {
  local victim
  for victim in "${VICTIMS[@]}"; do
    expect_eq "$(cat "$(host_path "C:\\$victim")" 2>/dev/null)" "$victim" "C:\\$victim after $1"
  done
}
# plant ln-option name victim: a link in the temporary folder.
plant() {
  ln -f ${1:+"$1"} "$(host_path "C:\\$3")" "$(host_path "$TEMP_FOLDER\\$2")" || fail "could not plant $2"
}
# Wine shows a Unix symbolic link as the file it leads to, where Windows
# reports a reparse point: there a symbolic link is planted under the
# payloads' names only, never under the log's.
log_links() { [ "$1" != -s ] || ! on_wine; }
plant_all() {
  local kind=$1
  rm -f "$(host_path "$TEMP_FOLDER")"/*
  plant "$kind" vantorbar.dll victim-library
  plant "$kind" brand.dll victim-brand
  plant "$kind" vantordict.dat victim-dictionary
  if log_links "$kind"; then
    plant "$kind" VantorToolbarSetup.log victim-log
    plant "$kind" VantorToolbarSetup.old.log victim-old-log
  fi
}

kinds=(hard symbolic)
if on_wine; then
  note "Wine shows no symbolic link as a reparse point: none is planted as the log"
fi

fresh_machine
# The machine made and seeded, its temporary folder with it.
reg query 'HKLM\SOFTWARE' >/dev/null 2>&1
mkdir -p "$(host_path "$TEMP_FOLDER")"
registered=0
for kind in "${kinds[@]}"; do
  if [ "$kind" = symbolic ]; then option=-s; else option=; fi
  make_victims
  plant_all "$option"
  # A user's run, which logs in the temporary folder, and a machine run of
  # a build with every payload.
  run_setup /q
  expect_rc 0 "/q with $kind links planted"
  registered=$((registered + 1))
  expect_value "$SEEN_CU" Registered "REG_DWORD $(printf '0x%x' "$registered")"
  expect_same_file "$FOLDER\\VantorToolbar1.dll" "$BUILD/payload/sample_toolbar$(if on_wine; then echo .dll; else echo .so; fi)"
  run_setup_profile de /q /m
  expect_rc 0 "de /q /m with $kind links planted"
  expect_file "$FOLDER\\brand.dll"
  expect_file "$FOLDER\\vantordict1.dat"
  expect_eq "$(entries_besides_log "$(host_path "$FOLDER")" | grep -c '^VantorSetup-')" 0 \
    "payloads left under a private name"
  expect_victims_unchanged "installs with $kind links planted"
  # The planted names are still there, as they were.
  names=(vantorbar.dll)
  if log_links "$option"; then names+=(VantorToolbarSetup.log); fi
  for name in "${names[@]}"; do
    if [ "$kind" = symbolic ]; then
      if [ -L "$(host_path "$TEMP_FOLDER\\$name")" ]; then pass; else fail "$name is no longer the planted link"; fi
    else
      expect_eq "$(stat -c %h "$(host_path "$TEMP_FOLDER\\$name")")" 2 "names of the planted $name"
    fi
  done
done

# A full log in its place and a link planted as the old log: the rotation
# renames the full log over the link; the file behind the link keeps its
# bytes.
for kind in "${kinds[@]}"; do
  if [ "$kind" = symbolic ]; then option=-s; else option=; fi
  log_links "$option" || continue
  make_victims
  rm -f "$(host_path "$TEMP_FOLDER")"/*
  head -c $((1024 * 1024 - 10)) /dev/zero | tr '\0' x >"$(host_path "$INSTALL_LOG")"
  plant "$option" VantorToolbarSetup.old.log victim-old-log
  run_setup /q
  expect_rc 0 "/q with a full log and a $kind link as the old log"
  expect_victims_unchanged "the rotation over a $kind link"
  expect_eq "$(stat -c %s "$(host_path "$OLD_INSTALL_LOG")")" $((1024 * 1024 - 10)) "bytes in the old log ($kind)"
  expect_log_line 'exit code 0'
done

finish
