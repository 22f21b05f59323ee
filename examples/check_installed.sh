#!/usr/bin/env bash
# Installs a build tree into a fresh prefix, builds the examples against
# the installed library with pkg-config and with find_package(ucv), runs
# them and compares their output with expected_*.txt.
#   examples/check_installed.sh build/release
set -euo pipefail
build=${1:?usage: check_installed.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix/usr" >/dev/null
pc=$(find "$prefix" -name ucv.pc)
[ -n "$pc" ] || { echo "no ucv.pc installed" >&2; exit 1; }
libdir=$(dirname "$(dirname "$pc")")
out=$prefix/out
mkdir "$out"

# pkg-config: the shared library.
export PKG_CONFIG_PATH=$(dirname "$pc")
[ "$(pkg-config --modversion ucv)" = "$(sed -n 's/^project(ucv VERSION \([0-9.]*\).*/\1/p' "$here/../CMakeLists.txt")" ]
# shellcheck disable=SC2046 # pkg-config's words are meant to split
c++ -std=c++17 -Wall -Werror "$here/convert.cpp" $(pkg-config --cflags --libs ucv) -o "$out/convert_cpp"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror "$here/convert.c" $(pkg-config --cflags --libs ucv) -o "$out/convert_c"
readelf -d "$out/convert_c" | grep -q 'NEEDED.*libucv\.so\.2'
LD_LIBRARY_PATH=$libdir "$out/convert_cpp" | cmp - "$here/expected_cpp.txt"
LD_LIBRARY_PATH=$libdir "$out/convert_c" | cmp - "$here/expected_c.txt"
echo "examples built with pkg-config: output as expected"

# find_package(ucv): ucv::ucv and ucv::ucv_static.
cmake -S "$here" -B "$out/cmake" -DCMAKE_PREFIX_PATH="$prefix/usr" >/dev/null
cmake --build "$out/cmake" >/dev/null
readelf -d "$out/cmake/convert_cpp" | grep -q 'NEEDED.*libucv\.so\.2'
if readelf -d "$out/cmake/convert_cpp_static" | grep -q 'NEEDED.*libucv'; then
  echo "convert_cpp_static needs libucv.so" >&2
  exit 1
fi
for program in convert_cpp convert_cpp_static; do
  "$out/cmake/$program" | cmp - "$here/expected_cpp.txt"
done
"$out/cmake/convert_c" | cmp - "$here/expected_c.txt"
echo "examples built with find_package(ucv): output as expected"
