#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (unit, slow and end-to-end) and the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${SONVALE_SKIP_INSTALL:-}" != "1" ]; then bash scripts/install-deps.sh; fi
bash scripts/build.sh
build_dir=${SONVALE_BUILD_DIR:-build}
cd "$build_dir"
# Each test gets its own session bus where it needs one; tests never touch the user's.
# A test that moves the manual clock against real-time decoders can lose a race on a loaded machine;
# it gets up to three tries.
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --repeat until-pass:3
if [ "${SONVALE_SKIP_BENCH:-}" != "1" ] && [ -x bench/run-benchmarks.sh ]; then
  bench/run-benchmarks.sh
  # The full mix in real time against decoding alone, in short (figures printed, not judged).
  bench/audio/audio_realtime_bench --short
fi
