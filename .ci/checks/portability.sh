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
  -DCMAKE_BUILD_TYPE=Release -DTINTKERN_TESTS=OFF -DTINTKERN_TOOLS=OFF > /dev/null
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
cmake -S . -B build-ci-m32 -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 \
  -DTINTKERN_TESTS=OFF -DTINTKERN_TOOLS=OFF > /dev/null
cmake --build build-ci-m32 -j "$jobs" --target tintkern

echo "-- visible symbols of the Linux library"
lib=build-ci-gcc/libtintkern.so
nm -D --defined-only "$lib" | awk '$2 ~ /^[TWiV]$/ {print $3}' | sort > "$work/actual"
if ! diff -u "$work/expected.plain" "$work/actual"; then
  echo "libtintkern.so exports other symbols than the entry points and extensions" >&2
  exit 1
fi

echo "-- installed tree"
prefix="$work/prefix"
cmake --install build-ci-gcc --prefix "$prefix" > /dev/null
consumer=examples/colour_example.c
[ -f "$consumer" ] || consumer=tests/c/consumer.c
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib/x86_64-linux-gnu/pkgconfig"
libdir=$(pkg-config --variable=libdir tintkern)
cc -std=c99 -pedantic -Wall -Wextra -Werror "$consumer" -o "$work/consumer-pc" \
  $(pkg-config --cflags --libs tintkern)
LD_LIBRARY_PATH="$libdir" "$work/consumer-pc"
cmake -S tests/install -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCONSUMER_SOURCE="$PWD/$consumer" > /dev/null
cmake --build "$work/build" > /dev/null
LD_LIBRARY_PATH="$libdir" "$work/build/consumer"
echo "portability checks passed"
