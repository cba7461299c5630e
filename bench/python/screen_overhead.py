"""What the Python module adds to the time `tintkern screen` takes for the
same picture: the command run as a process against `tintkern.screen` in
this process, alternately, for the same picture, mode, resolution and
outputs.

    PYTHONPATH=build/python /usr/bin/python3 bench/python/screen_overhead.py \
        [--tool build/tools/tintkern] [--runs 5] [--width 2]

Two pairs are timed: the dots alone (`--no-preview --planes none` against
`preview=False`, the planes handed to numpy) and everything (the command's
PNG planes and preview against the module's planes and preview in memory).
The figure is the ratio of the medians; the process's start-up and the
interpreter's import are on each side's account.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import tintkern

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tool", default=os.path.join(HERE, "..", "..", "build", "tools", "tintkern"))
    p.add_argument("--picture", default=os.path.join(HERE, "..", "..", "docs", "demo-page.png"))
    p.add_argument("--mode", default="7")
    p.add_argument("--res", default="1440x720")
    p.add_argument("--width", default="2")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--store", default=None)
    a = p.parse_args()
    scratch = tempfile.mkdtemp(prefix="tintkern-overhead-")
    store_dir = a.store or os.path.join(scratch, "store")
    store = tintkern.Store(store_dir, build=True)
    x, y = (int(v) for v in a.res.split("x"))
    out = os.path.join(scratch, "out")

    def tool(full):
        args = [a.tool, "screen", a.picture, "--mode", a.mode, "--res", a.res, "--width", a.width,
                "--store", store_dir, "--out", out, "--quiet"]
        if not full:
            args += ["--no-preview", "--planes", "none"]
        t = time.perf_counter()
        subprocess.run(args, check=True)
        return time.perf_counter() - t

    def module(full):
        t = time.perf_counter()
        run = tintkern.screen(a.picture, a.mode, (x, y), store=store, width=float(a.width), preview=full)
        return time.perf_counter() - t, run.halftone_seconds

    module(False)  # the store's resources read once, as the tool's first run reads them from the page cache
    print(f"{a.picture}, mode {a.mode} at {a.res}, {a.width} in wide, {a.runs} runs each, alternately")
    for full, what in ((False, "dots alone"), (True, "planes and preview")):
        tool_times, module_times, inside = [], [], []
        for _ in range(a.runs):
            tool_times.append(tool(full))
            seconds, halftone = module(full)
            module_times.append(seconds)
            inside.append(halftone)
        t, m = statistics.median(tool_times), statistics.median(module_times)
        print(f"{what:>18}: tintkern screen {t:6.2f} s (min {min(tool_times):.2f}), tintkern.screen {m:6.2f} s "
              f"(min {min(module_times):.2f}, Halftone {statistics.median(inside):.2f}): "
              f"module / command {m / t:.3f}")
    shutil.rmtree(scratch)
    return 0


if __name__ == "__main__":
    sys.exit(main())
