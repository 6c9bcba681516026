#!/usr/bin/env bash
# Usage: parallel_test.sh SCRIPTS
# Tests that scripts/test runs CTEST_PARALLEL_LEVEL tests at once, or as many as there are cores,
# in a small checkout whose ctest on PATH notes its options before it runs.
set -euo pipefail

scripts=$(realpath "$1")
source "$(dirname "$0")/checkout.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_checkout "$work/checkout" "$scripts"
mkdir "$work/bin"
printf '#!/bin/sh\necho "$*" >>"%s"\nexec %s "$@"\n' "$work/options" "$(command -v ctest)" \
  >"$work/bin/ctest"
chmod 755 "$work/bin/ctest"

for level in 3 ''; do
  rm -f "$work/options"
  setting=()
  [[ -z $level ]] || setting=(CTEST_PARALLEL_LEVEL="$level")
  env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work" "${setting[@]}" "$work/checkout/scripts/test" \
    >"$work/log" 2>&1 || { cat "$work/log" >&2 && exit 1; }
  expected=--parallel\ ${level:-$(nproc)}\ 
  [[ $(<"$work/options") == *"$expected"* ]] || {
    echo "FAILED: with CTEST_PARALLEL_LEVEL=$level, ctest ran with: $(<"$work/options")" >&2
    exit 1
  }
done
