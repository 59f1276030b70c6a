#!/usr/bin/env bash
# Configures and builds Sonvale with its tests into build/ (or $SONVALE_BUILD_DIR); with
# SONVALE_BUILD_TARGET, only that target and what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${SONVALE_BUILD_DIR:-build}
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONVALE_WERROR=$werror "$@"
cmake --build "$build_dir" --parallel "$(nproc)" ${SONVALE_BUILD_TARGET:+--target "$SONVALE_BUILD_TARGET"}
