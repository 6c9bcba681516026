#!/usr/bin/env bash
# Usage: bench_cpus_test.sh SCRIPTS
# Tests that scripts/bench-ffmpeg runs each program on all the CPUs that it may use, ffmpeg with as
# many threads, and then on the first of them with one thread, under sets of CPUs that do not start
# at CPU 0. It runs in a small checkout whose morza-host, morza-bench and ffmpeg are one stand-in,
# which notes the CPUs that it may use and its threads.
set -euo pipefail

scripts=$(realpath "$1")
source "$(dirname "$0")/checkout.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checkout=$work/checkout
make_checkout "$checkout" "$scripts"
cp "$scripts/bench-ffmpeg" "$checkout/scripts/"
mkdir "$work/bin"

cat >"$work/bin/ffmpeg" <<'END'
#!/bin/sh
# Notes in $CALLS its name, the CPUs that it may use, and its -threads and -filter_threads; makes
# the file that a command for a generated clip ends with.
name=${0##*/}
case " $* " in
  *" -version "*) echo "$name version 0"; exit ;;
  *" lavfi "*) for last; do :; done; echo clip >"$last"; exit ;;
esac
option() { echo " $* " | sed -n "s/.* -$1 \([0-9]*\) .*/\1/p"; }
cpus=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
echo "$name $cpus $(option threads "$@") $(option filter_threads "$@")" >>"$CALLS"
END
# The packages are all there.
printf '#!/bin/sh\nprintf installed\n' >"$work/bin/dpkg-query"
chmod 755 "$work/bin"/*
cp "$work/bin/ffmpeg" "$checkout/platform/stand_in.sh"
cat >"$checkout/CMakeLists.txt" <<'END'
cmake_minimum_required(VERSION 3.25)
project(checkout NONE)
foreach(program morza-host morza-bench)
  configure_file(platform/stand_in.sh bin/${program} COPYONLY)
  add_custom_target(${program})
endforeach()
END

# The CPUs that the process may use, in order.
mapfile -t allowed < <(taskset -c -p $$ | sed 's/.*: //' | tr , '\n' |
  awk -F - '{ for (cpu = $1; cpu <= ($2 == "" ? $1 : $2); ++cpu) print cpu }')
sets=("${allowed[-1]}")
((${#allowed[@]} < 2)) || sets+=("$(IFS=, && echo "${allowed[*]:1}")")
((${#allowed[@]} < 3)) || sets+=("${allowed[-1]},${allowed[1]}")

for set in "${sets[@]}"; do
  rm -f "$work/calls"
  env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work" CALLS="$work/calls" \
    taskset -c "$set" "$checkout/scripts/bench-ffmpeg" 2 1 >"$work/out" 2>&1 ||
    { cat "$work/out" >&2 && exit 1; }
  # As the kernel gives them, and the first of them.
  all=$(taskset -c "$set" sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
  first=$(IFS=, && set -- $set && printf '%s\n' "$@" | sort -n | head -n 1)
  count=$(taskset -c "$set" nproc)
  # The vector unit's query; then, for each of three sizes, morza-host and ffmpeg's two scalers on
  # all, then on one.
  expected=("morza-bench $all  ")
  for _ in 360 720 1080; do
    expected+=("morza-host $all  " "ffmpeg $all $count $count" "ffmpeg $all $count $count")
    expected+=("morza-host $first  " "ffmpeg $first 1 1" "ffmpeg $first 1 1")
  done
  actual=$(sort "$work/calls" | uniq -c)
  [[ $actual == "$(printf '%s\n' "${expected[@]}" | sort | uniq -c)" ]] || {
    echo "FAILED: under taskset -c $set, the runs of scripts/bench-ffmpeg were:" >&2
    echo "$actual" >&2
    exit 1
  }
done
