#!/usr/bin/env bash
# The layer check passes on this tree and names every include that goes up
# or sideways in a copy of it that has one of each.
. "$(dirname "$0")/lib.sh" "$1"
source_tree=$(cd "$(dirname "$0")/../.." && pwd)

if bash "$source_tree/scripts/check-layers.sh" "$source_tree" >/dev/null; then pass; else
  fail "the tree breaks its own layer table"
fi

copy=$(mktemp -d)
E2E_DIRS+=("$copy")
cp -r "$source_tree/src" "$source_tree/tools" "$source_tree/fuzz" "$copy/"
mkdir -p "$copy/docs" && cp "$source_tree/docs/architecture.md" "$copy/docs/"
# Up: the install includes the wizard. Up from the seam: a base header.
# Past the seam: the platform reaches into a backend. Around the table: the
# install climbs into the wizard's folder with "..".
sed -i '1i #include "wizard/wizard.h"' "$copy/src/install/toolbar_files.cpp"
sed -i '1i #include "base/texts.h"' "$copy/src/os/files.h"
sed -i '1i #include "os/standin/paths.h"' "$copy/src/platform/text.cpp"
sed -i '1i #include "../wizard/wizard.h"' "$copy/src/install/dictionary.cpp"
if output=$(bash "$source_tree/scripts/check-layers.sh" "$copy" 2>&1); then
  fail "a tree with upward includes passed the check"
fi
expect_eq "$(grep -c 'may not' <<<"$output")" 4 "violations reported"
expect_eq "$(grep -c 'src/install/toolbar_files.cpp:1: includes "wizard/wizard.h", which install may not' <<<"$output")" 1 "the install's upward include"
expect_eq "$(grep -c 'src/os/files.h:1: includes "base/texts.h", which os may not' <<<"$output")" 1 "the seam's upward include"
expect_eq "$(grep -c 'src/platform/text.cpp:1: includes "os/standin/paths.h", which platform may not' <<<"$output")" 1 "a backend's header above the seam"
expect_eq "$(grep -c 'src/install/dictionary.cpp:1: includes "../wizard/wizard.h", which install may not' <<<"$output")" 1 "a climbing include"
finish
