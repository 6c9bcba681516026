#!/usr/bin/env bash
# Usage: host_test.sh CASE HOST [EMULATOR...]
# Tests morza-host as its users see it.
set -euo pipefail
ulimit -c 0  # SIGQUIT and SIGXCPU end the host with a core dump.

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

# copy_host: copies the host and its libraries into the work folder, which any user may enter, for
# runs as another user: the build tree may lie in a home that only its owner may enter. Sets
# copied_program and copied_libraries.
copy_host() {
  chmod 755 "$work"
  mkdir -p copy/bin copy/lib
  cp "$program" copy/bin
  cp -a "$LD_LIBRARY_PATH"/*.so* copy/lib
  copied_program=$work/copy/bin/morza-host copied_libraries=$work/copy/lib
}

# stalled INPUT MESSAGE ARGUMENT...: refuses, with a FIFO on standard input that gives the file INPUT
# and then waits for ever. Fails too if the host waits with it.
stalled() {
  mkfifo stalled.y4m
  # The input stays open though the host refuses before it takes all of it.
  { cat "$1" || true; exec sleep 60; } >stalled.y4m 2>/dev/null &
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
  # A tag in an encoding other than UTF-8, here Windows-1252's quotes, is taken as it stands.
  clip 32 16 1 $' XTITLE=\x93kept\x94' >quoted.y4m
  host --scale 1 --layout mosa - - <quoted.y4m 2>log | cmp - quoted.y4m || fail "a Windows-1252 tag: $(<log)"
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

  # The same gain on the same networks, and the output's name escaped, as in every message.
  local clip=$'clip\e]0;PWN\a.y4m'
  host --level 30 --demo-output "$clip" 2>log >report
  grep -qF 'Wrote clip\x1b]0;PWN\x07.y4m. Luma PSNR' report || fail "not escaped: $(head -n 1 report)"
  [[ $(sed -n '/^Networks/,$p' report) == "$networks" ]] || fail "networks at level 30: $(<report)"
  [[ $(head -n 1 "$clip") == 'YUV4MPEG2 W1024 H576 F30:1 Ip A1:1 C420jpeg' ]]
  (($(tail -n +2 "$clip" | wc -c) == 120 * (6 + 1024 * 576 * 3 / 2)))

  # A signal stops the demo as it stops a clip's run.
  local header=44 frame=$((6 + 1024 * 576 * 3 / 2)) frames
  interrupt INT stopped.y4m $((header + frame)) --level 30 --demo-output stopped.y4m
  ((status == 130)) || fail "status $status after SIGINT in the demo: $(<log)"
  frames=$(whole_frames stopped.y4m "$clip") || fail "SIGINT broke the demo's output"
  [[ $(tail -n 1 log) == "morza-host: stopped by SIGINT; stopped.y4m holds $frames whole frame"* ]] ||
    fail "after SIGINT in the demo: $(tail -n 1 log)"
  # Without an output, the last line has nothing to add: here once the library has started.
  interrupt INT log 1 --log-mask 1
  ((status == 130)) && [[ $(tail -n 1 log) == 'morza-host: stopped by SIGINT' ]] ||
    fail "status $status after SIGINT in the demo without an output: $(tail -n 1 log)"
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
--log-mask 40|--log-mask takes a hexadecimal number from 0 to 3f, not '40'
--fast|unknown option '--fast'
third.y4m|both an input and an output
--tune SPEED|NAME=VALUE
--tune SPEED=1|one of MORZA_TUNE_VQA_L1_THRESHOLD,
--tune MORZA_TUNE_VQA_GAN_THRESHOLD=nan|a number from 25 to 50
--tune MORZA_TUNE_VQA_EVAL_FRAMERATE=4.5|a whole number from 1 to 100
--tune MORZA_TUNE_VQA_EVAL_FRAMERATE=3|MORZA_TUNE_VQA_EVAL_FRAMERATE (3) must be above MORZA_TUNE_VQA_N_CONSECUTIVE_FRAMES (3, the default)
--tune MORZA_TUNE_VQA_N_CONSECUTIVE_FRAMES=10 --tune MORZA_TUNE_VQA_EVAL_FRAMERATE=10|(10) must be above MORZA_TUNE_VQA_N_CONSECUTIVE_FRAMES (10)
--tune MORZA_TUNE_VQA_GAN_THRESHOLD=38.5|MORZA_TUNE_VQA_L1_THRESHOLD (38, the default) must not be below MORZA_TUNE_VQA_GAN_THRESHOLD (38.5)
--tune MORZA_TUNE_VQA_L1_THRESHOLD=36.5|MORZA_TUNE_VQA_L1_THRESHOLD (36.5) must not be below MORZA_TUNE_VQA_GAN_THRESHOLD (37, the default)
--tune MORZA_TUNE_VQA_GAN_THRESHOLD=30 --tune MORZA_TUNE_VQA_GAN_THRESHOLD=40|must not be below
--demo-output demo.y4m|--demo-output takes a file for the demo, which runs without files
END
  refuses '--demo-output takes a file' --demo-output -
  refuses "the input's path is empty" '' out.y4m
  refuses "the output's path is empty" in.y4m ''
  refuses 'the path that --demo-output takes is empty' --demo-output ''
}

refuses_input() {
  while IFS='|' read -r header options message; do
    printf "$header" | refuses "$message" $options - out.y4m
    [[ ! -e out.y4m ]] || fail "an output was made for: $header"
    (($(wc -l <log) == 1)) || fail "more than one message: $(<log)"
    ! LC_ALL=C grep -q '[^ -~]' log || fail "raw bytes reached the message: $(<log)"
  done <<'END'
||is not Y4M video
YUV4MPEG2 W2 H2||the header is cut off
YUV4MPEG2 W2 H3%4081s\n||height must be an even number
YUV4MPEG2 W2 H3%4082s\n||the header is longer than 4096 bytes
YUV4MPEG2 W2\n||gives no height
YUV4MPEG2 W32 W64 H2\n||the header gives more than one width
YUV4MPEG2 W2 H2 H2\n||the header gives more than one height
YUV4MPEG2 W2 H2 C420p10\n||only 8-bit 4:2:0
YUV4MPEG2 W2 H2 C\0\033c\r\n||the header holds a control character, \x00, at byte 18; a Y4M header is printable text
YUV4MPEG2 W2 H2 X\033[2J\n||the header holds a control character, \x1b, at byte 18
YUV4MPEG2 W2 H2 X\302\233\n||the header holds a control character, \xc2\x9b, at byte 18
YUV4MPEG2 W2 H2 X\302\237\n||the header holds a control character, \xc2\x9f, at byte 18
YUV4MPEG2 W2 H2 X\177\n||the header holds a control character, \x7f, at byte 18
YUV4MPEG2 W2 H2\nFRAME X\033]0\n||the FRAME line of frame 1 holds a control character, \x1b, at byte 8
YUV4MPEG2 W2 H2 C\342\200\256x\377\n||the pixel format is C\xe2\x80\xaex\xff, and only
YUV4MPEG2 W2 H2 C\300\257\340\200\257\n||the pixel format is C\xc0\xaf\xe0\x80\xaf, and only
YUV4MPEG2 W2 H2 C\355\240\200\n||the pixel format is C\xed\xa0\x80, and only
YUV4MPEG2 W2 H2 C\365\200\200\200\367\200\200\200\n||the pixel format is C\xf5\x80\x80\x80\xf7\x80\x80\x80, and only
YUV4MPEG2 W2 H2 C\364\220\200\200\n||the pixel format is C\xf4\x90\x80\x80, and only
YUV4MPEG2 W2 H2 C\342\202x\n||the pixel format is C\xe2\x82x, and only
YUV4MPEG2 W2 H2 C\330\234\342\200\252\342\201\251\n||the pixel format is C\xd8\x9c\xe2\x80\xaa\xe2\x81\xa9, and only
YUV4MPEG2 W0 H2\n||width must be an even number from 2 to 65534
YUV4MPEG2 W2 H3\n||height must be an even number
YUV4MPEG2 W65538 H2\n||not '65538'
YUV4MPEG2 W1922 H2\n||--scale 2 takes at most 1920x1920
YUV4MPEG2 W2560 H1440\n|--scale 3/2|at most 2432x2560
YUV4MPEG2 W34 H16\n|--scale 3/2|multiples of 4
YUV4MPEG2 W30 H16\n|--layout mosa|at least 32x16
END
  # Text next to the controls is kept as it stands: U+061B, U+2029 and U+206A.
  printf 'YUV4MPEG2 W2 H2 C\330\233\342\200\251\342\201\252\n' |
    refuses $'the pixel format is C\330\233\342\200\251\342\201\252, and only' - out.y4m
  # A failure before the output is begun says nothing of it.
  echo 'RIFF' >in.y4m
  refuses '' in.y4m out.y4m
  [[ $(<log) == 'morza-host: in.y4m is not Y4M video: it does not start with YUV4MPEG2' ]] ||
    fail "not Y4M: $(<log)"
  [[ $(ls -A) == $'in.y4m\nlog' ]] || fail "not Y4M left: $(ls -A)"
}

reports_io_failures() {
  local status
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
  # A closed standard stream is refused before any input is read, also by a path that names it: its
  # placeholder would take the clip.
  stalled /dev/null 'cannot write standard output: it is closed' - - >&-
  refuses 'cannot write /dev/stdout: it names standard output, which is closed' whole.y4m /dev/stdout >&-
  ln -s /proc/self/fd/1 stdout.y4m
  refuses 'cannot write stdout.y4m: it names standard output, which is closed' whole.y4m stdout.y4m >&-
  refuses 'cannot open /dev/fd/0: it names standard input, which is closed' /dev/fd/0 out.y4m <&-
  host --scale 1 whole.y4m /dev/null >&-
  host --scale 1 - out.y4m <whole.y4m 2>&-
  cmp out.y4m whole.y4m
  # Without /dev/null to hold the place of a closed standard stream, the host's own descriptors keep
  # off its number. Only where a folder can be mounted over /dev.
  if unshare --mount true 2>/dev/null; then
    for closed in '- out.y4m <&-|cannot read standard input: Bad file descriptor' \
      'whole.y4m - >&-|cannot write standard output: it is closed'; do
      status=0
      eval "unshare --mount bash -c 'mount -t tmpfs none /dev && exec timeout 10 \"\$@\"' closed \
        \"\${emulator[@]}\" \"\$program\" --scale 1 ${closed%|*} 2>log" || status=$?
      ((status == 1)) && grep -qF "${closed#*|}" log || fail "status $status with ${closed%|*} and no /dev/null: $(<log)"
    done
  fi
  clip 256 256 2 >large.y4m
  refuses 'Broken pipe' large.y4m - | head -c 1 >/dev/null
  # The reader goes while the input waits after two frames: the host ends without waiting too.
  stalled large.y4m 'Broken pipe' - - | head -c 1 >/dev/null

  # An existing file in a folder that the host may not write is written in place. Root may write
  # any folder, so the host runs as nobody there.
  local as_user=() user_program=$program copied_program copied_libraries
  chmod 755 "$work"
  if ((EUID == 0)); then
    copy_host
    user_program=$copied_program
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups
      env LD_LIBRARY_PATH="$copied_libraries")
  fi
  if ! "${as_user[@]}" test -x "$user_program"; then
    echo "Skipped the write into a folder that the host may not write: nobody cannot reach $work" >&2
  else
    mkdir locked
    cp large.y4m locked/out.y4m
    chmod 666 locked/out.y4m
    chmod 555 locked
    "${as_user[@]}" "${emulator[@]}" "$user_program" --scale 1 whole.y4m locked/out.y4m 2>log ||
      fail "not written in place: $(<log)"
    cmp locked/out.y4m whole.y4m
    chmod 755 locked
  fi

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
  built=$program program=$PWD/bin/morza-host LD_LIBRARY_PATH=$PWD/lib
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
  # The loader's search comes first: a build in a folder that LD_LIBRARY_PATH names wins. Without
  # it the libraries are found in their folder, the build tree's or this copy's, also by a
  # sanitizer's loader, which searches no run path.
  cp -a "$libraries"/*.so* lib
  mkdir other
  cp "$OUTDATED_LIBRARY" other/libtelvo_vqa_networks.so
  LD_LIBRARY_PATH=$PWD/other refuses 'the library failed to' in.y4m out.y4m
  grep -qF 'Incompatible API version for networks lib' log || fail "LD_LIBRARY_PATH lost: $(<log)"
  for each in "$built" "$program"; do
    (unset LD_LIBRARY_PATH && program=$each && host in.y4m out.y4m 2>log) ||
      fail "$each without LD_LIBRARY_PATH: $(<log)"
  done
  rm lib/libtelvo_morza.so
  refuses 'cannot load the library: libtelvo_morza.so: cannot open shared object file: No such file or directory; memory that ran out while it was searched gives this message too (see ulimit -v)' \
    in.y4m out.y4m
}

# Options whose values show only in what the library is told, or in the picture.
options() {
  clip 64 48 2 >in.y4m
  host --mode manual in.y4m default.y4m
  host --mode manual --level 10 in.y4m ten.y4m
  cmp default.y4m ten.y4m || fail 'the default level is not 10'
  host --mode manual --level 11 in.y4m eleven.y4m
  cmp -s ten.y4m eleven.y4m && fail 'the level changed nothing'
  host --mode manual --level 40 in.y4m forty.y4m || fail '--level 40 was refused'
  cmp -s ten.y4m forty.y4m && fail '--level 40 upscaled as 10'
  host --log-mask 3f --scale 3/2 --tune MORZA_TUNE_VQA_L1_THRESHOLD=50 \
    --tune MORZA_TUNE_VQA_GAN_THRESHOLD=50 --tune MORZA_TUNE_VQA_N_CONSECUTIVE_FRAMES=10 \
    --tune MORZA_TUNE_VQA_EVAL_FRAMERATE=100 in.y4m /dev/null 2>log ||
    fail "the highest values were refused: $(tail -n 1 log)"
  # An option given twice takes its last value.
  host --mode auto --level 40 --scale 1 --mode manual --level 10 --scale 2 in.y4m last.y4m
  cmp last.y4m ten.y4m || fail 'a repeated option kept its first value'

  for mask in 1 0x1 0X1 0X01; do
    host --log-mask $mask --scale 1 in.y4m /dev/null 2>log || fail "--log-mask $mask was refused: $(<log)"
    grep -q 'telvo_svc_init_morza: Enter$' log || fail "--log-mask $mask traced nothing"
  done
  # A value is rounded to the nearest step of 1/65536, and of two for one tunable the last counts.
  host --log-mask 1 --tune MORZA_TUNE_VQA_GAN_THRESHOLD=40 \
    --tune MORZA_TUNE_VQA_GAN_THRESHOLD=30.999995 in.y4m /dev/null 2>log
  [[ $(grep -o 'GAN_thresh = .*' log | tail -n 1) == 'GAN_thresh = 31.000000' ]] ||
    fail "30.999995 was not rounded to 31: $(grep GAN_thresh log)"

  host --help >help
  for line in 'MORZA_TUNE_VQA_L1_THRESHOLD: a number from 25 to 50 (default 38)' \
    'MORZA_TUNE_VQA_GAN_THRESHOLD: a number from 25 to 50 (default 37)' \
    'MORZA_TUNE_VQA_N_CONSECUTIVE_FRAMES: a whole number from 1 to 10 (default 3)' \
    'MORZA_TUNE_VQA_EVAL_FRAMERATE: a whole number from 1 to 100 (default 30)'; do
    grep -qxF "  $line" help || fail "--help lacks: $line"
  done
}

# Interlaced input is upscaled as it is, with one line that says so and how to deinterlace it.
interlaced() {
  while IFS='|' read -r tags frame_tags told; do
    # The second frame has tags of its own.
    clip 32 16 1 "$tags" >in.y4m
    { echo "FRAME$frame_tags" && head -c $((32 * 16 * 3 / 2)) /dev/zero; } >>in.y4m
    host --scale 1 in.y4m out.y4m 2>log
    cmp out.y4m in.y4m
    local lines=$(grep -c 'interlaced' log)
    if [[ $told ]]; then
      ((lines == 1)) || fail "$lines lines for '$tags' and '$frame_tags': $(<log)"
      grep -qF "morza-host: $told: it is upscaled as progressive frames, with its tags copied; to \
deinterlace it, filter it before the pipe, e.g. ffmpeg -i IN -vf yadif -pix_fmt yuv420p -f \
yuv4mpegpipe - | $program - OUT.y4m" log || fail "no '$told': $(<log)"
    else
      ((lines == 0)) || fail "progressive video was called interlaced: $(<log)"
    fi
  done <<'END'
 It| Ib|in.y4m is interlaced (It)
 Im| Ib|in.y4m is interlaced (Im)
 Ip| Ib|in.y4m: frame 2 is interlaced (Ib)
 A1:1| Itsp|in.y4m: frame 2 is interlaced (It)
 Ip| I?|
 Ip| Ip Xkept|
||
END
  # The pipe names the program that runs, as a shell takes it.
  mkdir "it's here"
  cp "$program" "it's here"
  (program="$PWD/it's here/morza-host" && host --help >help)
  grep -qxF "  ffmpeg -i IN -vf yadif -pix_fmt yuv420p -f yuv4mpegpipe - | '$PWD/it'\\''s here/morza-host' - OUT.y4m" help ||
    fail "--help's pipe: $(grep yadif help)"

  # The name comes from the user, and is shown escaped.
  clip 32 16 1 ' It' >$'in\e[2J.y4m'
  host --scale 1 $'in\e[2J.y4m' out.y4m 2>log
  grep -qF 'morza-host: in\x1b[2J.y4m is interlaced (It)' log || fail "a name with ESC: $(<log)"
}

# An output is written in place, as a shell's > writes it, whatever names it and whoever owns it.
in_place() {
  clip 32 16 2 >in.y4m
  host --scale 1 in.y4m expected.y4m 2>/dev/null
  # Paths that name a descriptor whose file was deleted, directly or through a link.
  ln -s /proc/self/fd/1 fd.y4m
  for output in /proc/self/fd/1 /dev/fd/1 fd.y4m; do
    (
      exec 3>deleted.y4m
      rm deleted.y4m
      host --scale 1 in.y4m $output >&3 2>log || fail "through $output: $(<log)"
      cmp /dev/fd/3 expected.y4m || fail "through $output, the descriptor did not get the clip"
    )
  done
  [[ -L fd.y4m ]] || fail 'the link to a descriptor was replaced'

  printf earlier >old.y4m
  ln old.y4m other.y4m
  host --scale 1 in.y4m old.y4m 2>/dev/null
  cmp other.y4m expected.y4m || fail "the file's other name kept the old clip"
  # A dangling link is written through, as > writes it, and only once a frame is whole.
  ln -s made.y4m dangling.y4m
  printf 'YUV4MPEG2 W32 H16\nFRAME\nabc' | refuses 'frame 1 is cut off' --scale 1 - dangling.y4m
  [[ -L dangling.y4m && ! -e made.y4m ]] || fail 'a failure before the first frame made the target'
  host --scale 1 in.y4m dangling.y4m 2>/dev/null
  [[ -L dangling.y4m ]] && cmp made.y4m expected.y4m || fail 'the dangling link was not written through'

  # Another user's file in a sticky folder, and one of a group that the user is in, which keeps its
  # owner and group. Only root can run the host as those users.
  ((EUID == 0)) || return 0
  local copied_program copied_libraries
  copy_host
  if ! setpriv --reuid=5001 --regid=5001 --clear-groups test -x "$copied_program"; then
    echo "Skipped the files of other users: user 5001 cannot reach $work" >&2
    return 0
  fi
  mkdir -m 1777 sticky
  mkdir -m 777 shared
  while IFS='|' read -r file owner mode user; do
    printf earlier >$file
    chown $owner $file
    chmod $mode $file
    setpriv $user --inh-caps=-all env LD_LIBRARY_PATH="$copied_libraries" "${emulator[@]}" \
      "$copied_program" --scale 1 in.y4m $file 2>log ||
      fail "$file as $user: $(<log)"
    cmp $file expected.y4m || fail "$file as $user was not written"
    [[ $(stat -c %u:%g:%a $file) == $owner:$mode ]] || fail "$file as $user: $(stat -c %u:%g:%a $file)"
  done <<'END'
sticky/out.y4m|5002:5002|666|--reuid=5001 --regid=5001 --clear-groups
shared/out.y4m|5002:6000|660|--reuid=5001 --regid=5001 --groups=6000
END
}

# What does not depend on the input is refused before a byte of it comes, and an existing output
# is left as it was.
refuses_early() {
  printf earlier >kept.y4m
  python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("socket.y4m")'
  ln -s missing/made.y4m dangling.y4m
  while IFS='|' read -r options message; do
    stalled /dev/null "$message" $options
    [[ $(<kept.y4m) == earlier ]] || fail "the output changed for: $options"
  done <<'END'
- missing/out.y4m|cannot make missing/out.y4m: No such file or directory
- dangling.y4m|cannot make missing/made.y4m, where the link dangling.y4m leads: No such file or directory
- .|cannot write .: Is a directory
- socket.y4m|cannot write socket.y4m: it is a socket, which cannot be opened as a file; connect it to standard output and give - as the output
--tune SPEED=1 - kept.y4m|one of MORZA_TUNE_VQA_L1_THRESHOLD,
--tune MORZA_TUNE_VQA_GAN_THRESHOLD=51 - kept.y4m|a number from 25 to 50, not '51'
--tune MORZA_TUNE_VQA_EVAL_FRAMERATE=3 - kept.y4m|must be above MORZA_TUNE_VQA_N_CONSECUTIVE_FRAMES
--tune MORZA_TUNE_VQA_L1_THRESHOLD=36 - kept.y4m|must not be below MORZA_TUNE_VQA_GAN_THRESHOLD
END
  [[ ! -e missing ]] || fail 'the missing folder was made'
  # Root may write where the permissions say no, but not into a read-only attribute of the kernel.
  mkdir locked
  chmod a-w locked
  if ! touch locked/out.y4m 2>/dev/null; then
    stalled /dev/null 'cannot make locked/out.y4m: Permission denied' - locked/out.y4m
  fi
  # A device with nothing behind it.
  (
    emulator=(setsid -w "${emulator[@]}")
    stalled /dev/null 'cannot write /dev/tty: No such device or address: no device is behind it' - /dev/tty
  )
  local attribute=/sys/kernel/uevent_seqnum
  if [[ -e $attribute ]]; then stalled /dev/null "cannot write $attribute: " - $attribute; fi

  # Nor does input that fails before the first frame is written change the output.
  printf 'YUV4MPEG2 W32 H16\nFRAME\nabc' | refuses 'frame 1 is cut off' - kept.y4m
  clip 64 48 1 | refuses 'must be above' --tune MORZA_TUNE_VQA_EVAL_FRAMERATE=3 - kept.y4m
  [[ $(<kept.y4m) == earlier ]] || fail 'the output changed for a failure before the first frame'
}

# holds FILE BYTES: whether FILE holds at least BYTES.
holds() { (($(stat -c %s "$1" 2>/dev/null || echo 0) >= $2)); }

# logged TEXT COUNT: whether log has COUNT lines with TEXT.
logged() { (($(grep -cF -- "$1" log 2>/dev/null) >= $2)); }

# ended PID: whether the process has ended, though its parent has not yet waited for it.
ended() { [[ $(ps -o stat= -p "$1") != [^Z]* ]]; }

# await MESSAGE PID COMMAND...: waits until COMMAND succeeds, for at most 20 s, and then kills PID
# and fails with MESSAGE.
await() {
  local waited
  for ((waited = 0; waited < 400; ++waited)); do
    "${@:3}" && return
    sleep 0.05
  done
  kill -KILL "$2" 2>/dev/null || true
  fail "$1: $(<log)"
}

# interrupt SIGNAL FILE BYTES ARGUMENT...: runs the host in the background, with every signal as the
# system sets it, and sends it SIGNAL once FILE holds BYTES. Leaves the host's status in $status and
# its messages in log. Fails if the host does not end.
interrupt() {
  env --default-signal "${emulator[@]}" "$program" "${@:4}" 2>log &
  local run=$!
  await "$2 never held $3 bytes" $run holds "$2" $3
  kill -s "$1" $run
  await "SIG$1 did not end the host" $run ended $run
  status=0
  wait $run || status=$?
  # An emulator notes a signal that ends its program with a core dump.
  ((${#emulator[@]} == 0)) || sed -i '/^qemu: uncaught target signal/d' log
}

# A run that a failed write or a signal ends leaves its output at a whole frame, and says how many.
ends_whole() {
  local header=20 frame=$((6 + 256 * 256 * 3 / 2)) status producer reader waited
  clip 256 256 3 >three.y4m
  host --scale 1 three.y4m expected.y4m 2>/dev/null

  # 100 blocks of 1024 bytes take the header and one frame.
  (
    ulimit -f 100
    refuses 'cannot write frame 2 to out\x1b[2J.y4m: File too large; out\x1b[2J.y4m is cut back to 1 whole frame' \
      --scale 1 three.y4m $'out\e[2J.y4m'
  )
  ! grep -q $'\e' log || fail "the output's name reached the terminal raw: $(<log)"
  cmp $'out\e[2J.y4m' <(head -c $((header + frame)) expected.y4m) || fail 'a failed write left part of a frame'
  # Nor does a header that cannot be written change an existing file, or leave a new one. The thread
  # sanitizer writes a file of its own before the host starts, which no limit of 0 lets it do.
  if prlimit --fsize=0 "${emulator[@]}" "$program" --help >/dev/null 2>&1; then
    printf earlier >kept.y4m
    for output in kept.y4m new.y4m; do
      # The messages go through a pipe, which has no size to limit.
      status=0
      prlimit --fsize=0 "${emulator[@]}" "$program" --scale 1 three.y4m $output 2>&1 >/dev/null |
        cat >log || status=$?
      ((status == 1)) && [[ $(<log) == "morza-host: cannot write the header to $output: File too large" ]] ||
        fail "status $status for a header that could not be written: $(<log)"
    done
    [[ $(<kept.y4m) == earlier && ! -e new.y4m ]] || fail 'a header that could not be written changed the output'
  fi

  # The input waits after three frames, and the third waits for the fourth.
  mkfifo stalled.y4m
  local signals='INT:130 TERM:143 HUP:129 QUIT:131 XCPU:152'
  # --help lists these statuses, and no other signal's.
  [[ $(host --help | tr '\n' ' ' | grep -o '[0-9]* after SIG[A-Z]*' | sed 's/\(.*\) after SIG\(.*\)/\2:\1/' |
    xargs) == "$signals" ]] || fail "--help's statuses are not those of: $signals"
  for signal in $signals; do
    { cat three.y4m || true; exec sleep 60; } >stalled.y4m 2>/dev/null &
    producer=$!
    rm -f out.y4m
    interrupt ${signal%:*} out.y4m $((header + 2 * frame)) --log-mask 1 --scale 1 stalled.y4m out.y4m
    kill $producer
    wait $producer || true
    ((status == ${signal#*:})) || fail "status $status after SIG${signal%:*}: $(tail -n 1 log)"
    [[ $(tail -n 1 log) == "morza-host: stopped by SIG${signal%:*}; out.y4m holds 2 whole frames" ]] ||
      fail "after SIG${signal%:*}: $(tail -n 1 log)"
    for entry in close unset_scratch_bufs deinit; do
      grep -q "telvo_svc_${entry}_morza: Exit" log || fail "SIG${signal%:*} left out $entry"
    done
    cmp out.y4m <(head -c $((header + 2 * frame)) expected.y4m) || fail "SIG${signal%:*} broke the output"
  done

  # A signal that the host was started with ignored stays so: here while the input waits after two
  # frames, until the file go is made.
  for signal in INT HUP; do
    rm -f out.y4m go
    { head -c $((header + 2 * frame)) three.y4m && until [[ -e go ]]; do sleep 0.05; done &&
      tail -c +$((header + 2 * frame + 1)) three.y4m; } >stalled.y4m &
    producer=$!
    env --ignore-signal=$signal "${emulator[@]}" "$program" --scale 1 stalled.y4m out.y4m 2>log &
    local run=$!
    for ((waited = 0; $(stat -c %s out.y4m 2>/dev/null || echo 0) < header + frame; ++waited)); do
      ((waited < 400)) || fail "out.y4m never held a frame: $(<log)"
      sleep 0.05
    done
    kill -s $signal $run
    sleep 0.2
    touch go
    status=0
    wait $run || status=$?
    wait $producer || true  # Which the host's end can cut short.
    ((status == 0)) || fail "SIG$signal, which was ignored, ended the host: $(<log)"
    cmp out.y4m expected.y4m || fail "SIG$signal, which was ignored, broke the output"
  done

  # The output waits, part of the way through the first frame, in a pipe that the shell opened.
  mkfifo out.fifo
  { head -c 1000 >got && exec sleep 60; } <out.fifo &
  reader=$!
  interrupt TERM got 1000 --scale 1 three.y4m - >out.fifo
  kill $reader
  wait $reader || true
  ((status == 143)) || fail "status $status after SIGTERM with a waiting output: $(<log)"
  [[ $(tail -n 1 log) == 'morza-host: stopped by SIGTERM; standard output got its header alone and then part of frame 1, since a pipe cannot be cut back' ]] ||
    fail "with a waiting output: $(<log)"

  # A shell's loop goes on only after a run that ended by itself: one that SIGINT from the terminal,
  # which signals the whole process group, stopped ends by SIGINT, and so ends the loop.
  { cat three.y4m || true; exec sleep 60; } >stalled.y4m 2>/dev/null &
  producer=$!
  rm -f out.y4m ran
  env --default-signal setsid bash -c \
    'for input in stalled.y4m three.y4m; do "$@" --scale 1 $input out.y4m; echo $input >>ran; done' \
    loop "${emulator[@]}" "$program" 2>log &
  local loop=$!
  await 'out.y4m never held 2 frames' $loop holds out.y4m $((header + 2 * frame))
  kill -s INT -- -$loop
  await 'SIGINT did not end the loop' $loop ended $loop
  kill $producer
  status=0
  wait $loop || status=$?
  ((status == 130)) && [[ ! -e ran && $(tail -n 1 log) == 'morza-host: stopped by SIGINT; out.y4m holds 2 whole frames' ]] ||
    fail "status $status, the loop went on past $(cat ran 2>/dev/null), and: $(tail -n 1 log)"

  # A terminal that nobody reads holds a write, here while the first frame is written: script's copy
  # of its output goes to a pipe that nobody reads either. A signal stops the run all the same.
  clip 512 512 3 >large.y4m
  rm -f pid
  script -qc "echo \$\$ >pid && exec ${emulator[*]} $program --log-mask 1 --scale 1 large.y4m - 2>log" \
    /dev/null </dev/null | sleep 60 &
  local terminal=$!
  await 'the host never started on a terminal' $terminal eval '[[ -s pid ]]'
  # Once frame 2 is upscaled, and so a write of frame 1 is under way.
  await 'the host never upscaled frame 2' $terminal logged 'telvo_svc_process_morza: Enter' 2
  kill -s TERM "$(<pid)"
  await 'SIGTERM did not end a host that writes to a terminal that nobody reads' $terminal ended "$(<pid)"
  kill $terminal
  [[ $(tail -n 1 log) == 'morza-host: stopped by SIGTERM; standard output got its header alone and then part of frame 1, since a device cannot be cut back' ]] ||
    fail "on a terminal that nobody reads: $(tail -n 1 log)"
  # The same with the messages on that terminal too, which cannot take the last line: the host
  # drops it. A moment after the start, the first frame has filled the terminal.
  rm -f pid
  script -qc "echo \$\$ >pid && exec ${emulator[*]} $program --scale 1 large.y4m -" /dev/null \
    </dev/null | sleep 60 &
  terminal=$!
  await 'the host never started on a terminal' $terminal eval '[[ -s pid ]]'
  sleep 1
  kill -s TERM "$(<pid)"
  await 'SIGTERM did not end a host whose messages go to a terminal that nobody reads' $terminal \
    ended "$(<pid)"
  kill $terminal

  # A FIFO that the host opens may get its reader late: here once the host has opened its input,
  # and so found that the output has no reader yet.
  host --scale 1 stalled.y4m out.fifo 2>log &
  local run=$!
  cat three.y4m >stalled.y4m
  timeout 10 cmp out.fifo expected.y4m || fail "through a FIFO read late: $(<log)"
  wait $run || fail "through a FIFO read late: $(<log)"
}

# whole_frames FILE EXPECTED: prints how many whole frames of EXPECTED the file holds, with nothing
# after them, or fails. Reads $header and $frame.
whole_frames() {
  local size=$(stat -c %s "$1")
  ((size >= header && (size - header) % frame == 0)) && cmp -s "$1" <(head -c $size "$2") &&
    echo $(((size - header) / frame))
}

# named_frame MESSAGE: prints the frame that a failure's message names before its ';', or 1.
named_frame() {
  [[ ${1%%;*} =~ frame\ ([0-9]+) ]] && echo "${BASH_REMATCH[1]}" || echo 1
}

# sweep VARIABLE COUNT MESSAGE: fails each position of the fault that VARIABLE orders in turn, up
# to COUNT, in a run from a file to an existing file, in one to a new file and in one through pipes.
# Each ends with the whole clip and status 0, or with status 1 and a message that names what failed
# and the frame, if any. The output is then as it was, or holds the frames before that one, whole,
# as the message says, and a new file that holds no whole frame is removed. MESSAGE comes at least once. The last lines
# are left in lasts.
sweep() {
  local position output status last named frames
  : >lasts
  for ((position = 1; position <= $2 + 1; ++position)); do
    for output in out.y4m new.y4m; do
      printf earlier >out.y4m
      rm -f new.y4m
      status=0
      env LD_PRELOAD="$FAULTS" "$1=$position" "${emulator[@]}" "$program" --scale 1 in.y4m $output \
        2>log || status=$?
      last=$(tail -n 1 log)
      echo "$last" >>lasts
      if ((status == 0)); then
        cmp $output expected.y4m || fail "$1=$position: status 0 with a broken $output"
        continue
      fi
      ((status == 1)) || fail "$1=$position: status $status: $(<log)"
      [[ $last == 'morza-host: '* && $last != *bad_alloc* && $last != 'morza-host: out of memory' &&
        $last != *': Resource temporarily unavailable' ]] ||
        fail "$1=$position: a message that does not say what failed: $last"
      named=$(named_frame "$last")
      frames=0
      if [[ -e $output && $(<$output) != earlier ]]; then
        frames=$(whole_frames $output expected.y4m) || fail "$1=$position: a broken $output, and: $last"
        [[ $last == *"$output holds $frames whole frame"* ]] ||
          fail "$1=$position: $frames frames, and: $last"
        ((frames > 0)) || [[ $output == out.y4m ]] || fail "$1=$position: $output stayed with no whole frame"
      fi
      ((frames == named - 1)) || fail "$1=$position: $frames frames before the one named: $last"
    done

    status=0
    env LD_PRELOAD="$FAULTS" "$1=$position" "${emulator[@]}" "$program" --scale 1 --layout mosa - - \
      <in.y4m 2>log | cat >piped.y4m || status=$?
    if ((status == 0)); then
      cmp piped.y4m mosa.y4m || fail "$1=$position: status 0 with a broken output through pipes"
      continue
    fi
    frames=0
    if [[ -s piped.y4m ]]; then
      frames=$(whole_frames piped.y4m mosa.y4m) || fail "$1=$position: a broken output through pipes"
    fi
    last=$(tail -n 1 log)
    echo "$last" >>lasts
    named=$(named_frame "$last")
    ((frames == named - 1)) || fail "$1=$position: $frames frames through pipes before the one named: $last"
  done
  grep -qF -- "$3" lasts || fail "$1: no message says '$3'"
}

# Each allocation, thread start or network run can fail, and each failure says what failed.
faults() {
  local header=18 frame=$((6 + 32 * 16 * 3 / 2)) news threads position runs run status
  clip 32 16 3 >in.y4m
  host --scale 1 in.y4m expected.y4m 2>/dev/null
  host --scale 1 --layout mosa in.y4m mosa.y4m 2>/dev/null
  env LD_PRELOAD="$FAULTS" HOST_FAULT_COUNTS=counts "$program" --scale 1 in.y4m out.y4m 2>/dev/null
  read -r news threads <counts
  ((news > 0 && threads > 0)) || fail "nothing to fail: $(<counts)"
  sweep HOST_FAULT_NEW $news 'out of memory while '
  # Once memory is gone for good, the message is still made, and says what the output holds.
  sweep HOST_FAULT_NEW_FROM $news 'out of memory while writing frame 3; out.y4m holds 2 whole frames'
  sweep HOST_FAULT_THREAD $threads 'cannot start a thread for '
  for step in 'load its networks' 'open the stream'; do
    grep -qxF "morza-host: the library failed to $step (0x80000401): the lines of its log above may say why; a limit on threads or memory can be the cause too (see ulimit -u and -v)" lasts ||
      fail "no thread that the library lacks to $step"
  done

  # Memory that runs out in the same-file check, while a library that is missing is looked for, or
  # anywhere in the demo, is named with the task too.
  mkdir bin lib
  cp "$program" bin
  cp -a "$LD_LIBRARY_PATH"/*.so* lib
  rm lib/libtelvo_morza.so
  local demo_news
  env LD_PRELOAD="$FAULTS" HOST_FAULT_COUNTS=counts "$program" --demo-output demo.y4m >/dev/null 2>&1
  read -r demo_news threads <counts
  for ((position = 1; position <= demo_news; position += position < 60 ? 1 : demo_news / 12)); do
    runs=("HOST_FAULT_NEW=$position $program --demo-output demo.y4m")
    # These two end before the 60th allocation.
    ((position >= 60)) || runs+=("HOST_FAULT_NEW=$position $program in.y4m in.y4m"
      "HOST_FAULT_NEW_FROM=$position LD_LIBRARY_PATH=$PWD/lib bin/morza-host in.y4m out.y4m")
    for run in "${runs[@]}"; do
      status=0
      env LD_PRELOAD="$FAULTS" $run >/dev/null 2>log || status=$?
      [[ $status == 0 && $run == *--demo-output* ]] && continue
      ((status == 1)) && [[ $(tail -n 1 log) == 'morza-host: '* && $(<log) != *bad_alloc* &&
        $(tail -n 1 log) != 'morza-host: out of memory' ]] ||
        fail "status $status for $run, and: $(tail -n 1 log)"
      # The frame that failed follows those that the output holds, or is of a run that it names.
      if [[ $(tail -n 1 log) =~ frame\ ([0-9]+)(.*)\;\ demo.y4m\ holds\ ([0-9]+)\ whole ]] &&
        [[ ${BASH_REMATCH[2]} != ' of the '* ]]; then
        ((BASH_REMATCH[1] == BASH_REMATCH[3] + 1)) || fail "for $run: $(tail -n 1 log)"
      fi
    done
  done

  # The third frame's network fails.
  host --mode manual in.y4m manual.y4m 2>/dev/null
  LD_PRELOAD="$FAULTS" HOST_FAULT_EXECUTE=2 refuses \
    'the library failed to upscale frame 3 (0x80000401); out.y4m holds 2 whole frames' \
    --mode manual in.y4m out.y4m
  cmp out.y4m <(head -c $((18 + 2 * (6 + 64 * 32 * 3 / 2))) manual.y4m)
  # The first failure is the one told, though the write of the frame before fails after it.
  LD_PRELOAD="$FAULTS" HOST_FAULT_EXECUTE=1 refuses '' --mode manual in.y4m /dev/full
  [[ $(tail -n 1 log) == 'morza-host: the library failed to upscale frame 2 (0x80000401); /dev/full got nothing' ]] ||
    fail "a refusal, then a failed write: $(<log)"

  # Frames whose pipe is read slowly throughout: the refusal of frame 3 ends the run at once, though
  # the input waits after frame 4, and frame 2, which is still being written then, arrives whole.
  header=20 frame=$((6 + 512 * 512 * 3 / 2))
  clip 256 256 4 >four.y4m
  host --mode manual four.y4m manual.y4m 2>/dev/null
  mkfifo out.fifo
  { while head -c 65536 >chunk && [[ -s chunk ]]; do cat chunk >>got && sleep 0.05; done; } <out.fifo &
  local reader=$!
  LD_PRELOAD="$FAULTS" HOST_FAULT_EXECUTE=2 stalled four.y4m \
    'the library failed to upscale frame 3 (0x80000401); standard output got 2 whole frames' \
    --mode manual - - >out.fifo
  wait $reader
  cmp got <(head -c $((header + 2 * frame)) manual.y4m) || fail 'the frames before a refusal broke'

  # A signal stops a run at the next frame boundary, and never lets it end with status 0: here one
  # that comes while the first frame of two is written, and one that comes with the last frame.
  clip 32 16 2 >two.y4m
  header=18 frame=$((6 + 32 * 16 * 3 / 2))
  host --scale 1 two.y4m expected.y4m 2>/dev/null
  for frames in 1 2; do
    rm -f out.y4m
    LD_PRELOAD="$FAULTS" HOST_SLOW_WRITES=1000 interrupt TERM out.y4m \
      $((header + (frames - 1) * frame)) --scale 1 two.y4m out.y4m
    ((status == 143)) && [[ $(tail -n 1 log) == "morza-host: stopped by SIGTERM; out.y4m holds $frames whole frame"* ]] ||
      fail "status $status after SIGTERM in frame $frames of 2: $(tail -n 1 log)"
    cmp out.y4m <(head -c $((header + frames * frame)) expected.y4m) ||
      fail "SIGTERM in frame $frames of 2 broke the output"
  done

  # A run that never waits, on a file that takes 50 ms for each write, ends at the next frame.
  clip 32 16 40 >many.y4m
  header=18 frame=$((6 + 32 * 16 * 3 / 2))
  host --scale 1 many.y4m expected.y4m 2>/dev/null
  rm out.y4m
  LD_PRELOAD="$FAULTS" HOST_SLOW_WRITES=50 interrupt TERM out.y4m $((header + frame)) \
    --scale 1 many.y4m out.y4m
  ((status == 143)) || fail "status $status after SIGTERM in a run that never waits: $(<log)"
  frames=$(whole_frames out.y4m expected.y4m) || fail 'SIGTERM broke the output of a run that never waits'
  ((frames < 40)) && [[ $(tail -n 1 log) == "morza-host: stopped by SIGTERM; out.y4m holds $frames whole frame"* ]] ||
    fail "SIGTERM in a run that never waits: $(tail -n 1 log)"
}

"$test_case"
