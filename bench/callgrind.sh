#!/usr/bin/env bash
# Instruction counts per screening run on a small fixed page (an A4-wide strip
# of 8 rows of the bench page), inside Halftone and in the plain pass over the
# same cells, with the functions that take most of them.  Writes
# bench/callgrind.txt.  Usage: bench/callgrind.sh [build dir] [runs...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
shift || true
runs=("$@")
[ ${#runs[@]} -gt 0 ] || runs=(3@720x720 3@1440x720 6@720x720 6@360x720 8-mono@720x720 8-mono@1440x720
                               8-colour@720x720 8-colour@1440x720 7@720x720 7@1440x720 7@2880x720)
bench=$build/bench/tintkern_page_bench
[ -x "$bench" ] || { echo "build $bench first (make bench)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$here/callgrind.txt
# The sample store is built once, natively.
export TINTKERN_BENCH_STORES=$work/stores
"$bench" --callgrind "${runs[0]}" > /dev/null
{
  echo "# Instructions per dot (Ir / dot), callgrind, A4-wide strip of 8 rows of the bench page."
  echo "# Build: $(grep -E '^CMAKE_BUILD_TYPE' "$build/CMakeCache.txt" | cut -d= -f2), $(${CXX:-c++} --version | head -1)"
  echo "# Regenerate: bench/callgrind.sh [build dir] [MODE@XxY ...]"
} > "$work/table"
for run in "${runs[@]}"; do
  file=$work/cg.$run
  valgrind --tool=callgrind --callgrind-out-file="$file" \
    --toggle-collect='tkbench::(anonymous namespace)::CallgrindScreen*' \
    --toggle-collect='tkbench::(anonymous namespace)::CallgrindPlain*' \
    "$bench" --callgrind "$run" > "$work/stdout" 2> "$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
  callgrind_annotate --auto=no --inclusive=yes "$file" > "$work/incl"
  callgrind_annotate --auto=no "$file" > "$work/excl"
  python3 - "$work/stdout" "$work/incl" "$work/excl" >> "$work/table" <<'PY'
import re, sys
head = open(sys.argv[1]).read().strip()
name, dots, plain = re.match(r"(.*) dots=(\d+) plain=(.*)", head).groups()
dots = int(dots)
def short(name):
    name = re.sub(r"\s*\[[^\]]*\]$", "", name.strip()).replace("(anonymous namespace)::", "")
    depth, cut = 0, len(name)
    for i, ch in enumerate(name):
        if ch in "<(":
            if ch == "(" and depth == 0:
                cut = i
                break
            depth += 1
        elif ch in ">)":
            depth -= 1
    return name[:cut]
def rows(path):
    seen = set()
    for line in open(path):
        m = re.match(r"\s*([\d,]+) \([\s\d.]+%\)\s+(?:[^:\s]*:)?(.*)", line)
        if m and short(m.group(2)) not in seen:
            seen.add(short(m.group(2)))
            yield int(m.group(1).replace(",", "")), short(m.group(2))
incl = list(rows(sys.argv[2]))
def total(fn):
    return next((n for n, f in incl if f.endswith(fn)), 0)
screen, ref = total("CallgrindScreen"), total("CallgrindPlain")
print(f"\n{name}: {screen / dots:.0f} Ir/dot in Halftone, {ref / dots:.0f} Ir/dot in the plain pass ({plain}), "
      f"ratio {screen / max(ref, 1):.2f}")
# Exclusive costs come split by the source file of inlined code: summed per function.
def summed(path):
    out = {}
    for line in open(path):
        m = re.match(r"\s*([\d,]+) \([\s\d.]+%\)\s+(?:[^:\s]*:)?(.*)", line)
        if m and "PROGRAM TOTALS" not in line:
            f = short(m.group(2))
            out[f] = out.get(f, 0) + int(m.group(1).replace(",", ""))
    return sorted(((n, f) for f, n in out.items()), reverse=True)
for n, f in summed(sys.argv[3])[:10]:
    if n * 100 < screen + ref:
        break
    print(f"  {n / dots:8.1f}  {f}")
PY
done
mv "$work/table" "$out"
echo "wrote $out"
