#!/usr/bin/env bash
# Portability and packaging: the 32-bit Windows DLL and its export table,
# exact 32-bit layouts, the Linux library's visible symbols, the installed
# tree used from C99 through pkg-config and through the CMake package.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The DLL exports each entry point and its alias; the extensions (third
# column "ext") only the Linux library.
grep -E '^[A-Za-z]' cmake/exports.txt | while read -r name bytes kind; do
  [ "$kind" = ext ] && continue
  echo "$name"
  echo "_A_${name}@${bytes}"
done | sort > "$work/expected"
grep -E '^[A-Za-z]' cmake/exports.txt | awk '{print $1}' | sort > "$work/expected.plain"

echo "-- 32-bit Windows DLL"
cmake -S . -B build-ci-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTINTKERN_WERROR=ON > /dev/null
if grep -Eq '^TINTKERN_(TESTS|TOOLS):BOOL=ON' build-ci-mingw/CMakeCache.txt; then
  echo "cross-compiling should turn the tests and the tool off by itself" >&2
  exit 1
fi
cmake --build build-ci-mingw -j "$jobs" --target tintkern
dll=build-ci-mingw/Tintkern.dll
test -f "$dll"
python3 tests/c/pe_exports.py "$dll" > "$work/actual"
if ! diff -u "$work/expected" "$work/actual"; then
  echo "Tintkern.dll exports differ from the expected sixteen names" >&2
  exit 1
fi
echo "Tintkern.dll exports the sixteen names, each alias bound to its entry point"

echo "-- exact layouts on 32-bit targets"
gcc -m32 -std=c99 -pedantic -Wall -Wextra -Werror -fsyntax-only -Iinclude tests/c/layout32.c
i686-w64-mingw32-gcc -std=c99 -pedantic -Wall -Wextra -Werror -fsyntax-only -Iinclude tests/c/layout32.c
g++ -m32 -std=c++20 -Wall -Wextra -Werror -fsyntax-only -Iinclude -x c++ tests/c/layout32.c
cmake -S . -B build-ci-m32 -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DTINTKERN_WERROR=ON \
  -DTINTKERN_TESTS=OFF -DTINTKERN_TOOLS=OFF -DTINTKERN_EXAMPLES=OFF > /dev/null
cmake --build build-ci-m32 -j "$jobs" --target tintkern

echo "-- visible symbols of the Linux library"
lib=build-ci-gcc/libtintkern.so
nm -D --defined-only "$lib" | awk '$2 ~ /^[TWiV]$/ {print $3}' | sort > "$work/actual"
if ! diff -u "$work/expected.plain" "$work/actual"; then
  echo "libtintkern.so exports other symbols than the entry points and extensions" >&2
  exit 1
fi

echo "-- installed tree, multiarch library directory"
# Configured for /usr, a Debian build puts the library under lib/<multiarch>;
# the tree is staged under DESTDIR and must find its headers from there.
stage="$work/stage"
cmake -S . -B build-ci-gcc -DCMAKE_INSTALL_PREFIX=/usr > /dev/null
grep -q '^CMAKE_INSTALL_LIBDIR:PATH=lib/' build-ci-gcc/CMakeCache.txt
DESTDIR="$stage" cmake --install build-ci-gcc > /dev/null
libdir_rel=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' build-ci-gcc/CMakeCache.txt)
export PKG_CONFIG_PATH="$stage/usr/$libdir_rel/pkgconfig"
includedir=$(pkg-config --variable=includedir tintkern)
libdir=$(pkg-config --variable=libdir tintkern)
if [ "$(realpath "$includedir")" != "$(realpath "$stage/usr/include")" ] ||
   [ "$(realpath "$libdir")" != "$(realpath "$stage/usr/$libdir_rel")" ]; then
  echo "tintkern.pc points at $includedir and $libdir, not $stage/usr/include and $stage/usr/$libdir_rel" >&2
  exit 1
fi
consumer=examples/colour_example.c
[ -f "$consumer" ] || consumer=tests/c/consumer.c
cc -std=c99 -pedantic -Wall -Wextra -Werror "$consumer" -o "$work/consumer-pc" \
  $(pkg-config --cflags --libs tintkern)
LD_LIBRARY_PATH="$libdir" "$work/consumer-pc"
cmake -S tests/install -B "$work/build" -DCMAKE_PREFIX_PATH="$stage/usr" \
  -DCONSUMER_SOURCE="$PWD/$consumer" > /dev/null
cmake --build "$work/build" > /dev/null
LD_LIBRARY_PATH="$libdir" "$work/build/consumer"
echo "portability checks passed"
