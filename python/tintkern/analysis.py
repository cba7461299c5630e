"""Measures of a screen: the radially averaged power spectrum and the
anisotropy of a flat tint's dots, the principal frequency, and the mean ink
of flat tints against the tone asked for.

Frequencies are in cycles per dot of the print grid (0 to 0.5 along an axis,
up to 0.707 on the diagonal).  A dot counts as the ink it lays: a large dot
(and the dot of a one-bit mode) 1, a medium one 0.5, a small one 0.25.

    python3 -m tintkern.analysis --mode 7 --res 720x720 --out screen-analysis

screens a set of flat grey tints and writes the spectra, the anisotropy and
the tone response as plots, and a table of the figures.
"""

import argparse
import math
import os
import sys

import numpy as np

import tintkern

# The ink of a dot code, by dot depth.
DOT_AREAS = {1: np.array([0.0, 1.0]), 2: np.array([0.0, 0.25, 0.5, 1.0])}


def ink_of(codes, bits=2):
    """The ink each dot lays (0 to 1) for a plane of dot codes."""
    codes = np.asarray(codes)
    return DOT_AREAS[bits][codes]


def principal_frequency(tone):
    """Where a blue-noise pattern of ``tone`` (share of ink, 0 to 1) has its
    power: the mean distance between the minority dots, sqrt(tone) cycles per
    dot for tones up to one half, sqrt(1 - tone) above."""
    tone = float(tone)
    if not 0.0 < tone < 1.0:
        raise ValueError("tone must be between 0 and 1 (exclusive)")
    return math.sqrt(min(tone, 1.0 - tone))


class Spectrum:
    """A radially averaged power spectrum.

    frequency    the centres of the rings, cycles per dot
    power        mean power in each ring, as a share of the pattern's
                 variance (white noise is 1 everywhere)
    anisotropy   variance of the power within each ring over the square of
                 its mean (0 for a pattern alike in every direction; in dB
                 as 10 log10 of it, "anisotropy_db")
    mean         mean ink of the pattern
    """

    def __init__(self, frequency, power, anisotropy, mean):
        self.frequency = frequency
        self.power = power
        self.anisotropy = anisotropy
        self.mean = mean

    @property
    def anisotropy_db(self):
        with np.errstate(divide="ignore"):
            return 10.0 * np.log10(self.anisotropy)

    def peak_frequency(self):
        """The frequency of the ring with the most power."""
        return float(self.frequency[int(np.argmax(self.power))])

    def low_frequency_power(self, below):
        """Mean power in the rings below ``below`` (cycles per dot), the ring
        at zero frequency left out."""
        rings = (self.frequency > 0) & (self.frequency < below)
        if not rings.any():
            raise ValueError(f"no ring below {below} cycles per dot")
        return float(self.power[rings].mean())


def radial_spectrum(plane, bits=2, tile=64, rings=None):
    """The radially averaged power spectrum and anisotropy of a flat tint's
    dot plane (dot codes), averaged over its ``tile`` x ``tile`` tiles
    (Bartlett's method)."""
    ink = ink_of(plane, bits) if np.asarray(plane).dtype == np.uint8 else np.asarray(plane, dtype=float)
    h, w = ink.shape
    if h < tile or w < tile:
        raise ValueError(f"a plane of {h} x {w} dots is smaller than one tile of {tile} x {tile}")
    mean = float(ink.mean())
    variance = float(ink.var())
    power = np.zeros((tile, tile))
    count = 0
    for y in range(0, h - tile + 1, tile):
        for x in range(0, w - tile + 1, tile):
            t = ink[y:y + tile, x:x + tile]
            f = np.fft.fft2(t - t.mean())
            power += np.abs(f) ** 2 / (tile * tile)
            count += 1
    power /= count
    if variance > 0:
        power /= variance
    power = np.fft.fftshift(power)
    k = np.fft.fftshift(np.fft.fftfreq(tile))
    fy, fx = np.meshgrid(k, k, indexing="ij")
    radius = np.hypot(fx, fy)
    rings = rings or tile // 2
    edges = np.linspace(0.0, 0.5 * math.sqrt(2.0), rings + 1)
    which = np.clip(np.digitize(radius, edges) - 1, 0, rings - 1)
    centres = 0.5 * (edges[:-1] + edges[1:])
    mean_power = np.zeros(rings)
    aniso = np.zeros(rings)
    for r in range(rings):
        values = power[which == r]
        if values.size == 0:
            mean_power[r] = np.nan
            aniso[r] = np.nan
            continue
        m = values.mean()
        mean_power[r] = m
        aniso[r] = values.var() / (m * m) if m > 0 else 0.0
    keep = ~np.isnan(mean_power)
    return Spectrum(centres[keep], mean_power[keep], aniso[keep], mean)


def flat_tint(level, height, width, dtype=np.uint8):
    """A flat grey picture: ``level`` 0 (black) to 1 (white)."""
    full = np.iinfo(dtype).max
    return np.full((height, width, 3), round(level * full), dtype=dtype)


def densest_plane(result):
    """The ink whose plane lays the most ink, and that plane."""
    name = max(result.coverage, key=result.coverage.get)
    return name, result.planes[name]


class TintFigures:
    """The figures of one flat tint: the grey asked for, the ink analysed,
    its mean ink, the tone the colour table asked of it, the spectrum."""

    def __init__(self, grey, ink, mean_ink, asked, spectrum):
        self.grey = grey
        self.ink = ink
        self.mean_ink = mean_ink
        self.asked = asked
        self.spectrum = spectrum


