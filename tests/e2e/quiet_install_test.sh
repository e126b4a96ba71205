#!/usr/bin/env bash
# A quiet install of the shipped build on a fresh machine, then a second one:
# the values and files the install leaves, and the setup values the toolbar
# library saw while it registered itself.
. "$(dirname "$0")/lib.sh" "$1"

SETUP='HKCU\Software\Vantor\Vantor Toolbar\4.0\Setup'
SEEN='HKCU\Software\Vantor\Vantor Toolbar\4.0\Registration'
OPTIONS='HKCU\Software\Vantor\Vantor Toolbar\4.0\Options'
FOLDER='C:\Program Files\Vantor'

fresh_machine
run_setup /q
expect_rc 0 "first /q"
expect_file "$FOLDER\\VantorToolbar1.dll"
expect_no_file "$FOLDER\\VantorToolbar2.dll"
expect_value "$SETUP" EnableSitegrade "REG_DWORD 0x0"
expect_value "$SETUP" InstallerSystemSearch "REG_DWORD 0x1"
expect_value "$SETUP" EnableUsageStats "REG_DWORD 0x0"
expect_no_value "$SETUP" IsInstalling
expect_no_value "$SETUP" TargetBrand
expect_no_value "$SETUP" TargetHome
expect_value "$OPTIONS" HoverDictionary "REG_BINARY 00"
expect_value "$OPTIONS\\Custom Buttons\\S_VANTORNEWS.XML" order "REG_DWORD 0x3e7"
expect_value 'HKCU\Software\Microsoft\Internet Explorer\Main' "Enable Browser Extensions" "REG_SZ yes"
# What the library read while registering: the values of this run, with the
# registration-only ones still present.
expect_value "$SEEN" IsInstalling "REG_DWORD 0x1"
expect_value "$SEEN" TargetBrand "REG_SZ VNTR"
expect_value "$SEEN" InstallerSystemSearch "REG_DWORD 0x1"
expect_no_value "$SEEN" TargetHome
expect_file 'C:\Documents and Settings\All Users\Application Data\Vantor\Custom Buttons\VANTORNEWS.XML'
# No temporary payload is left behind: only the install log.
temp=$(host_path 'C:\Documents and Settings\user\Local Settings\Temp')
expect_eq "$(ls -A "$temp" 2>/dev/null)" VantorToolbarSetup.log "files left in the temporary folder"
expect_no_value 'HKLM\Software\Vantor\Vantor Toolbar\4.0\Setup' ExeInstallSucceeded

# A second install deletes the free library and takes number 1 again.
run_setup /q /s:de
expect_rc 0 "second /q"
expect_file "$FOLDER\\VantorToolbar1.dll"
expect_no_file "$FOLDER\\VantorToolbar2.dll"
expect_value "$SETUP" TargetHome "REG_SZ de"
expect_value "$SEEN" TargetHome "REG_SZ de"
run_setup /q
expect_no_value "$SETUP" TargetHome

# A quiet install opens no window, so it never loads the stand-in's desktop
# (GTK and WebKitGTK), whose start costs many times the install itself. The
# loader's log must name the registry's SQLite, or it says nothing at all.
if [ "$TARGET" != wine ]; then
  loads=$(LD_DEBUG=files "$BUILD/setup" /q 2>&1 >/dev/null | grep -o 'file=[^ ]*' | sort -u)
  expect_eq "$(grep -c libsqlite3 <<<"$loads")" 1 "SQLite in the loader's log"
  expect_eq "$(grep -c -E 'vantordesktop|libgtk-3|libwebkit2gtk' <<<"$loads")" 0 \
    "desktop libraries loaded by a quiet install"
fi

finish
