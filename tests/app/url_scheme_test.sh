#!/usr/bin/env bash
# The run command's URL scheme registration, on its own: with xdg-mime the built program's desktop
# entry is copied to the user's applications and becomes the default for x-scheme-handler/tidewood;
# without xdg-mime the entry is still written and nothing fails.
# usage: url_scheme_test.sh <source dir> <build dir>
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Only the function, not the rest of the run command (which builds and starts the program).
sed -n '/^register_url_scheme() {/,/^}/p' "$source_dir/scripts/run.sh" > "$work/register.sh"
grep -q 'xdg-mime default' "$work/register.sh" || fail "register_url_scheme not found in scripts/run.sh"
# shellcheck disable=SC1091
source "$work/register.sh"

export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_DATA_DIRS="$work/data"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
entry="$XDG_DATA_HOME/applications/io.sonvale.Sonvale.desktop"

if command -v xdg-mime >/dev/null 2>&1; then
  register_url_scheme "$build_dir" || fail "registration failed"
  [ -f "$entry" ] || fail "no desktop entry in the user's applications"
  grep -q "^Exec=\"$build_dir/bin/sonvale\" %u$" "$entry" || fail "the entry does not start the built program: $(grep ^Exec= "$entry" | head -1)"
  grep -q '^MimeType=x-scheme-handler/tidewood;$' "$entry" || fail "the entry does not name the scheme"
  handler=$(xdg-mime query default x-scheme-handler/tidewood)
  [ "$handler" = "io.sonvale.Sonvale.desktop" ] || fail "default handler is '$handler'"
else
  echo "xdg-mime is not installed here: only the path without it is checked"
fi

# Without xdg-mime: the entry is written, the function succeeds.
rm -rf "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
mkdir -p "$work/bin" "$XDG_CONFIG_HOME"
for tool in mkdir cp; do ln -s "$(command -v $tool)" "$work/bin/$tool"; done
output=$(PATH="$work/bin" register_url_scheme "$build_dir") || fail "registration without xdg-mime failed"
[ -f "$entry" ] || fail "no desktop entry without xdg-mime"
case "$output" in *"xdg-mime not found"*) ;; *) fail "no word about the missing xdg-mime: $output" ;; esac

# Without a built entry: nothing written, no failure.
rm -rf "$XDG_DATA_HOME"
register_url_scheme "$work/nowhere" >/dev/null || fail "registration without an entry failed"
[ ! -e "$entry" ] || fail "an entry appeared from nowhere"
echo "PASS"
