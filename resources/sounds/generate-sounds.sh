#!/usr/bin/env bash
# Synthesises every built-in recording and the stand-in media set.
#
#   generate-sounds.sh OUTDIR
#
# Writes the built-in sounds into OUTDIR and the stand-in media into OUTDIR/standin-media.
# The output is deterministic: sox runs in repeatable mode (-R, fixed noise seed), every other random
# choice comes from bash's RANDOM seeded per recording, and the encoders run bit-exact.
# Independent recordings are made in parallel (SONVALE_SYNTH_JOBS, default: the number of cores).
#
# Layout: one function per family (pad, weather, pulse, action, tone), and one table per family
# with the parameters of each recording.
#
# Levels: every recording is peak-normalised with headroom, except those that replace one another at
# random, which share an integrated loudness instead (see loudness_target). Weather recordings are
# beds that the player crossfades into one another: they are steady to both ends (no fades of their
# own) and carry no DC offset. A gapless m4a loop is encoded with a lead-in taken from its own end, so
# the encoder never starts cold on the loop's first samples.
set -euo pipefail
export LC_ALL=C

OUT_SR=44100 # every recording ships at this rate
SR=$OUT_SR    # the rate a family synthesises at; the low-passed families (pads, wind) use less
SELF=$(readlink -f "${BASH_SOURCE[0]}")

# ---------------------------------------------------------------------------------------------
# Parameter tables
# ---------------------------------------------------------------------------------------------