def asked_tone(table, grey_byte, channel):
    """The ink the colour table asks of ``channel`` for a grey of
    ``grey_byte`` that sits on a grid point (0 to 1), or None when the grey
    falls between grid points."""
    axis = table.record["axis1"]
    if grey_byte not in axis:
        return None
    i = axis.index(grey_byte)
    # The grey's entry: the same grid point on the three colour axes, the
    # first of a fourth (black input) axis.
    entry = table.table[(i, i, i) + (0,) * (table.table.ndim - 4)]
    return entry[channel] / 255.0


def analyse_tints(mode="7", res=(720, 720), greys=None, size=256, store=None, tile=64):
    """Screens flat grey tints (``greys``: bytes, 255 white) of ``size`` x
    ``size`` dots and measures the densest ink of each."""
    st = tintkern._store_of(store)
    table = tintkern.lut(mode, res, store=st)
    if greys is None:
        greys = [g for g in table.record["axis1"] if 0 < g < 255]
    out = []
    for g in greys:
        picture = np.full((size, size, 3), g, dtype=np.uint8)
        result = tintkern.screen(picture, mode, res, store=st, size=(size / res[0], size / res[1]), preview=False)
        name, plane = densest_plane(result)
        channel = table.channels.get(name)
        asked = asked_tone(table, g, channel) if channel is not None else None
        spectrum = radial_spectrum(plane, result.bits, tile)
        out.append(TintFigures(g, name, spectrum.mean, asked, spectrum))
    return out


def plot_spectra(figures, path, title):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4))
    for f in figures:
        s = f.spectrum
        label = f"grey {f.grey} ({f.ink}, {100 * f.mean_ink:.0f} %)"
        line, = left.plot(s.frequency, s.power, label=label)
        if 0 < s.mean < 1:
            left.axvline(principal_frequency(s.mean), color=line.get_color(), linestyle=":", linewidth=0.8)
        right.plot(s.frequency, s.anisotropy_db, color=line.get_color())
    left.set_xlabel("frequency (cycles per dot)")
    left.set_ylabel("power / variance")
    left.set_title(f"{title}: radially averaged power")
    left.legend(fontsize=7)
    right.set_xlabel("frequency (cycles per dot)")
    right.set_ylabel("anisotropy (dB)")
    right.set_title("anisotropy")
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


def plot_tone(figures, path, title):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(5, 4.5))
    pairs = [(f.asked, f.mean_ink) for f in figures if f.asked is not None]
    if pairs:
        asked, got = zip(*pairs)
        ax.plot(asked, got, "o-", label="laid")
    ax.plot([0, 1], [0, 1], "k:", linewidth=0.8, label="as asked")
    ax.set_xlabel("tone asked by the colour table")
    ax.set_ylabel("mean ink of the dots")
    ax.set_title(f"{title}: tone response")
    ax.legend()
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


def table_text(figures):
    lines = ["grey  ink            asked  mean ink  principal f  peak f  power below f/2  anisotropy dB"]
    for f in figures:
        s = f.spectrum
        fg = principal_frequency(s.mean) if 0 < s.mean < 1 else float("nan")
        low = s.low_frequency_power(fg / 2) if 0 < s.mean < 1 and fg / 2 > s.frequency[1] else float("nan")
        aniso = float(np.nanmean(s.anisotropy_db[s.frequency > 0.05])) if len(s.frequency) else float("nan")
        asked = "   -  " if f.asked is None else f"{f.asked:6.3f}"
        lines.append(f"{f.grey:4d}  {f.ink:<13s} {asked}  {f.mean_ink:8.3f}  {fg:11.3f}  {s.peak_frequency():6.3f}"
                     f"  {low:15.3f}  {aniso:13.2f}")
    return "\n".join(lines) + "\n"


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m tintkern.analysis",
                                     description="Spectra, anisotropy and tone response of a mode's screen")
    parser.add_argument("--mode", default="7", help="screening mode: 3, 6, 8-mono, 8-colour, 7 (default 7)")
    parser.add_argument("--res", default="720x720", help="resolution pair XxY in dpi (default 720x720)")
    parser.add_argument("--size", type=int, default=256, help="dots a side of each tint (default 256)")
    parser.add_argument("--greys", default=None,
                        help="grey bytes to screen, comma-separated (default: the colour table's grid points)")
    parser.add_argument("--store", default=None, help="resource store (default: the default store)")
    parser.add_argument("--out", default="screen-analysis", help="output folder (default screen-analysis)")
    a = parser.parse_args(argv)
    try:
        x, _, y = a.res.lower().partition("x")
        res = (int(x), int(y or x))
    except ValueError:
        parser.error(f"--res {a.res!r} is not of the form 1440x720")
    greys = [int(g) for g in a.greys.split(",")] if a.greys else None
    os.makedirs(a.out, exist_ok=True)
    try:
        figures = analyse_tints(a.mode, res, greys, a.size, a.store)
    except (tintkern.TintkernError, ValueError) as e:
        print(f"tintkern.analysis: {e}", file=sys.stderr)
        return 1
    title = f"mode {a.mode} at {res[0]}x{res[1]}"
    text = table_text(figures)
    with open(os.path.join(a.out, "table.txt"), "w") as f:
        f.write(f"# {title}\n" + text)
    plot_spectra(figures, os.path.join(a.out, "spectra.png"), title)
    plot_tone(figures, os.path.join(a.out, "tone.png"), title)
    sys.stdout.write(f"{title}\n{text}")
    print(f"wrote {a.out}/spectra.png, {a.out}/tone.png, {a.out}/table.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main())
