# wizard_title BUILD: the wizard window's title, from the build's own texts
# (the string table's prefix and the profile's named texts, put together as
# the program does). Sourced by the Wine tests that find the window.
wizard_title() {
  local build=$1 profile
  profile=$(sed -n 's/^SETUP_PROFILE:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null)
  # The build's profile where it still is (a build seen from another
  # machine names a folder of the machine that built it), else the default.
  [ -d "$profile" ] || profile=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/profiles/shipped
  text() { [ -f "$profile/$1" ] && cat "$profile/$1"; }
  printf '%s' "Vantor Toolbar Installer for $(text PLATFORM) - $(text LINGUA)   ($(text VERS)/$(text LOCALE))"
}
# title_pattern TITLE: the regular expression that xdotool's search takes
# for exactly that window name.
title_pattern() { printf '^%s$' "$(printf '%s' "$1" | sed 's/[][().*^$/]/\\&/g')"; }