# Pads, drones and songs.
#   seconds per chord | wave | detune (cents) | low-pass (Hz) | tremolo (Hz) | tremolo depth (%) |
#   reverb (%) | shape (song: faded in and out; loop: seamless period) | chords (MIDI notes, dot-joined)
# The length is the number of chords times the seconds per chord.
declare -A PAD=(
  [free]="12 sine 5 2400 0.11 25 80 song 48.55.64.71.74 45.52.60.67.71 41.48.57.64.71 43.50.55.62.64 40.47.55.62.67 41.48.57.64.67"
  [free-2]="13 triangle 4 1500 0.08 30 85 song 50.57.65.72.76 43.50.59.65.69 46.53.62.69 45.52.60.67 48.55.64.69 50.57.65.72"
  [free-3]="12 sine 6 2800 0.14 20 75 song 51.58.67.74 48.55.63.70.74 44.51.60.67.70 46.53.58.65 43.50.58.65 44.51.60.67"
  [free-4]="14 triangle 3 1300 0.06 35 90 song 45.52.60.71 41.48.57.64 48.55.64.71 43.50.59.69 38.50.57.65.76"
  [free-5]="12 sine 5 2200 0.09 25 85 song 41.48.57.64.71 41.50.55.62.71 40.47.55.62.67 45.52.60.67.71 38.50.57.64.69 48.55.62.67"
  [Layer101]="10 sine 7 1800 0.07 30 90 loop 44.51.58.63.70 44.51.56.63.68 41.48.56.63.68 46.53.58.65.70"
  [guide-1]="7 sine 4 2600 0.20 20 70 loop 60.67.72.76 57.64.69.72 62.69.74.77 59.67.71.74"
  [guide-2]="7 triangle 4 1700 0.15 25 75 loop 55.62.67.71 52.59.64.67 57.64.69.72 55.62.66.71"
  [guide-3]="7 sine 6 2200 0.25 20 80 loop 53.60.65.69.72 50.57.62.65.69 55.62.67.70 53.60.64.69"
  [guide-4]="7 triangle 3 1500 0.12 30 80 loop 57.64.69.73 54.61.66.69 50.57.62.66 52.59.64.68"
  [onboarding]="10 triangle 5 4000 0.09 25 85 loop 48.55.62.67.74 45.52.59.64.71 41.48.55.62.69 43.50.57.62.67"
  [song-1]="12 sine 5 2000 0.10 25 80 song 50.57.64.69.73 47.54.62.66.69 43.50.59.62.66 45.52.61.64.69 42.49.57.64 43.50.59.66"
  [song-2]="13 triangle 4 1400 0.07 30 85 song 52.59.67.71.74 48.55.64.67.71 45.52.60.64.67 47.54.62.66.71 43.50.59.62 45.52.60.67"
  [song-3]="12 sine 6 2600 0.13 20 80 song 49.56.64.68.71 45.52.61.64.68 42.49.57.61.64 44.51.59.63.66 40.47.56.59 42.49.57.64"
  [Layer102]="10 sine 6 2000 0.08 30 85 loop 47.54.61.66 43.50.57.62 45.52.59.64"
  [Layer103]="10 triangle 4 1400 0.05 35 90 loop 38.45.52.57.64 36.43.50.55.62 41.48.55.60.67"
  [Layer104]="10 sine 8 3000 0.12 20 80 loop 60.67.71.74.79 57.64.67.72.76 62.65.69.74.77"
  [Layer105]="10 triangle 5 1800 0.09 25 85 loop 42.49.56.61.68 45.52.57.64.69 40.47.54.59.66"
  [Layer106]="10 sine 3 1500 0.06 40 90 loop 33.40.45.52 31.38.43.50 36.43.48.55"
  [Layer107]="10 sine 7 2600 0.16 25 75 loop 53.60.65.69.72 58.65.70.74 55.62.67.70.74"
  [Layer108]="10 triangle 6 2200 0.10 30 85 loop 46.53.58.62.65 51.58.63.67 44.51.56.60.63"
  [Layer109]="10 sine 5 2000 0.07 30 90 loop 55.62.69.74 52.59.66.71 57.64.71.76"
  [Layer111]="10 sine 4 1700 0.07 25 75 loop 47.54.59.63.66 44.49.56.61 52.59.66.71"
  [Layer112]="10 triangle 3 1700 0.13 25 90 loop 47.54.57.62.66 44.49.56.61 52.59.62.67.71"
  [Layer113]="10 triangle 7 1700 0.09 30 75 loop 42.47.54.59 39.46.53.58 47.54.59.63.66"
  [Layer201]="10 triangle 3 2000 0.05 25 80 loop 52.59.62.67.71 49.54.61.66 57.62.69.74"
  [Layer202]="10 triangle 4 1700 0.13 35 80 loop 55.62.67.71.74 52.57.64.69 60.67.70.75.79"
  [Layer203]="10 sine 6 2300 0.09 25 80 loop 50.57.64.69 47.54.59.63.66 55.60.67.72"
  [Layer301]="10 sine 6 1400 0.09 35 75 loop 38.45.48.53.57 35.40.47.52 43.48.55.60"
  [Layer302]="10 sine 7 1400 0.09 25 85 loop 38.45.52.57 35.42.49.54 43.50.53.58.62"
  [Layer303]="10 triangle 6 1400 0.05 20 85 loop 38.45.48.53.57 35.42.45.50.54 43.50.53.58.62"
  [Layer401]="10 triangle 6 3000 0.09 30 85 loop 65.70.77.82 62.69.74.78.81 70.75.82.87"
  [Layer402]="10 sine 5 3000 0.05 35 90 loop 58.65.68.73.77 55.60.67.72 63.68.75.80"
  [Layer403]="10 triangle 5 3000 0.05 35 75 loop 63.70.73.78.82 60.67.70.75.79 68.75.82.87"
  [Layer501]="10 sine 4 2300 0.13 25 90 loop 43.50.55.59.62 40.47.52.56.59 48.55.62.67"
  [Layer502]="10 sine 3 1700 0.05 35 75 loop 41.48.53.57.60 38.43.50.55 46.51.58.63"
  [Layer503]="10 sine 3 1700 0.13 20 90 loop 41.46.53.58 38.43.50.55 46.53.56.61.65"
  [Layer601]="10 triangle 6 1300 0.07 30 75 loop 36.43.48.52.55 33.40.45.49.52 41.48.53.57.60"
  [Layer602]="10 triangle 5 1300 0.07 25 80 loop 33.40.47.52 30.35.42.47 38.45.50.54.57"
  [Layer603]="10 triangle 3 1300 0.07 35 90 loop 35.40.47.52 32.39.42.47.51 40.47.52.56.59"
  [Layer701]="10 sine 4 2800 0.07 20 80 loop 53.58.65.70 50.55.62.67 58.65.68.73.77"
  [Layer702]="10 sine 5 2800 0.07 30 90 loop 60.65.72.77 57.64.71.76 65.72.77.81.84"
  [Layer703]="10 triangle 4 2800 0.07 35 85 loop 57.64.71.76 54.61.68.73 62.67.74.79"
  [Layer801]="10 triangle 5 2000 0.11 35 80 loop 49.56.63.68 46.53.60.65 54.61.66.70.73"
  [Layer802]="10 sine 5 2300 0.13 20 85 loop 51.58.63.67.70 48.55.60.64.67 56.61.68.73"
  [Layer803]="10 sine 7 1700 0.13 30 85 loop 46.53.58.62.65 43.48.55.60 51.58.61.66.70"
  [Layer110]="10 triangle 4 1600 0.11 25 80 loop 44.51.55.60.63 49.56.60.65 47.54.59.63.66"
)

# Weather textures.
#   family | seconds | seed | intensity (rain, wind) or rain intensity and thunder intensity (thunder)
declare -A WEATHER=(
  [light_rain_1]="rain 32 101 light"   [light_rain_2]="rain 32 102 light"   [light_rain_3]="rain 32 103 light"
  [light_rain_4]="rain 32 104 light"   [light_rain_5]="rain 32 105 light"   [light_rain_6]="rain 32 106 light"
  [heavy_rain_1]="rain 32 201 heavy"   [heavy_rain_2]="rain 32 202 heavy"   [heavy_rain_3]="rain 32 203 heavy"
  [light_wind_1]="wind 32 301 light"   [light_wind_2]="wind 32 302 light"
  [heavy_wind_1]="wind 32 401 heavy"   [heavy_wind_2]="wind 32 402 heavy"
  [heavy_wind_3]="wind 32 403 heavy"   [heavy_wind_4]="wind 32 404 heavy"
  [light_thunders_1]="thunder 36 501 light light" [light_thunders_2]="thunder 36 502 light light"
  [light_thunders_3]="thunder 36 503 light light" [light_thunders_4]="thunder 36 504 light light"
  [heavy_thunders_1]="thunder 36 601 heavy heavy" [heavy_thunders_2]="thunder 36 602 heavy heavy"
  [heavy_thunders_3]="thunder 36 603 heavy heavy" [heavy_thunders_4]="thunder 36 604 heavy heavy"
  [light_rain_light_thunders_1]="thunder 36 701 light light"
  [heavy_rain_light_thunders_1]="thunder 36 801 heavy light"
  [ice_1]="ice 32 901"
)

