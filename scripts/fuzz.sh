#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UBSan) into their own folder (build-fuzz/,
# or $SONVALE_FUZZ_BUILD_DIR) and runs each on its seed corpus in fuzz/corpus/ for a short while.
#   scripts/fuzz.sh [target...]   run every target (or the named ones: answer_models identity_replies
#                                 signin_redirect settings_reader) for SONVALE_FUZZ_SECONDS (default 15,
#                                 what the test run gives each; see the README for longer runs)
#   scripts/fuzz.sh --seeds       capture the seed corpora from the stand-in services again
# Inputs found on the way go to <build>/fuzz/corpus/<target>/ (kept between runs, never into the
# repository); a crash stops its target, leaves the input in <build>/fuzz/findings/<target>/ and fails
# the run. Replay one with: <build>/fuzz/fuzz_<target> <input file>
#   SONVALE_JOBS   parallel compile jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${SONVALE_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${SONVALE_JOBS:-$(nproc)}
seconds=${SONVALE_FUZZ_SECONDS:-15}
all_targets=(answer_models identity_replies signin_redirect settings_reader)

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONVALE_FUZZ=ON \
  -DSONVALE_WERROR=OFF >/dev/null

if [ "${1:-}" = "--seeds" ]; then
  cmake --build "$build_dir" --parallel "$jobs" --target sonvale-fuzz-seeds sonvale-standin
  export ASAN_OPTIONS="detect_leaks=0"
  rm -rf fuzz/corpus
  "$build_dir/fuzz/sonvale-fuzz-seeds" "$build_dir/bin/sonvale-standin" fuzz/corpus
  exit 0
fi

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then targets=("${all_targets[@]}"); fi
cmake --build "$build_dir" --parallel "$jobs" --target $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
failed=()
for target in "${targets[@]}"; do
  work="$build_dir/fuzz/corpus/$target"
  findings="$build_dir/fuzz/findings/$target"
  mkdir -p "$work" "$findings"
  echo "== fuzz_$target for ${seconds}s"
  if ! "$build_dir/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -dict="$root/fuzz/dict/$target.dict" -artifact_prefix="$findings/" -print_final_stats=1 \
       "$work" "$root/fuzz/corpus/$target" 2>"$build_dir/fuzz/$target.log"; then
    tail -n 60 "$build_dir/fuzz/$target.log"
    failed+=("$target")
  else
    grep -E '^stat::(number_of_executed_units|peak_rss_mb|new_units_added)' "$build_dir/fuzz/$target.log" || true
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build_dir/fuzz/findings/)" >&2
  exit 1
fi
