"""Screens a picture in mode 7 at 1440 x 720 dpi, shows a crop of its dot
planes beside the simulated print, and plots the spectrum of a 10 % tint in
every mode.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/screen_photo.py [picture] [out-folder]

Without a picture it takes the demo's test page (docs/demo-page.png).
"""

import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np
from PIL import Image

import tintkern
from tintkern import analysis

here = os.path.dirname(os.path.abspath(__file__))
picture = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "docs", "demo-page.png")
out = sys.argv[2] if len(sys.argv) > 2 else "python-example-out"
os.makedirs(out, exist_ok=True)

# Load a photo and screen it: 3 inches wide, mode 7, 1440 x 720 dpi.
photo = np.asarray(Image.open(picture).convert("RGB"))
run = tintkern.screen(photo, mode="7", res=(1440, 720), width=3)
print(run)
print("coverage:", {ink: round(100 * c, 1) for ink, c in run.coverage.items()})
print("fidelity: dE00 mean %.2f, 95th percentile %.2f" % (run.fidelity["deltaE00Mean"], run.fidelity["deltaE00P95"]))

# A crop of the planes (0.1 x 0.1 in) beside the simulated print of the same crop.
y0, x0 = run.planes["black"].shape[0] // 2, run.planes["black"].shape[1] // 2
crop = np.s_[y0:y0 + 72, x0:x0 + 144]
planes = {ink: codes[crop] for ink, codes in run.planes.items()}
printed = tintkern.simulate(planes, run.res, bits=run.bits, dpi=720)
fig, axes = plt.subplots(2, 4, figsize=(12, 5))
for ax, (ink, codes) in zip(axes.flat, planes.items()):
    ax.imshow(codes, cmap="gray_r", vmin=0, vmax=3, aspect=run.res[0] / run.res[1], interpolation="nearest")
    ax.set_title(ink)
axes.flat[-1].imshow(printed, interpolation="nearest")
axes.flat[-1].set_title("simulated print")
for ax in axes.flat:
    ax.axis("off")
fig.tight_layout()
fig.savefig(os.path.join(out, "crop.png"), dpi=100)

# The whole simulated print at 180 dpi, as tintkern screen's preview.
Image.fromarray(run.preview).save(os.path.join(out, "preview.png"))

# The spectrum of a 10 % tint in every mode (the densest ink of a flat grey).
fig, ax = plt.subplots(figsize=(7, 4))
tint = np.full((256, 256, 3), 230, np.uint8)
for mode in tintkern.modes():
    r = tintkern.screen(tint, mode, (720, 720), size=(256 / 720, 256 / 720), preview=False)
    ink, plane = analysis.densest_plane(r)
    s = analysis.radial_spectrum(plane, r.bits)
    ax.plot(s.frequency, s.power, label=f"mode {mode} ({ink}, {100 * s.mean:.0f} % ink)")
ax.set_xlabel("frequency (cycles per dot)")
ax.set_ylabel("power / variance")
ax.legend()
fig.tight_layout()
fig.savefig(os.path.join(out, "spectra.png"), dpi=100)
print("wrote", ", ".join(os.path.join(out, f) for f in ("crop.png", "preview.png", "spectra.png")))
