#!/usr/bin/env bash
# Draws the layer artwork: soft gradients with a glow and faint rings, one palette per layer.
#
#   generate-images.sh OUTDIR
#
# Writes 101_1200.jpg (the built-in layer) into OUTDIR and <id>_1200.jpg for the stand-in layers
# 102..110 into OUTDIR/standin-media. Deterministic (no random input, bit-exact encoder).
set -euo pipefail
export LC_ALL=C

# id | top colour (r g b) | bottom colour (r g b) | glow centre (x y, of 1200) | ring spacing (px)
ARTWORK=(
  "101  40 28 90   230 120 110  600 420  90"
  "102  20 60 90   120 200 190  380 300  70"
  "103  60 20 50   240 150 90   820 360  110"
  "104  10 30 60   90 150 240   600 800  60"
  "105  50 50 20   220 200 120  300 700  100"
  "106  15 15 35   110 90 200   900 900  130"
  "107  70 30 20   250 180 100  500 250  80"
  "108  20 50 40   150 220 140  700 600  95"
  "109  35 20 70   200 140 230  250 350  75"
  "110  60 40 30   230 160 180  950 300  120"
)

# artwork R0 G0 B0 R1 G1 B1 CX CY RING: the filter graph of one picture: a vertical gradient, a
# radial glow and soft rings, drawn at a quarter of the size (the picture is smooth) and scaled up.
artwork() {
  local r0=$1 g0=$2 b0=$3 r1=$4 g1=$5 b1=$6 cx=$(($7 / 4)) cy=$(($8 / 4)) ring=$(($9 / 4))
  local d="hypot(X-$cx,Y-$cy)"
  local glow="exp(-($d/105)*($d/105))" rings="(0.5+0.5*cos($d/$ring*6.2832))*exp(-$d/175)"
  ch() { echo "clip($1+($2-$1)*(Y/H)+70*$glow+18*$rings,0,255)"; }
  echo "color=c=black:s=300x300:r=1:d=1,format=rgb24,geq=r='$(ch "$r0" "$r1")':g='$(ch "$g0" "$g1")':b='$(ch "$b0" "$b1")',scale=1200:1200:flags=bicubic"
}

main() {
  local out=${1:?usage: generate-images.sh OUTDIR} entry id i=0 file
  mkdir -p "$out/standin-media"
  local -a inputs=() outputs=() files=()
  for entry in "${ARTWORK[@]}"; do
    read -r id rest <<<"$entry"
    file="$out/standin-media/${id}_1200.jpg"
    [[ $id == 101 ]] && file="$out/${id}_1200.jpg"
    inputs+=(-f lavfi -i "$(artwork $rest)")
    outputs+=(-map "$i:v" -frames:v 1 -pix_fmt yuvj444p -q:v 3 -fflags +bitexact -flags +bitexact -f image2 "$file.part")
    files+=("$file") i=$((i + 1))
  done
  # One process for all: starting the encoder costs more than drawing a picture.
  ffmpeg -nostdin -v error -y -filter_threads 1 "${inputs[@]}" "${outputs[@]}"
  for file in "${files[@]}"; do mv "$file.part" "$file"; done
}

main "$@"
