#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test; then builds
# the headless libraries' tests with AddressSanitizer and UndefinedBehaviorSanitizer in a second folder
# (build-sanitize/) and runs them. Exits non-zero when any build or test fails.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export VEXA_WERROR="${VEXA_WERROR:-ON}"
"$here/scripts/setup.sh"
build="${VEXA_BUILD_DIR:-$here/build}"
status=0
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 600 --no-tests=error) || status=1

"$here/scripts/setup.sh" --sanitize
# Memory errors, undefined behaviour and leaks fail their test. Before the leak check, each test
# program reaps the children its tests left running and lets Qt's pool threads end (testing/test_main.cpp).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=0"
export LSAN_OPTIONS="suppressions=$here/testing/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
(cd "${VEXA_SANITIZE_BUILD_DIR:-$build-sanitize}" &&
  ctest --output-on-failure -j "$(nproc)" --timeout 600 --no-tests=error -L headless) || status=1
exit $status
