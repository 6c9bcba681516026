# Shared by the scripts of this folder: sourced, not run. Leaves the shell in the project's root,
# which $checkout names.

set -euo pipefail

# Root that runs a script in another user's checkout runs it as a child, then gives what it made
# there back to that user: build/ above all, which the owner could otherwise neither build in nor
# remove, and the sources that scripts/format replaces. The trap runs after a signal too.
checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
if ((EUID == 0)) && owner=$(stat -c %u:%g "$checkout") &&
  [[ $owner != 0:* && ${MORZA_GIVING_BACK_IN:-} != "$checkout" ]]; then
  trap 'find "$checkout" -xdev -user 0 -exec chown -h "$owner" {} +' EXIT
  status=0
  MORZA_GIVING_BACK_IN=$checkout "$BASH" "$0" "$@" || status=$?
  exit "$status"
fi
cd "$checkout"

# A build/ that holds what the running user cannot write, such as what root made there, stops
# every script at once, with the mend: the tools would fail in many lines that name no cause.
if ((EUID != 0)) && [[ -e build ]]; then
  unwritable=$(find build ! -writable -print -quit 2>/dev/null || true)
  if [[ -n $unwritable ]]; then
    user=$(id -un)
    holder=$(stat -c %U "$unwritable")
    mend="As root, run: chown -R $user: $checkout/build"
    [[ $holder != "$user" ]] || mend="Run: chmod -R u+rwX $checkout/build"
    echo "$checkout/$unwritable belongs to $holder, and $user cannot write it. $mend" >&2
    exit 1
  fi
fi

# Installs those of the given Debian packages that are missing, as root or through sudo. The
# package tools write into build/packages.log, whose end is shown only if they fail. Where they
# cannot run as root, or the log cannot be written, says why, prints the command to run as root
# and fails.
need_packages() {
  local package missing=() as_root=() log=build/packages.log
  for package; do
    [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] ||
      missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  local install=(apt-get install -y --no-install-recommends "${missing[@]}")
  local for_root="As root, run: apt-get update && ${install[*]}"
  if ((EUID != 0)); then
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
  { "${as_root[@]}" apt-get update && "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    "${install[@]}"; } </dev/null >>"$log" 2>&1 || status=$?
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
