# Shared by the scripts that draw the application's artwork with ffmpeg's per-pixel expressions.
# Source it; it defines:
#
#   run ARGS...     ffmpeg, quiet, overwriting, single-threaded (bit-exact output on every machine)
#   draw SIZE SMALL R G B A OUT [FIRST]
#                   a picture drawn SIZE (WxH) on a clear canvas, the colour of each pixel given by the
#                   expressions R, G and B and its opacity by A (an empty A draws an opaque picture),
#                   then scaled down to SMALL by area averaging, which smooths its edges (SMALL equal
#                   to SIZE keeps it). FIRST is a filter run on the canvas before the expressions (text
#                   they can read back with r(X,Y) and alpha(X,Y), for example).

run() { ffmpeg -nostdin -v error -y -filter_threads 1 "$@"; }

draw() {
  local size=$1 small=$2 r=$3 g=$4 b=$5 a=$6 out=$7 first=${8:-}
  # The canvas is clear: without an expression of its own the opacity is set full, or nothing shows.
  local graph="geq=r='$r':g='$g':b='$b':a='${a:-255}'"
  [[ -n $first ]] && graph="$first,$graph"
  [[ $small != "$size" ]] && graph+=",scale=${small/x/:}:flags=area"
  run -f lavfi -i "color=c=black@0:s=$size:d=1,format=rgba" -frames:v 1 -vf "$graph" "$out"
}
