#!/usr/bin/env bash
# Usage: ownership_test.sh SCRIPTS
# Tests, in a small checkout that another user owns, that root's scripts/test, run and format run
# as that user, so that all that they make there is the user's, even through a build/ that links
# elsewhere, while a file that root keeps there stays root's; that only the missing packages are
# installed as root; that the status and a SIGTERM reach the user's process; and that the user's
# scripts stop at once, with the command that mends it, at a build/ that they cannot write. The user
# is nobody, and then a uid without a name. Only root can make such a checkout, so for any other
# user the test is skipped.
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
cd "$checkout"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Root's package tools: libgmock-dev is missing, and apt-get notes who ran it, and how.
mkdir "$work/bin"
printf '#!/bin/sh\n[ "$4" = libgmock-dev ] || printf installed\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho "$(id -u) $*" >>%s\n' "$work/calls" >"$work/bin/apt-get"
chmod 755 "$work/bin"/*

# as USER COMMAND...: runs the command as root, nobody or a bare uid, in a bare environment; its
# output is in $work/out and $work/err. Root's PATH has the stand-ins above.
as() {
  local user=() path=/usr/bin:/bin
  case $1 in
    root) path=$work/bin:$path ;;
    nobody) user=(setpriv --reuid=nobody --regid=nogroup --clear-groups) ;;
    *) user=(setpriv --reuid="$1" --regid="$1" --clear-groups) ;;
  esac
  "${user[@]}" env -i PATH="$path" HOME="$work" "${@:2}" >"$work/out" 2>"$work/err"
}

# left_to OWNER WHEN: fails if anything in the checkout, or where build/ links, but root's file
# kept, belongs to another user.
left_to() {
  local other
  other=$(find -H "$checkout" "$checkout/build/" ! -user "$1" ! -path "$checkout/kept" -print -quit)
  [[ -z $other ]] || fail "$2, $other and maybe more do not belong to $1"
}

# A file that root keeps in the checkout, and a build/ that links to a folder elsewhere.
mkdir "$work/elsewhere"
ln -s "$work/elsewhere" build
chown -hR nobody: "$checkout" "$work/elsewhere"
install -m 600 /dev/null kept

as root scripts/test || fail "root's scripts/test: $(<"$work/err")"
left_to nobody "after root's scripts/test"
[[ $(<"$work/calls") == "0 update"$'\n'"0 install -y --no-install-recommends libgmock-dev" ]] ||
  fail "root's package tools ran as: $(<"$work/calls")"
[[ -e $work/elsewhere/release/CMakeCache.txt ]] || fail "root's scripts/test built outside build/"
as root scripts/run || fail "root's scripts/run: $(<"$work/err")"
[[ -e build/demo.y4m ]] || fail "root's scripts/run made no build/demo.y4m"
left_to nobody "after root's scripts/run"
# The formatter replaces the file that it formats.
as root scripts/format || fail "root's scripts/format: $(<"$work/err")"
! grep -q 'int  main' platform/host.c || fail "root's scripts/format left platform/host.c as it was"
left_to nobody "after root's scripts/format"
[[ $(stat -c %U:%a kept) == root:600 ]] || fail "root's kept file is now $(stat -c %U:%a kept)"
# A failure keeps its status: no test matches.
status=0
as root scripts/test release -R 'no such test' || status=$?
((status == 8)) || fail "status $status of root's scripts/test that runs no test"

# A SIGTERM to root's script reaches the host that it runs, and what the host makes after it is
# nobody's too.
env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work" scripts/run --on-term build/ready build/late \
  >"$work/out" 2>"$work/err" &
pid=$!
for ((tries = 0; tries < 200; ++tries)); do [[ ! -e build/ready ]] || break; sleep 0.1; done
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
((status == 143)) || fail "status $status of root's scripts/run after a SIGTERM: $(<"$work/err")"
[[ -e build/late ]] || fail "the SIGTERM to root's scripts/run did not reach its host"
left_to nobody "after a SIGTERM to root's scripts/run"

# Changed sources rebuild, and the project is configured again.
touch platform/host.c CMakeLists.txt
as nobody scripts/test || fail "nobody's scripts/test after root's: $(<"$work/err")"
as nobody scripts/run || fail "nobody's scripts/run after root's: $(<"$work/err")"

# stops USER KEPT FOLDER: where root keeps KEPT, USER's scripts/test stops at once with the line
# that gives the mend for FOLDER; the mend, run as the line gives it, lets USER build again.
stops() {
  local status=0 expected=$3/${2#"$checkout/build/"} owner=$1:
  [[ $1 != [0-9]* ]] || owner=$1:$1
  [[ $2 != "$checkout/build" ]] || expected=$3
  expected+=" belongs to root, and $1 cannot write it. As root, run: chown -R $owner $3"
  chown root: "$2"
  as "$1" scripts/test || status=$?
  ((status == 1)) || fail "status $status of $1's scripts/test with $2 kept by root"
  [[ $(<"$work/err") == "$expected" ]] || fail "with $2 kept by root: $(<"$work/err")"
  [[ ! -s $work/out ]] || fail "with $2 kept by root, the output: $(<"$work/out")"
  as root bash -c "${expected#*As root, run: }" || fail "the mend: $(<"$work/err")"
  as "$1" scripts/test || fail "$1's scripts/test after the mend: $(<"$work/err")"
}

# What root keeps for itself, found first: the folder that build/ links to, or a file deep in it;
# then the same in a build/ of the checkout's own.
stops nobody "$checkout/build" "$work/elsewhere"
stops nobody "$checkout/build/release/CMakeCache.txt" "$work/elsewhere"
rm build
as nobody scripts/test || fail "nobody's scripts/test in a new build/: $(<"$work/err")"
stops nobody "$checkout/build" "$checkout/build"
stops nobody "$checkout/build/release/CMakeCache.txt" "$checkout/build"

# A dangling link of the user's own is no stop; a file of the user's own that the user may not
# write gives the mend that the user can run.
as nobody ln -s "$work/gone" build/gone
as nobody chmod u-w build/release/CMakeCache.txt
status=0
as nobody scripts/test || status=$?
expected="$checkout/build/release/CMakeCache.txt belongs to nobody, and nobody cannot write it."
expected+=" Run: chmod -R u+rwX $checkout/build"
((status == 1)) && [[ $(<"$work/err") == "$expected" ]] ||
  fail "status $status with nobody's own file unwritable: $(<"$work/err")"
as nobody bash -c "${expected#*Run: }" || fail "the mend: $(<"$work/err")"
as nobody scripts/test || fail "nobody's scripts/test with a dangling link: $(<"$work/err")"

# The same for a uid without a name, given by its numbers.
uid=$(awk -F : '{ taken[$3] } END { for (uid = 5001; uid in taken; ++uid); print uid }' \
  /etc/passwd)
! getent group "$uid" >/dev/null || fail "the unnamed uid $uid has a group of that number"
chown -hR "$uid:$uid" "$checkout"
chown root: kept
as root scripts/test || fail "root's scripts/test in $uid's checkout: $(<"$work/err")"
left_to "$uid" "after root's scripts/test in $uid's checkout"
stops "$uid" "$checkout/build/release/CMakeCache.txt" "$checkout/build"
