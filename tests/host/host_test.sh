#!/usr/bin/env bash
# Usage: host_test.sh CASE HOST [EMULATOR...]
# Tests morza-host as its users see it.
set -euo pipefail

test_case=$1 program=$2 emulator=("${@:3}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

host() { "${emulator[@]}" "$program" "$@"; }

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# clip WIDTH HEIGHT FRAMES [TAGS]: writes a clip whose frames all differ.
clip() {
  echo "YUV4MPEG2 W$1 H$2${4:-}"
  for ((i = 0; i < $3; ++i)); do
    echo FRAME
    head -c $(($1 * $2 * 3 / 2)) < <(seq $((i * 1000)) 9999999)
  done
}

# refuses MESSAGE ARGUMENT...: expects status 1, and the message in the last line.
refuses() {
  local status=0
  host "${@:2}" 2>log || status=$?
  ((status == 1)) || fail "status $status for: ${*:2}"
  tail -n 1 log | grep -qF -- "$1" || fail "no '$1' in: $(<log)"
}

# stalled INPUT MESSAGE ARGUMENT...: refuses, with a FIFO on standard input that gives the file INPUT
# and then waits for ever. Fails too if the host waits with it.
stalled() {
  mkfifo stalled.y4m
  { cat "$1" && exec sleep 60; } >stalled.y4m 2>/dev/null &
  local producer=$!
  (
    emulator=(timeout 10 "${emulator[@]}")
    refuses "$2" "${@:3}" <stalled.y4m
  ) || fail "the host went on waiting for its input, for: $2"
  kill "$producer"
  rm stalled.y4m
}

streams() {
  clip 36 20 3 ' F25:1 It A4:3 C420mpeg2 XNOTE=kept' | sed 's/FRAME$/FRAME Xown/' >in.y4m
  host --scale 1 --layout mosa - - <in.y4m 2>log | cmp - in.y4m
  grep -q '^3 frames, 36x20 -> 36x20, .* fps$' log

  host --scale=3/2 --tune MORZA_TUNE_VQA_L1_THRESHOLD=40.5 in.y4m linear.y4m
  [[ $(head -n 1 linear.y4m) == 'YUV4MPEG2 W54 H30 F25:1 It A4:3 C420mpeg2 XNOTE=kept' ]]
  (($(tail -n +2 linear.y4m | wc -c) == 3 * (11 + 54 * 30 * 3 / 2)))
  host --scale 3/2 --layout mosa in.y4m - | cmp - linear.y4m
  host --scale 3/2 --mode passthrough in.y4m plain.y4m
  cmp -s plain.y4m linear.y4m && fail 'the network changed nothing'
  host --scale 3/2 --mode manual --level 0 in.y4m - | cmp - plain.y4m

  clip 2 2 0 | host - - | cmp - <(clip 4 4 0)
  # The largest area that is assessed, in a shape with much padding, and larger ones that are not.
  clip 1412 1770 0 | host - /dev/null
  clip 1924 1920 0 | host --scale 3/2 - /dev/null
  # The largest input of each factor, and others that the assessment has no memory for.
  while read -r scale size; do
    clip ${size%x*} ${size#*x} 2 | host --scale $scale - /dev/null 2>log &&
      grep -q "^2 frames, $size -> " log || fail "$size by $scale: $(<log)"
  done <<'END'
1 2560x2560
2 1920x1920
2 1920x1440
2 1440x1920
3 1280x1280
3/2 2432x2560
END
  host --help | grep -q 'MORZA_TUNE_VQA_EVAL_FRAMERATE: a whole number from 1 to 100'
}

demo() {
  # Frames count from 1, as in the host's other messages.
  local networks='Networks that auto mode took, as in manual mode at level 10 or 30:
  frames   1 to   2, plain network
  frames   3 to  62, smoothing network
  frames  63 to  92, plain network
  frames  93 to 120, smoothing network'
  host --log-mask 1 2>log >report
  [[ $(grep -o 'New super_res quality: .' log | cut -d ' ' -f 4 | xargs) == '3 1 3' ]]
  awk '/clean/ && $6 > $9 + 2 { ++better } END { exit better != 2 }' report
  grep -q '^  frames   1 to  30, clean: ' report || fail "the first scene is not frames 1 to 30: $(<report)"
  [[ $(sed -n '/^Networks/,$p' report) == "$networks" ]] || fail "networks: $(<report)"
  [[ $(ls -A) == $'log\nreport' ]] || fail "the demo wrote where it ran: $(ls -AR)"

  # The same gain on the same networks.
  host --level 30 --demo-output clip.y4m 2>log >report
  grep -q '^Wrote clip.y4m. Luma PSNR' report
  [[ $(sed -n '/^Networks/,$p' report) == "$networks" ]] || fail "networks at level 30: $(<report)"
  [[ $(head -n 1 clip.y4m) == 'YUV4MPEG2 W1024 H576 F30:1 Ip A1:1 C420jpeg' ]]
  (($(tail -n +2 clip.y4m | wc -c) == 120 * (6 + 1024 * 576 * 3 / 2)))
}

refuses_options() {
  clip 256 256 1 >in.y4m
  while IFS='|' read -r options message; do
    refuses "$message" in.y4m out.y4m $options
    [[ ! -e out.y4m ]] || fail "an output was made for: $options"
  done <<'END'
--scale 4|--scale takes one of 1, 2, 3, 3/2, not '4'
--mode|--mode needs a value
--level 41|from 0 to 40
--level -1|from 0 to 40
--log-mask xyz|hexadecimal
--fast|unknown option '--fast'
third.y4m|both an input and an output
--tune SPEED|NAME=VALUE
--tune SPEED=1|one of MORZA_TUNE_VQA_L1_THRESHOLD,
--tune MORZA_TUNE_VQA_GAN_THRESHOLD=nan|a number from 25 to 50
--tune MORZA_TUNE_VQA_EVAL_FRAMERATE=4.5|a whole number from 1 to 100
--tune MORZA_TUNE_VQA_EVAL_FRAMERATE=3|must be above MORZA_TUNE_VQA_N_CONSECUTIVE_FRAMES
--demo-output demo.y4m|--demo-output takes a file for the demo, which runs without files
END
  refuses '--demo-output takes a file' --demo-output -
}

refuses_input() {
  while IFS='|' read -r header options message; do
    printf "$header" | refuses "$message" $options - out.y4m
    [[ ! -e out.y4m ]] || fail "an output was made for: $header"
    (($(wc -l <log) == 1)) || fail "more than one message: $(<log)"
  done <<'END'
||is not Y4M video
YUV4MPEG2 W2 H2||the header is cut off
YUV4MPEG2 W2 H3%4081s\n||height must be an even number
YUV4MPEG2 W2 H3%4082s\n||the header is longer than 4096 bytes
YUV4MPEG2 W2\n||gives no height
YUV4MPEG2 W32 W64 H2\n||the header gives more than one width
YUV4MPEG2 W2 H2 H2\n||the header gives more than one height
YUV4MPEG2 W2 H2 C420p10\n||only 8-bit 4:2:0
YUV4MPEG2 W2 H2 C\0\033c\r\n||the pixel format is C??c?, and only
YUV4MPEG2 W0 H2\n||width must be an even number from 2 to 65534
YUV4MPEG2 W2 H3\n||height must be an even number
YUV4MPEG2 W65538 H2\n||not '65538'
YUV4MPEG2 W1922 H2\n||--scale 2 takes at most 1920x1920
YUV4MPEG2 W2560 H1440\n|--scale 3/2|at most 2432x2560
YUV4MPEG2 W34 H16\n|--scale 3/2|multiples of 4
YUV4MPEG2 W30 H16\n|--layout mosa|at least 32x16
END
}

reports_io_failures() {
  clip 32 16 2 >whole.y4m
  while IFS='|' read -r tail message; do
    { cat whole.y4m && printf "$tail"; } >in.y4m
    refuses "frame 3 $message" --scale 1 --layout mosa in.y4m out.y4m
    cmp out.y4m whole.y4m
  done <<'END'
FRA|is cut off
FRAME\nabc|is cut off
FRAME%4091s\n|is cut off
JUNK\n|does not start with a FRAME line
FRAME%4092s\n|has a FRAME line longer than 4096 bytes
END

  refuses 'cannot open missing.y4m' missing.y4m out.y4m
  refuses 'No space left' whole.y4m /dev/full
  refuses 'No space left' --help >/dev/full
  refuses 'cannot write standard output' whole.y4m - >&-
  host --scale 1 - out.y4m <whole.y4m 2>&-
  cmp out.y4m whole.y4m
  clip 256 256 2 >large.y4m
  refuses 'Broken pipe' large.y4m - | head -c 1 >/dev/null
  # The reader goes while the input waits after two frames: the host ends without waiting too.
  stalled large.y4m 'Broken pipe' - - | head -c 1 >/dev/null

  ln whole.y4m link.y4m
  refuses 'the same file' whole.y4m link.y4m
  refuses 'the same file' - - <whole.y4m >>link.y4m
  cmp whole.y4m out.y4m
}

# A failure ends the host at once while its input waits after the frames given, and the frames
# before the failure are written whole.
stalls() {
  local frame=$((6 + 256 * 256 * 3 / 2))
  clip 256 256 2 >two.y4m
  host --scale 1 two.y4m expected.y4m 2>/dev/null
  while IFS='|' read -r frames tail options message; do
    { head -c $((20 + frames * frame)) two.y4m && printf "$tail"; } >given.y4m
    rm -f out.y4m
    stalled given.y4m "$message" $options - out.y4m
    if [[ $tail ]]; then
      cmp out.y4m <(head -c $((20 + frames * frame)) expected.y4m)
    else
      [[ ! -e out.y4m ]] || fail "an output was made for: $options"
    fi
  done <<'END'
2||--tune MORZA_TUNE_VQA_EVAL_FRAMERATE=2 --tune MORZA_TUNE_VQA_N_CONSECUTIVE_FRAMES=3|must be above
1|JUNK\n|--scale 1|frame 2 does not start with a FRAME line
2|JUNK\n|--scale 1|frame 3 does not start with a FRAME line
END
}

reports_libraries() {
  local libraries=$LD_LIBRARY_PATH
  clip 32 16 1 >in.y4m
  mkdir bin lib
  cp "$program" bin
  program=$PWD/bin/morza-host LD_LIBRARY_PATH=$PWD/lib
  while IFS='|' read -r library fault message; do
    cp -a "$libraries"/*.so* lib
    rm "lib/$library"
    [[ $fault == missing ]] || cp "$OUTDATED_LIBRARY" "lib/$library"
    refuses 'the library failed to' in.y4m out.y4m >printed
    grep -qF -- "$message" log printed || fail "no '$message' in: $(cat log printed)"
  done <<'END'
libTelvoMorzaKaviBcu.so|missing|Failed to load kavi lib libTelvoMorzaKaviBcu.so
libTelvoMorzaKaviBcu.so|outdated|Failed to load Kavi function pointers
libtelvo_morza_networks.so|missing|Failed to load networks lib libtelvo_morza_networks.so
libtelvo_morza_networks.so|outdated|Incompatible API version for networks lib
libtelvo_vqa_networks.so|missing|Failed to load kavi network lib libtelvo_vqa_networks.so
libtelvo_vqa_networks.so|outdated|Incompatible API version for networks lib
END
}

"$test_case"
