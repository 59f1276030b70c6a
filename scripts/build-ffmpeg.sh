#!/usr/bin/env bash
# Builds the FFmpeg libraries the program links: Debian's FFmpeg source (with Debian's patches), fetched
# through apt, which checks it against the signed source indexes, and configured for what the engine
# plays and nothing else: MP3 and AAC (MPEG audio files, MP4/M4A and ADTS) from local files and from
# http(s) streams, with TLS from GnuTLS (it checks the peer's certificate and name against the system's
# trust store), and the resampler. LGPL, static libraries with
# position-independent code, SIMD on.
#
#   scripts/build-ffmpeg.sh   installs into .deps/ffmpeg (or $SONVALE_FFMPEG_PREFIX)
#
# A prefix already built from the same source version with the same configuration is kept as it is.
#   SONVALE_JOBS   parallel compile jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
prefix=${SONVALE_FFMPEG_PREFIX:-$root/.deps/ffmpeg}
work=$root/.deps/src
jobs=${SONVALE_JOBS:-$(nproc)}
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# Source indexes for the suites the machine installs binaries from (the security suite included), so
# the source is the same version as the distribution's FFmpeg, security fixes applied.
if ! apt-get source --print-uris -qq ffmpeg >/dev/null 2>&1; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $SUDO tee /etc/apt/sources.list.d/sonvale-deb-src.sources >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $SUDO tee /etc/apt/sources.list.d/sonvale-deb-src.list >/dev/null
  else
    echo "build-ffmpeg: no Debian package sources found to add source indexes for" >&2
    exit 1
  fi
  $SUDO apt-get update -qq
fi

# The newest source version of the configured suites, e.g. ffmpeg_5.1.9-0+deb12u1.dsc.
dsc=$(apt-get source --print-uris -qq ffmpeg | awk '$2 ~ /\.dsc$/ { print $2; exit }')
version=${dsc#ffmpeg_}
version=${version%.dsc}
if [ -z "$version" ]; then
  echo "build-ffmpeg: apt names no source version of ffmpeg" >&2
  exit 1
fi

cc=gcc
if command -v ccache >/dev/null 2>&1; then cc="ccache gcc"; fi
options=(
  --prefix="$prefix"
  --enable-static --disable-shared --enable-pic
  --enable-version3
  --disable-autodetect --disable-everything
  --disable-programs --disable-doc
  --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc
  --enable-swresample
  --enable-gnutls --enable-zlib
  --enable-x86asm
  --enable-decoder=mp3float,aac
  --enable-demuxer=mp3,mov,aac
  --enable-parser=mpegaudio,aac
  --enable-protocol=file,http,https,tls,tcp
)
stamp="$version ${options[*]}"
if [ -f "$prefix/.stamp" ] && [ "$(cat "$prefix/.stamp")" = "$stamp" ]; then
  echo "FFmpeg $version already built in $prefix"
  exit 0
fi

command -v nasm >/dev/null 2>&1 || { echo "build-ffmpeg: nasm is needed (scripts/install-deps.sh)" >&2; exit 1; }
mkdir -p "$work"
src=$work/ffmpeg-${version%%-*}
rm -rf "$src"
# apt checks each file against the signed source index before dpkg-source unpacks it and applies Debian's
# patches (as root, apt warns that it downloads without its sandbox user: expected here).
(cd "$work" && apt-get source -qq ffmpeg 2>&1 | grep -v "unsandboxed as root" || true)
[ -x "$src/configure" ] || { echo "build-ffmpeg: the source of ffmpeg $version did not unpack into $src" >&2; exit 1; }

build=$work/build-ffmpeg
rm -rf "$build" "$prefix"
mkdir -p "$build"
echo "Building FFmpeg $version into $prefix"
(cd "$build" && "$src/configure" --cc="$cc" "${options[@]}" >configure.log 2>&1) ||
  { tail -n 30 "$build/ffbuild/config.log" >&2; exit 1; }
make -C "$build" -j"$jobs" >"$build/make.log" 2>&1 || { tail -n 40 "$build/make.log" >&2; exit 1; }
make -C "$build" install >/dev/null
echo "$stamp" >"$prefix/.stamp"
rm -rf "$build" "$src"
echo "FFmpeg $version installed in $prefix"
