#!/usr/bin/env bash
# Draws the artwork of the first-run wizard: the six profession cards (an abstract motif per
# profession on its own gradient, each also in greys for a card that is not chosen), the done icon of
# the final screen and the unhappy face of the skip question.
#
#   generate-onboarding-art.sh OUTDIR
#
# Writes coderImage.png ... otherImage.png, their "<name>Grey.png" twins, onboardingDoneIcon.png and
# notSmileIcon.png into OUTDIR/images. Every picture is drawn at twice or four times its size and
# scaled down, which smooths its edges. Deterministic.
set -euo pipefail
export LC_ALL=C

out="$1/images"
mkdir -p "$out"

# shellcheck source=../drawing.sh
source "$(dirname "${BASH_SOURCE[0]}")/../drawing.sh"

# Cards: 360 x 100, drawn 720 x 200. name | left colour (r g b) | right colour (r g b) | motif (0..1)
row="floor(Y/28)"
CARDS=(
  "coder     24 40 96    30 140 150   lt(mod(Y,28),9)*bitor(between(X,40+mod($row*53,70),40+mod($row*53,70)+90+mod($row*97,200)),between(X,470+mod($row*31,50),470+mod($row*31,50)+40+mod($row*71,150)))*0.55"
  "designer  120 40 120  240 130 80    clip(0.55*lt(hypot(X-150,Y-100),72)+0.35*lt(hypot(X-235,Y-70),52)+0.8*lt(abs(hypot(X-560,Y-110)-62),5)+0.45*lt(abs(X-Y-380),4)*between(X,420,700),0,1)"
  "therapist 30 90 90    90 150 140    clip(0.7*lt(abs(mod(Y-22*sin(X/60),36)-18),3)+0.4*exp(-hypot(X-120,Y-100)/60),0,1)"
  "wellness  200 100 90  240 170 130   clip(exp(-hypot(X-540,Y-150)/70)+0.7*lt(abs(Y-152),2)+0.3*lt(abs(hypot(X-540,Y-150)-100),2),0,1)"
  "student   60 40 130   140 90 200    clip(0.6*between(Y,60+mod(floor(X/40)*37,70),200)*lt(mod(X,40),33)*between(X,440,680)+0.5*lt(abs(Y-40-0.2*X),3)*between(X,40,260),0,1)"
  "other     50 60 90    120 90 170    0.6*lt(hypot(mod(X,40)-20,mod(Y,40)-20),4)+0.4*exp(-hypot(X-600,Y-60)/60)"
)
# The card's round corners (radius 10, drawn 20).
corners="lte(hypot(max(max(20-X,X-699),0),max(max(20-Y,Y-179),0)),20)"
for c in "${CARDS[@]}"; do
  read -r name l0 l1 l2 r0 r1 r2 motif <<<"$c"
  # The gradient across, a motif lighter on it, and a soft shade behind the title in the middle.
  shade="(1-0.22*exp(-hypot((X-360)/4,Y-100)/90))"
  ch() { echo "clip(($1+($2-$1)*X/W+95*($motif))*$shade,0,255)"; }
  draw 720x200 360x100 "$(ch "$l0" "$r0")" "$(ch "$l1" "$r1")" "$(ch "$l2" "$r2")" "255*$corners" "$out/${name}Image.png"
  run -i "$out/${name}Image.png" -frames:v 1 -vf "hue=s=0" "$out/${name}ImageGrey.png"
done

# The warm gradient across a 384-wide drawing.
warm_r="253"
warm_g="(186-77*X/384)"
warm_b="(102+11*X/384)"

# Done: a disc in the warm gradient with a white check mark, in a faint halo. 120 x 120, drawn 480.
d="hypot(X-240,Y-240)"
disc="lt($d,180)"
halo="exp(-abs($d-196)/14)*gt($d,180)"
l1="between(((X-150)+(Y-250))/1.414,-10,82)*lt(abs((X-150)-(Y-250))/1.414,15)"
l2="between((X-208)*0.6727-(Y-308)*0.7399,-12,190)*lt(abs((X-208)*0.7399+(Y-308)*0.6727),15)"
check="bitor($l1,$l2)"
draw 480x480 120x120 "if($check*$disc,255,253)" "if($check*$disc,255,186-77*X/480)" "if($check*$disc,255,102+11*X/480)" \
  "clip(255*$disc+120*$halo,0,255)" "$out/onboardingDoneIcon.png"

# Not smiling: a ring with two eyes and a downturned mouth, in the warm gradient. 96 x 96, drawn 384.
d="hypot(X-192,Y-192)"
ring="lt(abs($d-165),11)"
eyes="bitor(lt(hypot(X-135,Y-155),19),lt(hypot(X-249,Y-155),19))"
mouth="lt(abs(hypot(X-192,Y-345)-110),10)*lt(Y,272)*between(X,110,274)"
face="bitor($ring,bitor($eyes,$mouth))"
draw 384x384 96x96 "$warm_r" "$warm_g" "$warm_b" "255*$face" "$out/notSmileIcon.png"