# loudness_target NAME: the integrated loudness (LUFS) a recording is brought to, in REPLY; empty for
# the peak-normalised ones. Recordings that replace one another at random share one: the free songs,
# and the weather recordings a weather name draws from (a name draws every recording that begins with
# it, so heavy_rain_light_thunders_1 is a heavy_rain recording too).
loudness_target() {
  case $1 in
    free | free-*) REPLY=-18 ;;
    heavy_rain_*) REPLY=-23 ;;
    light_rain_*) REPLY=-25 ;;
    heavy_thunders_*) REPLY=-25 ;;
    light_thunders_*) REPLY=-27.5 ;;
    heavy_wind_*) REPLY=-22 ;;
    light_wind_*) REPLY=-25 ;;
    ice_*) REPLY=-24 ;;
    *) REPLY= ;;
  esac
}

# Pulse presets (1..9), each played at 60, 67 and 74 beats per minute.
#   pattern of one bar in eighths (K kick, k soft kick, t tick, s shaker, r wood, b bell, . rest) |
#   kick start Hz | kick end Hz | kick length (ms) | tick high-pass Hz | bell MIDI note | reverb (%)
declare -A PULSE=(
  [1]="K.t.K.t. 100 45 300 6000 72 30"
  [2]="K.s.k.s. 90 42 320 5000 69 35"
  [3]="Kk..Kk.. 80 40 280 7000 67 25"
  [4]="K.r.t.r. 110 50 260 6500 74 30"
  [5]="b.t.b.t. 95 48 300 5500 76 45"
  [6]="K.ssK.ss 85 44 300 4500 71 30"
  [7]="K..rK.r. 105 46 270 6000 64 35"
  [8]="Ktttkttt 120 55 220 8000 79 25"
  [9]="K.b.k.b. 90 45 300 6000 67 40"
)
PULSE_TEMPI=(60 67 74)
PULSE_BEATS=16 # four bars of four
AAC_LEAD_IN=2048 # samples of a loop's end encoded before its start (two AAC frames), then cut

# Short sounds: guide answers and actions.
#   list of events "start:MIDI:seconds:level" | reverb (%) | noise sweep (yes/no)
declare -A ACTION=(
  [next]="0:76:0.45:0.8 0.09:81:0.6:0.7|40|no"
  [skip]="0:81:0.35:0.6 0.08:76:0.5:0.6|35|yes"
  [success]="0:72:1.2:0.7 0.08:76:1.1:0.6 0.16:79:1.0:0.6 0.26:84:1.4:0.7|60|no"
)

# Plain tones for tests: frequency | seconds | level (dBFS) | container.
declare -A TONE=(
  [tone-440]="440 40 -12 mp3"
  [tone-660]="660 40 -12 mp3"
  [tone-880]="880 40 -12 m4a"
)

# ---------------------------------------------------------------------------------------------
# Helpers
# ---------------------------------------------------------------------------------------------

SOX="sox -R -V1"

# The helpers below answer in REPLY and start no process: a job calls them hundreds of times.

# pitch MIDI [CENTS]: sox's frequency notation "%semitones" (relative to A 440 Hz).
pitch() {
  local c=$((($1 - 69) * 100 + ${2:-0})) sign=
  ((c < 0)) && sign=- c=$((-c))
  printf -v REPLY '%%%s%d.%02d' "$sign" $((c / 100)) $((c % 100))
}

