# The tally of a test script's checks, for the scripts that are not
# end-to-end scenarios (those count with tests/e2e/lib.sh): pass counts a
# check that held, fail one that did not, with its reason on a line.
# shellcheck shell=bash disable=SC2034  # the counts are the sourcing script's
passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
