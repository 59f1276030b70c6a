#!/usr/bin/env bash
# Lints the QML modules made with LINT (the `<module>_qmllint` targets behind `sonvale_qmllint`) and
# fails on any finding: qmllint's own exit code, and any warning or error line it prints (some
# categories only print). Usage: scripts/qmllint.sh [build-dir]
set -uo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-${SONVALE_BUILD_DIR:-build}}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake --build "$build_dir" --target sonvale_qmllint >"$log" 2>&1
status=$?
findings=$(grep -E '^(Warning|Error|Info|Critical): ' "$log")
if [ $status -ne 0 ] || [ -n "$findings" ]; then
  cat "$log"
  echo "qmllint: the QML modules have findings (exit $status)" >&2
  exit 1
fi
echo "qmllint: every QML module is clean"