# secs MILLISECONDS: seconds as a decimal text.
secs() { printf -v REPLY '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }

# raw OUT CHANNELS [LEAD_IN]: where a family writes the raw 32-bit float samples (at SR) that are to
# become OUT (mp3 or m4a by its extension, at OUT_SR); in REPLY. The samples wait in the work folder
# until encode_queued turns everything one worker made into files with a single encoder process:
# starting an encoder costs more than encoding a short sound. LEAD_IN samples at the start are encoded
# but cut from the file by its edit list (m4a only).
raw() {
  REPLY="$WORK/raw/${1//\//_}.f32"
  echo "$SR $2 $REPLY $1 ${3:-0}" >>"$ENCODE_QUEUE"
}

# level OUT TARGET: OUT is to be brought to the integrated loudness TARGET (LUFS) when it is encoded
# (measured on its samples before encoding; the mp3 encoder takes the same half LU off every file).
level() { echo "$2" >"$WORK/raw/${1//\//_}.f32.lufs"; }

# lufs RATE CHANNELS FILE: the integrated loudness of raw samples, in REPLY.
lufs() {
  REPLY=$(ffmpeg -nostdin -hide_banner -nostats -f f32le -ar "$1" -ac "$2" -i "$3" -af ebur128=framelog=verbose \
    -f null - 2>&1 | awk '$1 == "I:" { i = $2 } END { print i }')
}

encode_queued() {
  local rate ch file out lead i=0 codec fmt filters
  local -a args=() outputs=()
  [[ -s $ENCODE_QUEUE ]] || return 0
  while read -r rate ch file out lead; do
    case $out in
      *.mp3) codec=(-c:a libmp3lame -b:a 160k -compression_level 7) fmt=mp3 ;;
      *.m4a) codec=(-c:a aac -b:a 128k -movie_timescale "$OUT_SR") fmt=ipod ;; # exact length in the edit list
    esac
    filters=anull
    if [[ -f $file.lufs ]]; then
      lufs "$rate" "$ch" "$file"
      filters+=",volume=$(awk -v t="$(<"$file.lufs")" -v i="$REPLY" 'BEGIN { printf "%.2f", t - i }')dB"
    fi
    # The lead-in gets negative times; the muxer's edit list then starts the file after it.
    ((lead > 0)) && filters+=",asetpts=PTS-$lead/SR/TB"
    args+=(-f f32le -ar "$rate" -ac "$ch" -i "$file")
    outputs+=(-map "$i:a" -af "$filters" -ar "$OUT_SR" "${codec[@]}" -fflags +bitexact -flags:a +bitexact
      -map_metadata -1 -f "$fmt" "$out")
    i=$((i + 1))
  done <"$ENCODE_QUEUE"
  ffmpeg -nostdin -v error -y "${args[@]}" "${outputs[@]}"
}

# An input of `sox -m` made by a sox command of its own (stereo, sox's own format on a pipe).
src() { printf '|%s -r %s -c 2 -n -p %s' "$SOX" "$SR" "$*"; }

# samples MILLISECONDS: the nearest whole number of samples.
samples() { REPLY=$((($1 * SR * 2 + 1000) / 2000)); }

# cycles RATE SECONDS [MIN]: the rate nearest RATE (and at least MIN) that completes whole cycles in
# SECONDS, so a modulation ends a loop in the phase it starts it.
cycles() {
  awk -v r="$1" -v l="$2" -v m="${3:-0}" 'BEGIN { c = int(r * l + 0.5); if (c < 1) c = 1
    while (c / l < m) c++; printf "%.6f", c / l }'
}

