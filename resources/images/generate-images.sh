#!/usr/bin/env bash
# Draws the layer artwork (soft gradients with a glow and faint rings, one palette per layer), the
# hour-of-day backgrounds (a sky of the hour over two ranges of hills, with sun, moon or stars) and the
# soft glow sprite of the animated background.
#
#   generate-images.sh OUTDIR
#
# Writes 101_1200.jpg (the built-in layer) into OUTDIR, <id>_1200.jpg for the other catalogue
# layers into OUTDIR/standin-media, every layer's picture again into OUTDIR/images (the panels'
# pictures), and bg.<hours>.jpg and glow.png into OUTDIR/images.
# Deterministic (no random input, bit-exact encoder).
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
  "111  53 10 13   252 134 89  825 216  64"
  "112  50 30 0   230 157 114  697 984  117"
  "113  43 34 41   229 163 87  298 819  69"
  "201  16 65 101   136 227 253  984 433  129"
  "202  7 46 66   163 211 229  969 460  115"
  "203  19 60 58   154 219 238  514 403  115"
  "301  30 43 62   62 100 186  368 749  55"
  "302  0 36 28   50 89 177  740 741  86"
  "303  30 21 69   55 105 181  396 375  55"
  "401  38 53 94   255 244 127  330 881  75"
  "402  36 56 62   252 217 166  327 436  110"
  "403  54 33 94   255 217 155  433 423  89"
  "501  52 4 37   231 152 145  817 437  121"
  "502  32 12 12   241 105 103  567 941  128"
  "503  75 21 14   228 105 117  841 390  107"
  "601  34 18 33   133 121 69  412 302  110"
  "602  50 19 0   163 125 111  299 439  106"
  "603  15 10 29   175 136 72  967 233  67"
  "701  44 7 61   202 168 255  301 489  101"
  "702  51 28 73   202 160 254  362 349  93"
  "703  11 20 35   223 144 231  790 991  111"
  "801  45 22 46   179 237 196  810 493  106"
  "802  15 43 37   211 244 222  457 323  100"
  "803  52 52 50   223 211 228  856 780  123"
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

# name | sky top (r g b) | sky at the horizon | light centre (x y, of 250 x 400), radius, strength |
# light colour | far hills | near hills | stars (0..1) | hill phase
BACKGROUNDS=(
  "bg.22-1   6 14 34    22 52 86     182 84 9 1.0     225 232 255   14 30 48    7 14 26    1.0  0.4"
  "bg.1-4    10 22 38   44 76 96     64 70 8 0.9      215 225 245   22 38 50    11 20 28   0.9  1.7"
  "bg.4-8    64 112 168 246 188 150  132 258 34 1.0   255 214 168   92 102 134  42 52 78   0.0  2.9"
  "bg.8-16   28 108 198 150 204 240  192 66 22 1.0    255 250 226   64 124 156  30 82 94   0.0  4.1"
  "bg.16-17  48 68 138  238 170 122  158 222 30 1.0   255 204 148   74 72 112   36 36 66   0.0  5.3"
  "bg.17-18  88 78 168  255 142 112  118 246 34 1.0   255 172 112   82 62 112   42 30 62   0.0  0.9"
  "bg.18-20  24 28 60   118 80 120   126 252 80 0.45  208 124 128   36 36 62    18 18 36   0.5  3.3"
  "bg.20-22  30 36 48   82 92 104    66 82 8 0.8      230 232 240   40 46 56    20 24 31   0.8  2.2"
)

# background TOP3 HORIZON3 CX CY RADIUS STRENGTH LIGHT3 FAR3 NEAR3 STARS PHASE: the filter graph of one
# background, drawn at a quarter of 1000 x 1600 and scaled up.
background() {
  local t=("$1" "$2" "$3") h=("$4" "$5" "$6") cx=$7 cy=$8 rad=$9 str=${10} l=("${11}" "${12}" "${13}")
  local f=("${14}" "${15}" "${16}") n=("${17}" "${18}" "${19}") stars=${20} p=${21}
  local d="hypot(X-$cx,Y-$cy)"
  local light="($str*exp(-($d/$rad)*($d/$rad))+0.35*$str*exp(-$d/($rad*3.5)))"
  local sky="min(Y/248,1)"
  local star="$stars*gt(mod(sin(X*12.9898+Y*78.233)*43758.5453,1),0.996)*(1-min(Y/248,1))*210"
  local far="(246+13*sin(X/41+$p)+6*sin(X/14.3+2*$p)+2*sin(X/5.1))"
  local near="(300+18*sin(X/63+2.3*$p)+7*sin(X/21+$p)+2*sin(X/7.7))"
  local expr=()
  for i in 0 1 2; do
    expr[i]="if(gt(Y,$near),${n[i]}*(1-0.35*(Y-$near)/102),if(gt(Y,$far),${f[i]},clip(${t[i]}+(${h[i]}-${t[i]})*$sky+${l[i]}*$light+$star,0,255)))"
  done
  echo "color=c=black:s=250x400:r=1:d=1,format=rgb24,geq=r='${expr[0]}':g='${expr[1]}':b='${expr[2]}',scale=1000:1600:flags=bicubic"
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
  mkdir -p "$out/images"
  for entry in "${BACKGROUNDS[@]}"; do
    read -r id rest <<<"$entry"
    file="$out/images/$id.jpg"
    # shellcheck disable=SC2086
    inputs+=(-f lavfi -i "$(background $rest)")
    outputs+=(-map "$i:v" -frames:v 1 -pix_fmt yuvj444p -q:v 4 -fflags +bitexact -flags +bitexact -f image2 "$file.part")
    files+=("$file") i=$((i + 1))
  done
  # The glow: the accent purple, its opacity a Gaussian bell (the blurred circle of the animated
  # background), drawn at half of 560 x 560.
  file="$out/images/glow.png"
  inputs+=(-f lavfi -i "color=c=black:s=280x280:r=1:d=1,format=rgba,geq=r=133:g=112:b=255:a='255*0.3*exp(-(hypot(X-140,Y-140)/52)*(hypot(X-140,Y-140)/52)/2)',scale=560:560:flags=bicubic")
  outputs+=(-map "$i:v" -frames:v 1 -fflags +bitexact -flags +bitexact -f image2 -c:v png "$file.part")
  files+=("$file") i=$((i + 1))
  # One process for all: starting the encoder costs more than drawing a picture.
  ffmpeg -nostdin -v error -y -filter_threads 1 "${inputs[@]}" "${outputs[@]}"
  for file in "${files[@]}"; do mv "$file.part" "$file"; done
  # The panels show every layer's picture from the shipped pictures, with no network.
  for entry in "${ARTWORK[@]}"; do
    read -r id rest <<<"$entry"
    file="$out/standin-media/${id}_1200.jpg"
    [[ $id == 101 ]] && file="$out/${id}_1200.jpg"
    cp "$file" "$out/images/${id}_1200.jpg"
  done
}

main "$@"
