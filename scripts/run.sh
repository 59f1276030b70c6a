#!/usr/bin/env bash
# Installs what is needed, builds, and runs Sonvale. Without a sonvale.conf naming real services, the
# loopback stand-in serves the backend, the identity service and the telemetry intakes.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${SONVALE_SKIP_INSTALL:-}" != "1" ]; then bash scripts/install-deps.sh; fi
# The same build folder as the test command; only the program, its data and the stand-in are built.
SONVALE_BUILD_TARGET=sonvale_program bash scripts/build.sh
build_dir=${SONVALE_BUILD_DIR:-build}
resources="$PWD/$build_dir/share/sonvale"

# Registers the built program for the user as the handler of the sign-in redirect's scheme, so a web
# sign-in can come back to it: a desktop entry in the user's applications folder, made the default
# for x-scheme-handler/tidewood with xdg-mime. Without xdg-mime the entry is still written and the run
# goes on.
register_url_scheme() {
  local entry="$1/share/applications/io.sonvale.Sonvale.desktop"
  local apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
  if [ ! -f "$entry" ]; then
    echo "No desktop entry at $entry: the tidewood: scheme is not registered."
    return 0
  fi
  mkdir -p "$apps" && cp "$entry" "$apps/io.sonvale.Sonvale.desktop" || return 0
  if ! command -v xdg-mime >/dev/null 2>&1; then
    echo "xdg-mime not found: the tidewood: scheme is not registered (install xdg-utils)."
    return 0
  fi
  if ! xdg-mime default io.sonvale.Sonvale.desktop x-scheme-handler/tidewood; then
    echo "xdg-mime could not register the tidewood: scheme."
  fi
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$apps" >/dev/null 2>&1 || true
  fi
  return 0
}
register_url_scheme "$build_dir"

standin_pid=""
if [ -z "${SONVALE_CONFIG:-}" ] && [ ! -f "$resources/sonvale.conf" ]; then
  port=${SONVALE_STANDIN_PORT:-8787}
  "$build_dir/bin/sonvale-standin" --port "$port" --media "$resources/standin-media" --resources "$resources" \
    > "$build_dir/standin.log" 2>&1 &
  standin_pid=$!
  trap '[ -n "$standin_pid" ] && kill "$standin_pid" 2>/dev/null' EXIT
  export SONVALE_BACKEND_BASEURL="http://127.0.0.1:$port"
  echo "Stand-in services on http://127.0.0.1:$port (log: $build_dir/standin.log)"
fi

export SONVALE_RESOURCES="$resources"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running under a virtual X server with audio to the null device."
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  xvfb-run -a "$build_dir/bin/sonvale" "$@"
  exit $?
fi
"$build_dir/bin/sonvale" "$@"