# timeline DIR CHANNELS [INPUT...] -- OUTPUT...: mixes events, and any further sox inputs, into
# OUTPUT (a file or "-t f32 -", followed by effects). One event a line on stdin:
#   start (ms) | length (ms) | noise skipped first (ms) | synth channels | voices | "/" | effects
# Each event is rendered once, led by the silence before it, and strung on the first lane that is
# free at its start; the lanes are then mixed. This keeps long silences out of the mixer. Skipping
# into the noise gives every event a noise of its own, though each sox run starts from one seed.
timeline() {
  local tmp=$1/timeline ch=$2 i=0 l start len skip inch args s0 n k
  shift 2
  local -a lane_end=() lane_files=() lanes=() extra=()
  while (($# > 0)) && [[ $1 != -- ]]; do extra+=("$1"); shift; done
  shift
  mkdir -p "$tmp"
  while read -r start len skip inch args; do
    samples "$start"; s0=$REPLY
    samples "$len"; n=$REPLY
    samples "$skip"; k=$REPLY l=0
    while ((l < ${#lane_end[@]} && lane_end[l] > s0)); do l=$((l + 1)); done
    $SOX -r "$SR" -c "$inch" -n -c "$ch" "$tmp/e$i.wav" synth "$((n + k))s" ${args%%/*} trim "${k}s" "${n}s" \
      ${args#*/} pad "$((s0 - ${lane_end[l]:-0}))s"
    lane_files[l]+=" $tmp/e$i.wav"
    lane_end[l]=$((s0 + n)) i=$((i + 1))
  done
  for ((l = 0; l < ${#lane_end[@]}; l++)); do
    $SOX ${lane_files[l]} "$tmp/lane$l.wav"
    lanes+=("$tmp/lane$l.wav")
  done
  if ((${#lanes[@]} + ${#extra[@]} == 1)); then
    $SOX "${lanes[@]}" "$@"
  else
    $SOX -m "${lanes[@]}" "${extra[@]}" "$@"
  fi
  rm -rf "$tmp"
}

# ---------------------------------------------------------------------------------------------
# Families
# ---------------------------------------------------------------------------------------------

# Pad: overlapping chords (each note a pair of detuned voices spread left and right, with a sub
# octave under the root), slow tremolo, phaser and reverb. The chords run on past one period and
# the second period is kept, so a loop's end flows into its start (reverb tails included).
pad() {
  local name=$1 out=$2 SR=$((OUT_SR / 4))
  local rawf; raw "$out" 2; rawf=$REPLY
  local per wave det lp trem depth rev shape chords
  read -r per wave det lp trem depth rev shape chords <<<"${PAD[$name]}"
  local -a ch=($chords) weight=(0.16 0.22 0.163 0.129 0.107 0.091 0.079)
  local n=${#ch[@]} len=$((per * ${#ch[@]})) phaser from k x seg
  x=$((per * 500)) seg=$((per * 1000 + x)) # chord overlap and chord length, ms
  trem=$(cycles "$trem" "$len") phaser=$(cycles 0.1 "$len" 0.1)
  from=$((n - 2)) # first chord rendered: two before the kept period, for the reverb to settle
  local dir="$WORK/$name" fades=() keep
  [[ $shape == song ]] && fades=(fade h 4 "$len" 8)
  secs $((2 * per * 1000 + x / 2)); keep=$REPLY # where the kept period starts
  mkdir -p "$dir"
  for ((k = from; k <= 2 * n; k++)); do
    local -a m=(${ch[k % n]//./ })
    local voices="" left="" right="" j=0 c=1 v note lo hi
    for note in "$((m[0] - 12))" "${m[@]}"; do
      v=$wave
      ((j == 0)) && v=sine
      pitch "$note" "-$det"; lo=$REPLY
      pitch "$note" "$det"; hi=$REPLY
      voices+=" $v $lo $v $hi"
      left+="${left:+,}${c}v${weight[j]}" right+="${right:+,}$((c + 1))v${weight[j]}"
      c=$((c + 2)) j=$((j + 1))
    done
    secs "$x"; local xs=$REPLY
    secs "$seg"
    echo "$(((k - from) * per * 1000)) $seg 0 $((c - 1)) $voices / remix $left $right fade h $xs $REPLY $xs"
  done | timeline "$dir" 2 -- -t f32 -r "$SR" -c 2 "$rawf" \
    lowpass "$lp" highpass 35 phaser 0.8 0.74 3 0.3 "$phaser" -s tremolo "$trem" "$depth" \
    reverb "$rev" 50 100 100 20 trim "$keep" "$len" gain -n -3 "${fades[@]}"
}

# Rain drops: a few seconds of drops and ticks from the bank with pseudo-random gaps, repeated.
drops() {
  local seed=$1 density=$2 len=$3 pan_l=$4 pan_r=$5
  RANDOM=$seed
  local -a files=() gaps
  [[ $density == heavy ]] && gaps=(0 1 1 2 2 3 3 4) || gaps=(3 4 5 5 6 6 7 7)
  local t=0 span=$((6000 + RANDOM % 2000)) # milliseconds of pattern before it repeats
  local gapms=(10 20 35 50 80 120 200 350)
  while ((t < span)); do
    if ((RANDOM % 4 == 0)); then files+=("$BANK/t$((RANDOM % 6)).wav"); else files+=("$BANK/d$((RANDOM % 12)).wav"); fi
    local g=${gaps[RANDOM % 8]}
    files+=("$BANK/g$g.wav")
    t=$((t + 50 + gapms[g]))
  done
  printf '|%s %s -p repeat %d trim 0 %s remix 1v%s 1v%s' "$SOX" "${files[*]}" $((len * 1000 / span + 1)) "$len" "$pan_l" "$pan_r"
}

# The rain bed: pink noise, band-limited, with a slow swell; drops on top, heavier rain adds body.
rain_inputs() {
  local len=$1 seed=$2 intensity=$3
  local off=$((seed % 17))
  if [[ $intensity == light ]]; then
    src "synth $((len + off)) pinknoise pinknoise trim $off highpass 700 lowpass 5000 tremolo 0.07 20 gain -14"; echo
    drops "$seed" light "$len" 0.9 0.3; echo
    drops "$((seed + 7))" light "$len" 0.3 0.9; echo
  else
    src "synth $((len + off)) pinknoise pinknoise trim $off highpass 250 lowpass 9000 tremolo 0.05 25 gain -6"; echo
    src "synth $((len + off + 3)) brownnoise brownnoise trim $((off + 3)) lowpass 500 gain -10"; echo
    drops "$seed" heavy "$len" 0.8 0.4; echo
    drops "$((seed + 7))" heavy "$len" 0.4 0.8; echo
    drops "$((seed + 13))" light "$len" 0.6 0.6; echo
  fi
}

rain() {
  local out=$1 len=$2 seed=$3 intensity=$4
  local rawf; raw "$out" 2; rawf=$REPLY
  local -a inputs
  # One second more is made, for the reverb to fill in before the kept part starts.
  mapfile -t inputs < <(rain_inputs "$((len + 1))" "$seed" "$intensity")
  $SOX -m "${inputs[@]}" -t f32 -r "$SR" -c 2 "$rawf" reverb 30 60 80 100 10 highpass 20 trim 1 "$len" gain -n -4
}

# Wind: overlapping gusts of band-passed noise whose centres wander, over a low bed; strong wind
# adds a deep rumble and whistling narrow bands. The gusts start one gust length before the kept part,
# so it opens, as it ends, in the middle of the overlap.
wind() {
  local out=$1 len=$2 seed=$3 intensity=$4 dir="$WORK/wind-$3" SR=$((OUT_SR / 2))
  local rawf; raw "$out" 2; rawf=$REPLY
  local lo=300 span=600 seg=6 gain=-6
  [[ $intensity == heavy ]] && lo=140 span=560 seg=5 gain=0
  mkdir -p "$dir"
  local total=$((len + seg))
  local -a beds=("$(src "synth $((total + seed % 13)) pinknoise pinknoise trim $((seed % 13)) lowpass 450 gain $((gain - 10))")")
  [[ $intensity == heavy ]] && beds+=("$(src "synth $total brownnoise brownnoise lowpass 180 tremolo 0.13 40 gain -8")")
  local t=0 fc q trem qs=(0.6 0.7 0.8 0.9 1.0 1.1 1.2 1.3) rates=(0.15 0.2 0.25 0.3 0.35)
  { # bash reseeds RANDOM in every subshell: seed it inside the pipeline
  RANDOM=$seed
  while ((t < total)); do
    fc=$((lo + RANDOM % span)) q=${qs[RANDOM % 8]} trem=${rates[RANDOM % 5]}
    echo "$((t * 1000)) $((seg * 2000)) $((RANDOM % 9000)) 2 pinknoise pinknoise / bandpass $fc ${q}q tremolo $trem 35 fade h $seg $((seg * 2)) $seg gain $gain"
    if [[ $intensity == heavy ]] && ((RANDOM % 3 == 0)); then
      echo "$((t * 1000)) $((seg * 2000)) $((RANDOM % 9000)) 2 pinknoise pinknoise / bandpass $((900 + RANDOM % 700)) 12q fade h $seg $((seg * 2)) $seg gain -4"
    fi
    t=$((t + seg))
  done; } | timeline "$dir" 2 "${beds[@]}" -- -t f32 -r "$SR" -c 2 "$rawf" reverb 40 50 100 100 highpass 20 \
    trim "$seg" "$len" gain -n -4
}

# Thunder: rumbles of low-passed brown noise (with a crack when close) over a rain bed. Every rumble
# has rung out a second before the end.
thunder() {
  local out=$1 len=$2 seed=$3 rain_intensity=$4 strength=$5 dir="$WORK/thunder-$3"
  local rawf; raw "$out" 2; rawf=$REPLY
  local lp=140 gain=-2
  [[ $strength == heavy ]] && lp=320 gain=3
  mkdir -p "$dir"
  local t count=0 d atk attacks=(0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9)
  { # bash reseeds RANDOM in every subshell: seed it inside the pipeline
  RANDOM=$seed
  t=$((2 + RANDOM % 4))
  while ((t < len - 6 && count < 6)); do
    d=$((5 + RANDOM % 6)) atk=${attacks[RANDOM % 8]}
    ((t + d > len - 1)) && d=$((len - 1 - t))
    echo "$((t * 1000)) $((d * 1000)) $((RANDOM % 20000)) 2 brownnoise brownnoise / lowpass $((lp + RANDOM % 80)) lowpass $lp tremolo 0.$((3 + RANDOM % 5)) 45 fade l $atk $d $((d - 1)) gain $gain reverb 70"
    if [[ $strength == heavy ]] && ((RANDOM % 2 == 0)); then
      echo "$((t * 1000)) 1500 $((RANDOM % 20000)) 2 whitenoise whitenoise / bandpass $((900 + RANDOM % 800)) 0.7q fade l 0.01 1.5 1.45 gain -6 reverb 80"
    fi
    t=$((t + 7 + RANDOM % 6)) count=$((count + 1))
  done; } | timeline "$dir" 2 -- "$dir/rumbles-n.wav" gain -n -1
  local rumble=0.6 rain
  local -a inputs=()
  [[ $strength == heavy ]] && rumble=1.0
  while read -r rain; do inputs+=(-v 0.3 "$rain"); done < <(rain_inputs "$len" "$seed" "$rain_intensity")
  $SOX -m -v "$rumble" "$dir/rumbles-n.wav" "${inputs[@]}" -t f32 -r "$SR" -c 2 "$rawf" highpass 20 gain -n -3 trim 0 "$len"
}

# Ice: glassy bell partials (inharmonic ratios) ringing out at scattered times over cold air. The
# bells start three seconds before the kept part, so their reverb has filled in when it opens.
ice() {
  local out=$1 len=$2 seed=$3 dir="$WORK/ice-$3" pre=3
  local rawf; raw "$out" 2; rawf=$REPLY
  mkdir -p "$dir"
  # Partials at 1 and 2.76 times the note (+1758 cents), panned by a pair of levels.
  local t=500 note f f2 d ds end pan pans=("0.15 0.5" "0.2 0.45" "0.25 0.4" "0.32 0.32" "0.4 0.25" "0.45 0.2" "0.5 0.15")
  { # bash reseeds RANDOM in every subshell: seed it inside the pipeline
  RANDOM=$seed
  while ((t < (pre + len) * 1000)); do
    note=$((84 + RANDOM % 16)) d=$((1200 + RANDOM % 10 * 100)) pan=(${pans[RANDOM % 7]})
    pitch "$note"; f=$REPLY
    pitch "$note" 1758; f2=$REPLY
    secs "$d"; ds=$REPLY
    secs $((d - 10)); end=$REPLY
    echo "$t $d 0 2 sine $f sine $f2 / remix 1v${pan[0]},2v0.12 1v${pan[1]},2v0.12 fade l 0.004 $ds $end"
    t=$((t + 500 + RANDOM % 12 * 100))
  done; } | timeline "$dir" 2 "$(src "synth $((pre + len)) pinknoise pinknoise highpass 3500 lowpass 10000 tremolo 0.09 40 gain -22")" \
    -- -t f32 -r "$SR" -c 2 "$rawf" reverb 90 30 100 100 30 highpass 20 trim "$pre" "$len" gain -n -5
}

weather() {
  local name=$1 out=$2 family
  read -r family rest <<<"${WEATHER[$name]}"
  "$family" "$out" $rest
}

# Pulse: one hit per eighth. An eighth is a whole number of samples, one more where rounding the
# beat grid needs it, so the loop is a whole number of beats to the sample. The pattern runs twice
# through a short reverb and the second pass is kept, so the wrap is seamless; the end of the first
# pass goes along as the encoder's lead-in.
pulse() {
  local preset=$1 outdir=$2 dir="$WORK/pulse-$1" bpm
  mkdir -p "$dir"
  for bpm in "${PULSE_TEMPI[@]}"; do
    pulse_loop "$preset" "$bpm" "$dir" "$outdir/pulse_${preset}_${bpm}_320.m4a"
  done
}

# hit PRESET KIND: the synth and effects of one hit of a preset's kit, in REPLY.
hit() {
  local pattern f0 f1 kd hp bell rev kds end
  read -r pattern f0 f1 kd hp bell rev <<<"${PULSE[$1]}"
  case $2 in
    K) secs "$kd"; kds=$REPLY
       secs $((kd - 10)); end=$REPLY
       REPLY="synth $kds sine $f0/$f1 fade l 0.004 $kds $end lowpass 400 gain -1" ;;
    k) REPLY="synth 0.2 sine $((f0 * 13 / 10))/$((f1 * 3 / 2)) fade l 0.004 0.2 0.19 lowpass 500 gain -7" ;;
    t) REPLY="synth 0.035 whitenoise highpass $hp fade q 0.001 0.035 0.033 gain -14" ;;
    s) REPLY="synth 0.1 whitenoise bandpass 5200 1q fade q 0.03 0.1 0.07 gain -13" ;;
    r) pitch "$bell" -1200; REPLY="synth 0.08 sine $REPLY fade l 0.002 0.08 0.075 gain -9" ;;
    b) pitch "$bell"; REPLY="synth 0.36 sine $REPLY fade l 0.004 0.36 0.35 gain -8" ;;
    .) REPLY="" ;;
  esac
}

pulse_loop() {
  local preset=$1 bpm=$2 dir=$3 out=$4 pattern rev
  local rawf; raw "$out" 1 "$AAC_LEAD_IN"; rawf=$REPLY
  read -r pattern _ _ _ _ _ rev <<<"${PULSE[$preset]}"
  local slots=$((PULSE_BEATS * 2)) short=$((SR * 30 / bpm)) i h prev=0 next
  local -A made=()
  local -a files=()
  $SOX -r "$SR" -n -c 1 "$dir/one.wav" trim 0 1s
  for ((i = 0; i < slots; i++)); do
    h=${pattern:i%8:1}
    local file="$dir/$h-$bpm.wav"
    [[ $h == . ]] && file="$dir/rest-$bpm.wav"
    if [[ -z ${made[$h]:-} ]]; then
      hit "$preset" "$h"
      $SOX -r "$SR" -n -c 1 "$file" $REPLY pad 0 1 trim 0 "${short}s"
      made[$h]=1
    fi
    files+=("$file")
    next=$(((2 * (i + 1) * SR * 30 + bpm) / (2 * bpm))) # start of the next eighth, rounded to a sample
    ((next - prev > short)) && files+=("$dir/one.wav")
    prev=$next
  done
  $SOX "${files[@]}" "${files[@]}" -t f32 -r "$SR" -c 1 "$rawf" reverb "$rev" 60 40 0 0 -4 \
    trim "$((prev - AAC_LEAD_IN))s" "$((prev + AAC_LEAD_IN))s" gain -n -3
}

# Short friendly sounds: soft bell notes (with a gentle swept whoosh for skipping).
action() {
  local name=$1 out=$2
  local rawf; raw "$out" 2; rawf=$REPLY
  IFS='|' read -r events rev whoosh <<<"${ACTION[$name]}"
  local -a inputs=()
  local e start note d lvl f f2
  for e in $events; do
    IFS=: read -r start note d lvl <<<"$e"
    pitch "$note"; f=$REPLY
    pitch "$note" 1200; f2=$REPLY
    inputs+=("$(src "synth $d sine $f sine $f2 remix 1v$lvl,2v0.1 1v$lvl,2v0.1 fade l 0.005 $d pad $start")")
  done
  [[ $whoosh == yes ]] && inputs+=("$(src "synth 0.5 pinknoise pinknoise bandpass 2500 1q fade h 0.15 0.5 0.3 gain -12")")
  $SOX -m "${inputs[@]}" -t f32 -r "$SR" -c 2 "$rawf" reverb "$rev" 50 60 100 0 pad 0 0.3 gain -n -4
}

tone() {
  local name=$1 out=$2 f len lvl
  local rawf; raw "$out" 1; rawf=$REPLY
  read -r f len lvl _ <<<"${TONE[$name]}"
  $SOX -r "$SR" -n -c 1 -t f32 "$rawf" synth "$len" sine "$f" gain "$lvl"
}

# Deterministic garbage that no demuxer accepts: a text header and 16 KiB of seeded noise bytes.
corrupt() {
  local out=$1
  {
    printf 'NOT AN MP3 FILE\n'
    $SOX -r 16384 -n -t raw -e unsigned -b 8 -c 1 - synth 1 whitenoise
  } >"$out.part"
  mv "$out.part" "$out"
}

# ---------------------------------------------------------------------------------------------
# Jobs: one line per job ("family target output"); run in parallel by xargs.
# ---------------------------------------------------------------------------------------------

job_list() {
  local out=$1 sm=$1/standin-media n p t
  echo "pad free $out/free.mp3"
  for n in 2 3 4 5; do echo "pad free-$n $out/free-$n.mp3"; done
  echo "pad Layer101 $out/Layer101.mp3"
  for n in "${!WEATHER[@]}"; do echo "weather $n $out/$n.mp3"; done
  for p in "${!PULSE[@]}"; do
    echo "pulse $p $out"
  done
  for n in 1 2 3 4; do echo "pad guide-$n $out/$n.mp3"; done
  echo "pad onboarding $out/onboarding.mp3"
  for n in "${!ACTION[@]}"; do echo "action $n $out/$n.mp3"; done
  for n in 1 2 3; do echo "pad song-$n $sm/song-$n.mp3"; done
  for n in "${!TONE[@]}"; do echo "tone $n $sm/$n.${TONE[$n]##* }"; done
  echo "corrupt $sm/corrupt.mp3"
  for n in $(seq 102 110) 111 112 113 201 202 203 301 302 303 401 402 403 501 502 503 601 602 603 701 702 703 801 802 803; do echo "pad Layer$n $sm/Layer$n.mp3"; done
}

# A bank of short drops, ticks and silences the rain patterns are strung from.
make_bank() {
  mkdir -p "$BANK"
  local i f v
  for ((i = 0; i < 12; i++)); do
    f=$((1300 + i * 230)) v=0.$((25 + i * 7 % 12 * 5))
    $SOX -r "$SR" -n -c 1 "$BANK/d$i.wav" synth 0.05 sine "$f:$((f * 3 / 2))" fade l 0.002 0.05 0.046 vol "$v"
  done
  for ((i = 0; i < 6; i++)); do
    $SOX -r "$SR" -n -c 1 "$BANK/t$i.wav" synth 0.05 whitenoise trim "0.0$i" highpass 2500 \
      fade l 0.001 0.012 0.010 pad 0 0.04 trim 0 0.05 vol 0.$((2 + i % 3))
  done
  local gaps=(10 20 35 50 80 120 200 350)
  for ((i = 0; i < 8; i++)); do
    $SOX -r "$SR" -n -c 1 "$BANK/g$i.wav" trim 0 "0.$(printf '%03d' "${gaps[i]}")"
  done
}

# run_jobs JOB ; JOB ; ...: a worker's share of the job list, then its encodes.
run_jobs() {
  local -a job=()
  local arg
  ENCODE_QUEUE=$WORK/queue.$$
  for arg in "$@" ";"; do
    if [[ $arg == ";" ]]; then
      ((${#job[@]} == 0)) || run_job "${job[@]}"
      job=()
    else
      job+=("$arg")
    fi
  done
  encode_queued
}

run_job() {
  case $1 in
    pad) pad "$2" "$3" ;;
    weather) weather "$2" "$3" ;;
    pulse) pulse "$2" "$3" ;;
    action) action "$2" "$3" ;;
    tone) tone "$2" "$3" ;;
    corrupt) corrupt "$2" ;;
  esac
  if [[ $1 == pad || $1 == weather ]]; then
    loudness_target "$2"
    [[ -z $REPLY ]] || level "$3" "$REPLY"
  fi
}

main() {
  local out=${1:?usage: generate-sounds.sh OUTDIR}
  mkdir -p "$out/standin-media"
  out=$(readlink -f "$out")
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/sonvale-synth.XXXXXX")
  trap 'rm -rf "$WORK"' EXIT
  export WORK BANK=$WORK/bank
  mkdir -p "$WORK/raw"
  make_bank
  # Three jobs a worker, so encoders start a third as often.
  job_list "$out" | sort | sed 's/$/ ;/' | xargs -P "${SONVALE_SYNTH_JOBS:-$(nproc)}" -L 3 bash "$SELF" --jobs
  # The built-in layer ships as its own file as well as the first layer song.
  cp "$out/Layer101.mp3" "$out/101_320.mp3"
}

if [[ ${1:-} == --jobs ]]; then
  shift
  run_jobs "$@"
else
  main "$@"
fi
