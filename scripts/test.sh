#!/usr/bin/env bash
# Sets up, builds both builds and runs every test: the linux unit and
# end-to-end tests, the unit tests once more under the sanitizers, the
# companion and wizard tests under ThreadSanitizer, the windows build's
# 32-bit images checked without running them, and its 64-bit test twin
# under Wine in fresh WINEPREFIXes (these machines run no 32-bit code: the
# twin's green says the sources behave, the image checks that the product
# is the 32-bit program they were written for).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

bash scripts/setup-deps.sh

cmake --preset linux >/dev/null
cmake --build --preset linux
cmake --preset windows >/dev/null
cmake --build --preset windows
cmake --preset x64-test-twin >/dev/null
cmake --build --preset x64-test-twin
# Release as a packager builds it: CMake's own Release flags must compile
# warning-free too.
cmake --preset release >/dev/null
cmake --build --preset release
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize --target unit_tests
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target unit_tests

status=0
# The unit tests of the stand-in's windows and browser view need a display;
# the end-to-end tests start their own.
echo "== linux: unit and end-to-end tests"
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset linux -j 2 || status=1
echo "== linux: unit tests under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer"
LSAN_OPTIONS="suppressions=$here/tests/lsan.supp" \
  xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset sanitize -R '^unit_tests$' || status=1
echo "== linux: the companion and wizard unit tests under ThreadSanitizer"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  xvfb-run -a -s "-screen 0 1024x768x24" build/tsan/unit_tests --gtest_filter='Companion*:Wizard*' ||
  status=1
echo "== windows: the product's 32-bit images, checked without running them"
bash tests/images/check_images.sh build/windows || status=1
bash tests/images/check_images_test.sh build/x64-test-twin || status=1
echo "== windows, 64-bit test twin: unit tests under Wine"
# The tests of the browser container and the wizard's close make windows,
# which Wine cannot do without a display.
twin=build/x64-test-twin
xvfb-run -a -s "-screen 0 1024x768x24" bash scripts/wine-unit-tests.sh $twin || status=1
bash tests/wine/export_test.sh $twin || status=1
bash tests/wine/wizard_window_test.sh $twin || status=1
bash tests/wine/sign_test.sh $twin || status=1
bash tests/wine/library_search_test.sh $twin || status=1
echo "== the images inside setup.exe: palette, no metadata, recorded sizes"
bash tests/image_sizes_test.sh || status=1
bash tests/e2e/wine_e2e.sh $twin || status=1
echo "== linux: quiet end-to-end tests under the sanitizers"
bash scripts/sanitize-e2e.sh || status=1
echo "== fuzz targets: regression inputs and a short run each"
bash scripts/fuzz.sh || status=1
echo "== pages: scripts in the old engine's dialect, markup in HTML 4.01 Transitional"
node scripts/check-pages.js resources/pages/*.htm || status=1
echo "== clang-tidy"
bash scripts/tidy.sh || status=1
exit $status
