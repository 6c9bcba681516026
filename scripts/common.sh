# Shared by the scripts of this folder: sourced, not run. Leaves the shell in the project's root.

set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Installs those of the given Debian packages that are missing.
need_packages() {
  local package missing=() as_root=()
  for package; do
    [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] ||
      missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  ((EUID == 0)) || as_root=(sudo)
  echo "Installing ${missing[*]}"
  "${as_root[@]}" apt-get update -qq </dev/null
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -qq --no-install-recommends "${missing[@]}" </dev/null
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

# build PRESET [TARGET]: builds the target, or everything. Writes to standard error only.
build() {
  configure "$1"
  cmake --build "build/$1" --target "${2:-all}"
} >&2
