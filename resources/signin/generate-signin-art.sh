#!/usr/bin/env bash
# Draws the artwork of the signed-out screens: the Amazon and Google marks of the web sign-in buttons,
# five portraits of made-up listeners for the testimonials (abstract figures, no real person), the soft
# backdrop of the testimonial carousel and the success illustration.
#
#   generate-signin-art.sh OUTDIR FONTFILE
#
# Writes amazonlogo.png, googlelogo.png, testimonial1..5.png, TestimonialBackground.png and
# illustrationSuccessCheck.png into OUTDIR/images. Every picture is drawn at four times its size and
# scaled down, which smooths its edges. Deterministic.
set -euo pipefail
export LC_ALL=C

out="$1/images"
font="$2"
mkdir -p "$out"

# shellcheck source=../drawing.sh
source "$(dirname "${BASH_SOURCE[0]}")/../drawing.sh"

# Google: a four-colour ring open at the upper right, with the blue bar into its middle.
# Drawn 384 x 384, centre 192, outer radius 176, inner 108.
g_ang="atan2(Y-192,X-192)*57.2958"
g_d="hypot(X-192,Y-192)"
g_ring="between($g_d,108,176)*not(between($g_ang,-42,0)*lt(Y,172))"
g_bar="between(Y,154,222)*between(X,190,368)*lt($g_d,176)"
g_blue="bitor(between($g_ang,-1,50)*$g_ring,$g_bar)"
g_green="between($g_ang,50,138)*$g_ring"
g_yellow="bitor(gt($g_ang,138),lt($g_ang,-158))*$g_ring"
g_red="between($g_ang,-158,-1)*$g_ring*not($g_bar)"
pick() { echo "if($g_blue,$1,if($g_green,$2,if($g_yellow,$3,if($g_red,$4,0))))"; }
draw 384x384 96x96 "$(pick 66 52 251 234)" "$(pick 133 168 188 67)" "$(pick 244 83 5 53)" \
  "255*bitor(bitor($g_blue,$g_green),bitor($g_yellow,$g_red))" "$out/googlelogo.png"

# Amazon: a white "a" over an orange smile that ends in a small hook to the right.
# The smile is a band along the lower part of a circle; the hook a short stroke up from its end.
a_d="hypot(X-182,Y+150)"
a_smile="lt(abs($a_d-420),15)*between(X,62,318)*gt(Y,200)"
a_hook="lt(abs((X-318)*0.6+(Y-262)*0.8),13)*between((X-318)*0.8-(Y-262)*0.6,-8,46)"
a_hook2="lt(abs((X-318)*0.94-(Y-262)*0.34),13)*between((X-318)*0.34+(Y-262)*0.94,-40,6)"
a_mark="bitor($a_smile,bitor($a_hook,$a_hook2))"
draw 384x384 96x96 "if($a_mark,255,r(X,Y))" "if($a_mark,153,g(X,Y))" "if($a_mark,0,b(X,Y))" "if($a_mark,255,alpha(X,Y))" \
  "$out/amazonlogo.png" "drawtext=fontfile='$font':text='a':fontsize=300:fontcolor=white:x=(w-text_w)/2-4:y=10"

# Portraits: a made-up listener as a soft figure (hair, face, shoulders) on a glowing backdrop.
# backdrop top | backdrop bottom | skin | hair | clothes | hair length (px below the crown)
PEOPLE=(
  "122 92 230  240 120 120  236 196 170  70 40 30    250 250 250  40"
  "40 120 170  120 210 200  198 150 120  30 25 25    60 70 110    10"
  "210 110 90  250 180 110  150 100 75   20 15 20    120 60 160   70"
  "60 70 140   160 130 230  226 180 150  150 110 60  40 110 90     0"
  "150 70 140  250 160 130  112 74 56    35 20 20    230 170 60   55"
)
i=0
for p in "${PEOPLE[@]}"; do
  i=$((i + 1))
  read -r t0 t1 t2 b0 b1 b2 s0 s1 s2 h0 h1 h2 c0 c1 c2 hl <<<"$p"
  head="lt(hypot((X-400)*1.08,Y-340),150)"
  hair="bitor(lt(hypot(X-400,Y-310),172)*lt(Y,300+$hl*2)*not(lt(hypot((X-400)*1.08,Y-365),140)*gt(Y,282)),0)"
  body="lt(hypot((X-400)/1.35,(Y-830)/1.05),300)"
  neck="between(X,350,450)*between(Y,440,560)"
  glow="exp(-hypot(X-400,Y-330)/420)"
  ch() { # backdrop-top backdrop-bottom skin hair clothes
    echo "if($body,$5,if($hair,$4,if(bitor($head,$neck),$3*(1-0.18*gt(Y,470)),clip($1+($2-$1)*Y/H+60*$glow,0,255))))"
  }
  draw 800x800 200x200 "$(ch "$t0" "$b0" "$s0" "$h0" "$c0")" "$(ch "$t1" "$b1" "$s1" "$h1" "$c1")" \
    "$(ch "$t2" "$b2" "$s2" "$h2" "$c2")" "" "$out/testimonial$i.png"
done

# The carousel's backdrop: two broad glows, violet and coral, on near-black; already soft, and fading
# out towards its top edge so that it melts into the screen above it.
bg="exp(-hypot((X-130)/1.6,Y-90)/90)"
bg2="exp(-hypot((X-400)/1.6,Y-170)/100)"
draw 500x280 500x280 "clip(12+70*$bg+90*$bg2,0,255)" "clip(12+45*$bg+40*$bg2,0,255)" "clip(18+140*$bg+60*$bg2,0,255)" \
  "255*pow(clip(Y/90,0,1),1.5)" "$out/TestimonialBackground.png"

# Success: a disc on the accent gradient with a white check mark, in a faint halo.
d="hypot(X-400,Y-400)"
disc="lt($d,300)"
seg1="lt(abs((X-255)*0.7071-(Y-405)*0.7071),30)*between((X-255)*0.7071+(Y-405)*0.7071,-25,166)"
seg2="lt(abs((X-355)*0.7071+(Y-505)*0.7071),30)*between((X-355)*0.7071-(Y-505)*0.7071,-25,308)"
check="bitor($seg1,$seg2)"
# The halo dies out before the picture's edge, so no square shows around it.
halo="exp(-($d-300)/40)*gt($d,300)*clip((395-$d)/70,0,1)"
grad() { echo "($1+($2-$1)*clip((X-100)/300,0,1)+($3-$2)*clip((X-400)/300,0,1))"; }
draw 800x800 200x200 "if($check*$disc,255,$(grad 133 255 255))" "if($check*$disc,255,$(grad 112 112 173))" \
  "if($check*$disc,255,$(grad 255 112 112))" "if($disc,255,110*$halo)" "$out/illustrationSuccessCheck.png"
