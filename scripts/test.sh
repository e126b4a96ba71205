#!/usr/bin/env bash
# Sets up, builds both builds and runs every test: the linux unit and
# end-to-end tests, the unit tests once more under the sanitizers, the
# companion and wizard tests under ThreadSanitizer, the windows build's
# 32-bit images checked without running them, and its 64-bit test twin
# under Wine in fresh WINEPREFIXes (these machines run no 32-bit code: the
# twin's green says the sources behave, the image checks that the product
# is the 32-bit program they were written for), and the product's own
# 32-bit bytes in an emulated x86 computer. Each stage prints its time.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

started=$SECONDS
# timed NAME COMMAND...: one stage, with its time afterwards.
timed() {
  local name=$1 stage_started=$SECONDS rc=0
  shift
  echo "== $name"
  "$@" || rc=$?
  echo "   [$name: $((SECONDS - stage_started)) s, $((SECONDS - started)) s in all]"
  return "$rc"
}

timed "set-up" bash scripts/setup-deps.sh

# The emulated computer is built (or taken from its cache) while the rest
# compiles: most of its first build waits on the network and the disk.
machine_log=$(mktemp)
bash tests/emulated/machine.sh image >"$machine_log" 2>&1 &
machine_pid=$!
# A command that stops early (a build that fails) stops the guest's build
# too: it unmounts what it mounted and stops its qemu.
trap 'kill "$machine_pid" 2>/dev/null || true' EXIT

build() {
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" "$@"
}
timed "build: linux" build linux
timed "build: windows (the product, 32-bit)" build windows
timed "build: x64-test-twin" build x64-test-twin
# Release as a packager builds it: CMake's own Release flags must compile
# warning-free too.
timed "build: release" build release
timed "build: sanitize" build sanitize --target unit_tests
timed "build: tsan" build tsan --target unit_tests

status=0
# The unit tests of the stand-in's windows and browser view need a display;
# the end-to-end tests start their own.
timed "linux: unit and end-to-end tests" \
  xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset linux -j 2 || status=1
LSAN_OPTIONS="suppressions=$here/tests/lsan.supp" \
  timed "linux: unit tests under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer" \
  xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset sanitize -R '^unit_tests$' || status=1
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  timed "linux: the companion and wizard unit tests under ThreadSanitizer" \
  xvfb-run -a -s "-screen 0 1024x768x24" build/tsan/unit_tests --gtest_filter='Companion*:Wizard*' ||
  status=1
timed "windows: the product's 32-bit images, checked without running them" \
  bash tests/images/check_images.sh build/windows || status=1
timed "windows: the image checker fails where it must" \
  bash tests/images/check_images_test.sh build/x64-test-twin || status=1
# The tests of the browser container and the wizard's close make windows,
# which Wine cannot do without a display.
twin=build/x64-test-twin
timed "windows, 64-bit test twin: unit tests under Wine" \
  xvfb-run -a -s "-screen 0 1024x768x24" bash scripts/wine-unit-tests.sh $twin || status=1
timed "windows, 64-bit test twin: the export" bash tests/wine/export_test.sh $twin || status=1
timed "windows, 64-bit test twin: the wizard window" \
  bash tests/wine/wizard_window_test.sh $twin || status=1
timed "windows, 64-bit test twin: signing" bash tests/wine/sign_test.sh $twin || status=1
timed "windows, 64-bit test twin: library search" \
  bash tests/wine/library_search_test.sh $twin || status=1
timed "the images inside setup.exe: palette, no metadata, recorded sizes" \
  bash tests/image_sizes_test.sh || status=1
timed "windows, 64-bit test twin: end-to-end scenarios under Wine" \
  bash tests/e2e/wine_e2e.sh $twin || status=1
# The emulated computer: its image first (built above, in the background).
emulated() {
  if ! wait "$machine_pid"; then
    cat "$machine_log"
    echo "FAIL: the emulated computer could not be built"
    return 1
  fi
  # Its stages' times, when it was built in this run.
  grep ' emulated: ' "$machine_log" || true
  bash tests/emulated/shipped_test.sh build/windows
}
timed "windows, the shipped 32-bit build: in the emulated x86 computer" emulated || status=1
rm -f "$machine_log"
timed "linux: quiet end-to-end tests under the sanitizers" bash scripts/sanitize-e2e.sh || status=1
timed "fuzz targets: regression inputs and a short run each" bash scripts/fuzz.sh || status=1
timed "pages: scripts in the old engine's dialect, markup in HTML 4.01 Transitional" \
  node scripts/check-pages.js resources/pages/*.htm || status=1
timed "clang-tidy" bash scripts/tidy.sh || status=1
echo "test command: $((SECONDS - started)) s"
exit $status
