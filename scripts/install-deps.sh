#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Sonvale needs.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-tools-dev
  qt6-networkauth-dev qt6-positioning-dev libqt6positioning6-plugins qt6-lottie-dev qt6-svg-dev
  qt6-shadertools-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtqml-models
  qml6-module-qttest qml6-module-qtquick-shapes qml6-module-qt-labs-lottieqt qml6-module-qtpositioning
  qt6-qpa-plugins
  # async, containers, secrets
  qcoro-qt6-dev qtkeychain-qt6-dev libtsl-ordered-map-dev
  # the Secret Service client library QtKeychain loads at run time
  libsecret-1-0
  # audio
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libsdl2-dev sox ffmpeg
  # building FFmpeg's libraries from Debian's source (scripts/build-ffmpeg.sh): unpacking, SIMD
  dpkg-dev xz-utils nasm libgnutls28-dev
  # a server with a certificate nobody vouches for, in the decoder's tests
  openssl
  # crypto, storage, encoding
  libssl-dev libtommath-dev libsqlite3-dev libnanopb-dev nanopb zlib1g-dev libsystemd-dev
  # text: user-perceived characters by the current Unicode rules
  libicu-dev
  # the bus client library, for what Qt does not reach on the application's own connection
  libdbus-1-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev xvfb xauth dbus dbus-x11
  # a real Secret Service for the keyring test
  gnome-keyring
  # resources
  fonts-inter
  fonts-material-design-icons-iconfont
  # sanitizer and fuzz builds (scripts/sanitize.sh, scripts/fuzz.sh): clang with libFuzzer
  clang libclang-rt-14-dev
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${packages[@]}"

# Node.js and npm for the test that signs in with an independent identity client. A Node.js that is
# already installed (from elsewhere, with its own npm) is kept; otherwise Debian's.
node_packages=()
if ! command -v node >/dev/null 2>&1 && ! command -v nodejs >/dev/null 2>&1; then node_packages+=(nodejs); fi
if ! command -v npm >/dev/null 2>&1; then node_packages+=(npm); fi
if [ "${#node_packages[@]}" -gt 0 ]; then
  $SUDO apt-get install -y -qq --no-install-recommends "${node_packages[@]}"
fi

# The end-to-end tests of the window: keys and clicks, and screenshots of the virtual screen.
$SUDO apt-get install -y -qq --no-install-recommends xdotool x11-apps
# The end-to-end harness's screenshots (ImageMagick's import) and the URL scheme registration of
# scripts/run.sh (xdg-mime).
$SUDO apt-get install -y -qq --no-install-recommends imagemagick xdg-utils
# The window's taskbar state on X11.
$SUDO apt-get install -y -qq --no-install-recommends libxcb1-dev

# The FFmpeg libraries the program links, built from Debian's source for the formats the engine plays
# (into .deps/ffmpeg; kept when already built from the same source and configuration).
bash "$(dirname "$0")/build-ffmpeg.sh"
