#!/usr/bin/env bash
# Usage: packages_test.sh COMMON_SH
# Tests need_packages of the scripts as a user without root meets it, with stand-ins for the
# package tools and sudo on a PATH of their own. Run as root, it becomes the user nobody.
set -euo pipefail

common=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work"
as_user=()
((EUID != 0)) || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# stand_in NAME BODY: a command of the given shell lines.
stand_in() {
  printf '#!/bin/sh\n%s\n' "$2" >"bin/$1"
  chmod 755 "bin/$1"
}

mkdir bin
for tool in dirname env find id mkdir stat tail; do ln -s "$(command -v "$tool")" bin/; done
# Only "present" is installed. The install's calls land in a file that every user may write.
stand_in dpkg-query '[ "$4" = present ] && printf installed'
stand_in apt-get 'echo "apt-get $*" >>"$CALLS"; echo "apt-get says $1"'

# MISSING are the packages asked for besides "present"; SUDO is none, refuses or lets; LOG is how
# build/packages.log is found, a file or a directory; STATUS and LINE are need_packages' and its
# last line on standard error, and ALSO is a line that must come before it. In LINE and ALSO,
# INSTALL stands for the install command of the missing packages.
while IFS='|' read -r missing sudo log status line also; do
  install="apt-get install -y --no-install-recommends $missing"
  line=${line//INSTALL/$install} also=${also//INSTALL/$install}
  rm -rf project bin/sudo
  mkdir -p project/scripts
  cp "$common" project/scripts/common.sh
  chmod 777 project
  case $sudo in
    refuses) stand_in sudo 'echo "Sorry, this user may not run sudo." >&2; exit 1' ;;
    lets) stand_in sudo 'exec "$@"' ;;
  esac
  # A directory in the log's place that the user may write, so that only the log fails.
  [[ $log == file ]] || { mkdir -p project/build/packages.log && chmod -R 777 project/build; }
  actual=0
  "${as_user[@]}" env -i PATH="$work/bin" CALLS="$work/project/calls" "$BASH" -c \
    'source "$0" && need_packages present $1' project/scripts/common.sh "$missing" 2>err ||
    actual=$?
  what="$missing missing, sudo $sudo, log $log"
  ((actual == status)) || fail "status $actual with $what: $(<err)"
  [[ $(tail -n 1 err) == "$line" ]] || fail "with $what, the last line of: $(<err)"
  [[ -z $also ]] || grep -qxF -- "$also" err || fail "with $what, no '$also' in: $(<err)"
  if ((status == 0)); then
    [[ $(<project/calls) == "apt-get update"$'\n'"$install" ]] || fail "calls: $(<project/calls)"
    grep -qx 'apt-get says install' project/build/packages.log || fail 'no log'
  else
    [[ ! -e project/calls ]] || fail "with $what, apt-get ran: $(<project/calls)"
  fi
done <<END
absent other|none|file|1|Missing Debian packages absent other, and no sudo to install them. As root, run: apt-get update && INSTALL|
absent other|refuses|file|1|As root, run: apt-get update && INSTALL|Could not install absent other: build/packages.log has the whole output.
absent other|refuses|file|1|As root, run: apt-get update && INSTALL|Sorry, this user may not run sudo.
absent other|lets|directory|1|Could not write build/packages.log, so absent other are not installed. As root, run: apt-get update && INSTALL|
absent other|lets|file|0|Installing absent other, with the package tools' output in build/packages.log|
absent|lets|file|0|Installing absent, with the package tools' output in build/packages.log|
END
