# Shared by the scripts of this folder: sourced, not run. Leaves the shell in the project's root,
# which $checkout names.

set -euo pipefail

checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)

# serve_packages: as root, reads lines of Debian package names, installs each line's packages, and
# answers with the package tools' output, each line behind "| ", then "status N". So root opens no
# file of the checkout.
serve_packages() {
  local packages status
  while read -r -a packages; do
    status=1
    if ((${#packages[@]})) && ! printf '%s\n' "${packages[@]}" | grep -qv '^[a-z0-9][a-z0-9+.-]*$'
    then
      status=0
      { apt-get update && DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${packages[@]}"; } </dev/null 2>&1 |
        sed 's/^/| /' || status=$?
    fi
    echo "status $status"
  done
}

# Root that runs a script in another user's checkout runs it as that user, with the user's uid, gid
# and groups, so that nothing there is ever root's: build/, and the sources that scripts/format
# replaces. The script becomes the user's process, which keeps its status and takes its signals.
# Only the packages that it misses are installed as root, by serve_packages, through two pipes that
# $MORZA_PACKAGES_FDS names.
if ((EUID == 0)) && owner=$(stat -c %u "$checkout") && ((owner != 0)); then
  user_env=() groups=(--clear-groups) group=$(stat -c %g "$checkout") name=$owner
  if entry=$(getent passwd "$owner"); then
    IFS=: read -r name _ _ group _ home _ <<<"$entry"
    user_env=(HOME="$home" USER="$name" LOGNAME="$name") groups=(--init-groups)
  fi
  as_owner=(setpriv --reuid="$owner" --regid="$group" "${groups[@]}")
  script=$(cd "$(dirname "$0")" && pwd -P)/$(basename "$0")
  if ! "${as_owner[@]}" "$BASH" -c 'cd "$1" && [[ -r $2 ]]' reach "$checkout" "$script" 2>/dev/null
  then
    echo "Root runs the scripts of $checkout as its owner $name, who cannot reach it. Let $name" \
      "enter every folder above it, or run the script as $name." >&2
    exit 1
  fi
  pipes=$(mktemp -d)
  mkfifo "$pipes/requests" "$pipes/answers"
  serve_packages <"$pipes/requests" >"$pipes/answers" &
  exec {requests}>"$pipes/requests" {answers}<"$pipes/answers"
  rm -r "$pipes"
  exec "${as_owner[@]}" env "${user_env[@]}" MORZA_PACKAGES_FDS="$requests $answers" \
    "$BASH" "$script" "$@"
fi
cd "$checkout"

# A build/ that holds what the running user cannot write, such as what root made there, stops
# every script at once, with the mend: the tools would fail in many lines that name no cause. A
# build/ that links elsewhere is entered, and named by where it leads; a link inside it is not,
# since the tools replace a link, which needs only its folder. A user without a name is given by
# numbers.
if ((EUID != 0)) && [[ -e build ]]; then
  unwritable=$(find -H build ! -type l ! -writable -print -quit 2>/dev/null || true)
  if [[ -n $unwritable ]]; then
    user=$(id -un 2>/dev/null) || user=$(id -u)
    holder=$(stat -L -c %U "$unwritable")
    [[ $holder != UNKNOWN ]] || holder=$(stat -L -c %u "$unwritable")
    # chown takes "NAME:" for the name's group, and needs the group's number with a bare uid.
    to=$user:
    [[ $user != "$(id -u)" ]] || to=$user:$(id -g)
    build=$(realpath build)
    mend="As root, run: chown -R $to $build"
    [[ $(stat -L -c %u "$unwritable") != "$(id -u)" ]] || mend="Run: chmod -R u+rwX $build"
    echo "$(realpath "$unwritable") belongs to $holder, and $user cannot write it. $mend" >&2
    exit 1
  fi
fi

# root_installs PACKAGE...: has serve_packages install the packages, and prints what the package
# tools printed. Fails where it cannot ask.
root_installs() {
  local requests answers line
  read -r requests answers <<<"$MORZA_PACKAGES_FDS"
  # In a subshell, so that a server that is gone fails the write with SIGPIPE, and not the script.
  (echo "$*" >&"$requests") 2>/dev/null || return 1
  while IFS= read -r line <&"$answers"; do
    case $line in
      '| '*) printf '%s\n' "${line#| }" ;;
      'status '*) return "${line#status }" ;;
    esac
  done 2>/dev/null
  return 1
}

# Installs those of the given Debian packages that are missing: as root, through the root that runs
# this script as another user, or through sudo. The package tools write into build/packages.log,
# whose end is shown only if they fail. Where they cannot run as root, or the log cannot be written,
# says why, prints the command to run as root and fails.
need_packages() {
  local package missing=() as_root=() log=build/packages.log
  for package; do
    [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] ||
      missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  local install=(apt-get install -y --no-install-recommends "${missing[@]}")
  local for_root="As root, run: apt-get update && ${install[*]}"
  if ((EUID != 0)) && [[ -z ${MORZA_PACKAGES_FDS:-} ]]; then
    if ! command -v sudo >/dev/null; then
      echo "Missing Debian packages ${missing[*]}, and no sudo to install them. $for_root" >&2
      return 1
    fi
    as_root=(sudo)
  fi
  # The log is opened on its own. A compound command whose redirection fails has status 1 even
  # after `!`, so `if ! { …; } >"$log"` would take that failure for success.
  if ! mkdir -p build || ! : >"$log"; then
    echo "Could not write $log, so ${missing[*]} are not installed. $for_root" >&2
    return 1
  fi
  echo "Installing ${missing[*]}, with the package tools' output in $log" >&2
  local status=0
  if [[ -n ${MORZA_PACKAGES_FDS:-} ]]; then
    root_installs "${missing[@]}" >>"$log" 2>&1 || status=$?
  else
    { "${as_root[@]}" apt-get update && "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
      "${install[@]}"; } </dev/null >>"$log" 2>&1 || status=$?
  fi
  ((status)) || return 0
  tail -n 20 "$log" >&2
  echo "Could not install ${missing[*]}: $log has the whole output." >&2
  # sudo may be there and refuse this user.
  ((${#as_root[@]} == 0)) || echo "$for_root" >&2
  return 1
}

# configure PRESET: installs what the preset needs and prepares build/PRESET.
configure() {
  local packages=(g++ cmake ninja-build libhwy-dev libgtest-dev libgmock-dev)
  case $1 in
    release) packages+=(libbenchmark-dev) ;;
    ilp32) packages+=(g++-multilib googletest qemu-user) ;;
    clang-asan) packages+=(clang libclang-rt-dev) ;;
  esac
  need_packages "${packages[@]}"
  cmake --preset "$1" --log-level=WARNING >/dev/null
}

# build PRESET [TARGET]: builds the target, or everything. Writes to standard error only. It runs
# CMAKE_BUILD_PARALLEL_LEVEL jobs at once, which cmake takes from the environment, or Ninja's
# default.
build() {
  configure "$1"
  cmake --build "build/$1" --target "${2:-all}"
} >&2
