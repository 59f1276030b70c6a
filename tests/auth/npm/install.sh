#!/usr/bin/env bash
# Installs the independent identity client into DEST from the committed lock file (npm ci), once for
# each version of the lock file; copies the cross-check script beside it.
#   install.sh <this folder> <dest folder> [npm]
set -euo pipefail
src=$1
dest=$2
npm=${3:-npm}
mkdir -p "$dest"
cp "$src/package.json" "$src/package-lock.json" "$src/crosscheck.js" "$dest/"
stamp=$(sha256sum "$src/package-lock.json" | cut -d' ' -f1)
if [ -f "$dest/node_modules/.sonvale-stamp" ] && [ "$(cat "$dest/node_modules/.sonvale-stamp")" = "$stamp" ]; then
  echo "independent client already installed"
  exit 0
fi
cd "$dest"
"$npm" ci --no-audit --no-fund --ignore-scripts
echo "$stamp" > node_modules/.sonvale-stamp
