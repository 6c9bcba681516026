#!/usr/bin/env bash
# Usage: ownership_test.sh SCRIPTS
# Tests, in a small checkout that the user nobody owns, that root's scripts/test, run and format
# leave all that they make there to nobody, who then builds and runs; and that nobody's scripts
# stop at once, with the command that mends it, at a build/ that root has kept. Only root can make
# such a checkout, so for any other user the test is skipped.
set -euo pipefail

if ((EUID != 0)); then
  echo "Skipped: only root can make a checkout that another user owns, and run the scripts in it."
  exit 77
fi
scripts=$(realpath "$1")
source "$(dirname "$0")/checkout.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
checkout=$work/checkout
make_checkout "$checkout" "$scripts"
chown -R nobody: "$checkout"
cd "$checkout"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# as USER COMMAND...: runs the command as root or nobody, in a bare environment; its output is in
# $work/out and $work/err.
as() {
  local user=()
  [[ $1 == root ]] || user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  "${user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" "${@:2}" >"$work/out" 2>"$work/err"
}

# left_to_nobody WHEN: fails if anything in the checkout belongs to another user.
left_to_nobody() {
  local other
  other=$(find "$checkout" ! -user nobody -print -quit)
  [[ -z $other ]] || fail "$1, $other and maybe more do not belong to nobody"
}

as root scripts/test || fail "root's scripts/test: $(<"$work/err")"
left_to_nobody "after root's scripts/test"
as root scripts/run || fail "root's scripts/run: $(<"$work/err")"
[[ -e build/demo.y4m ]] || fail "root's scripts/run made no build/demo.y4m"
left_to_nobody "after root's scripts/run"
# The formatter replaces the file that it formats.
as root scripts/format || fail "root's scripts/format: $(<"$work/err")"
! grep -q 'int  main' platform/host.c || fail "root's scripts/format left platform/host.c as it was"
left_to_nobody "after root's scripts/format"
# Even a failure gives back what it made, and keeps its status: no test matches.
status=0
as root scripts/test release -R 'no such test' || status=$?
((status == 8)) || fail "status $status of root's scripts/test that runs no test"
left_to_nobody "after root's failed scripts/test"

# Changed sources rebuild, and the project is configured again.
touch platform/host.c CMakeLists.txt
as nobody scripts/test || fail "nobody's scripts/test after root's: $(<"$work/err")"
as nobody scripts/run || fail "nobody's scripts/run after root's: $(<"$work/err")"

# What root keeps for itself in build/, found first: build/ itself, or a file deep inside it.
for kept in build build/release/CMakeCache.txt; do
  chown root: "$kept"
  status=0
  as nobody scripts/test || status=$?
  expected="$checkout/$kept belongs to root, and nobody cannot write it. As root, run: chown -R"
  expected+=" nobody: $checkout/build"
  ((status == 1)) || fail "status $status of nobody's scripts/test with $kept kept by root"
  [[ $(<"$work/err") == "$expected" ]] || fail "with $kept kept by root: $(<"$work/err")"
  [[ ! -s $work/out ]] || fail "with $kept kept by root, the output: $(<"$work/out")"
  # The mend, as the line gives it.
  as root bash -c "${expected#*As root, run: }" || fail "the mend: $(<"$work/err")"
  as nobody scripts/test || fail "nobody's scripts/test after the mend: $(<"$work/err")"
done
