#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into its own folder
# (build-asan/, or $SONVALE_ASAN_BUILD_DIR) and runs the whole test suite there; a sanitizer finding
# fails the test it happens in. Leaks are checked at each test program's exit; scripts/lsan.supp lists
# the only ones that are by design. Extra arguments go to ctest (for example -R test_audio or -L unit).
#   SONVALE_JOBS   parallel compile and test jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${SONVALE_ASAN_BUILD_DIR:-build-asan}
jobs=${SONVALE_JOBS:-$(nproc)}
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONVALE_SANITIZE=ON -DSONVALE_WERROR=$werror
cmake --build "$build_dir" --parallel "$jobs"

# Child processes (the stand-in, the application under the end-to-end tests) inherit these.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
cd "$build_dir"
ctest --output-on-failure --parallel "$jobs" --timeout 1200 "$@"
