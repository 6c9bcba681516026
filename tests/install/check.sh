#!/usr/bin/env bash
# Installs the release build, moves the prefix, and uses it from outside the tree: finds the guide
# beside the example host, builds that host as the guide says, with CMake and with pkg-config, and
# under the address sanitizer, and a host of the DMA engine both ways.
source "$(dirname "$0")/../../scripts/common.sh"

need_packages pkgconf
build release
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install build/release --prefix "$work/staged" >/dev/null
cd "$work"
mv staged prefix
example=$work/prefix/share/doc/morza/example

{ printf 'YUV4MPEG2 W32 H16\nFRAME\n' && head -c 768 /dev/zero; } >in.y4m
env -i prefix/bin/morza-host --layout mosa in.y4m out.y4m

# The guide is installed beside the example, whose comment gives the same recipe.
guide=$work/prefix/share/doc/morza/host.md
cmp "$checkout/docs/host.md" "$guide" || { echo "The install has no docs/host.md in $guide" >&2 && exit 1; }
grep '^    cmake .*\bBUILD\b' "$guide" >recipe
[[ $(wc -l <recipe) == 2 ]] || { echo "No recipe of two cmake lines in $guide" >&2 && exit 1; }
sed -n 's/^# \(    cmake \)/\1/p' "$example/CMakeLists.txt" | diff recipe - ||
  { echo "The comment of $example/CMakeLists.txt does not give the guide's recipe" >&2 && exit 1; }

# The CMake recipe as the guide gives it, where only what the scripts install is: make, which they
# do not install, is off the PATH.
mkdir without_make
find /usr/bin -mindepth 1 -maxdepth 1 ! -name make ! -name gmake -exec ln -s -t without_make {} +
sed -i -e "s|\bPREFIX\b|$work/prefix|g" -e 's|\bBUILD\b|with_cmake|g' recipe
env -i PATH="$work/without_make" bash -e recipe >/dev/null
env -i with_cmake/example_host

export PKG_CONFIG_PATH=$work/prefix/lib/pkgconfig
cc -std=c11 -Wall -Werror "$example/example_host.c" $(pkg-config --cflags --libs morza) -o with_pkg_config
env -i ./with_pkg_config

# A sanitizer's loader does not search the run path of the library that calls it, and the library
# must still find those that it loads.
build_sanitized() {  # COMPILER FOLDER
  cmake -S "$example" -B "$2" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_C_COMPILER="$1" \
    -DCMAKE_C_FLAGS=-fsanitize=address >/dev/null
  cmake --build "$2" >/dev/null
  env -i "$2/example_host"
}
build_sanitized gcc with_gcc_asan
if command -v clang >/dev/null; then
  need_packages libclang-rt-dev
  build_sanitized clang with_clang_asan
fi

# A host that makes its own mosa frames calls the DMA engine, whose library both ways link.
mkdir dma_project
cat >dma_project/CMakeLists.txt <<END
cmake_minimum_required(VERSION 3.25)
project(dma_host LANGUAGES CXX)
find_package(morza 1.0 REQUIRED)
add_executable(dma_host $checkout/tests/install/dma_host.cc)
target_link_libraries(dma_host PRIVATE morza::telvo_morza)
END
cmake -S dma_project -B dma_with_cmake -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build dma_with_cmake >/dev/null
env -i dma_with_cmake/dma_host
c++ -std=c++20 -Wall -Werror "$checkout/tests/install/dma_host.cc" \
  $(pkg-config --cflags --libs morza) -o dma_with_pkg_config
env -i ./dma_with_pkg_config

# Every header finds what it includes.
find prefix/include -name '*.h' -printf '#include "%p"\n' |
  c++ -std=c++20 -fsyntax-only $(pkg-config --cflags morza) -x c++ -
echo "The installed library works."
