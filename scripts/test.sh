#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (unit, slow and end-to-end) and the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [ "${SONVALE_SKIP_INSTALL:-}" != "1" ]; then bash scripts/install-deps.sh; fi
bash scripts/build.sh
build_dir=${SONVALE_BUILD_DIR:-build}
# Every QML module passes qmllint with no finding.
bash scripts/qmllint.sh "$build_dir"
cd "$build_dir"
# Each test gets its own session bus where it needs one; tests never touch the user's. Every test runs
# once: a test that fails once is a fault to find.
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
if [ "${SONVALE_SKIP_BENCH:-}" != "1" ] && [ -x bench/run-benchmarks.sh ]; then
  bench/run-benchmarks.sh
  # The full mix in real time against decoding alone, in short (figures printed, not judged).
  bench/audio/audio_realtime_bench --short
fi
# Each in a build folder of its own: a short run of every fuzz target on its corpus (SONVALE_FUZZ=0
# leaves it out; SONVALE_FUZZ_SECONDS sets each target's time), and, when asked, the whole suite under
# AddressSanitizer and UBSan (SONVALE_SANITIZE=1).
if [ "${SONVALE_FUZZ:-1}" != "0" ]; then bash "$root/scripts/fuzz.sh"; fi
if [ "${SONVALE_SANITIZE:-}" = "1" ]; then bash "$root/scripts/sanitize.sh"; fi
