"""The screen's measures: spectra of blue noise against an ordered dither,
the tone laid against the tone asked, the analysis command."""

import numpy as np
import pytest

import tintkern
from tintkern import analysis


def clustered_dither(tone, size=256, cell=8):
    """An ordered dither that grows a dot from the centre of each cell: the
    pattern of an amplitude-modulated screen, the counter-example of blue
    noise."""
    y, x = np.mgrid[0:cell, 0:cell] + 0.5 - cell / 2
    order = np.argsort(np.argsort(np.hypot(x, y).ravel(), kind="stable")).reshape(cell, cell)
    thresholds = (order + 0.5) / (cell * cell)
    return (np.tile(thresholds, (size // cell, size // cell)) < tone).astype(np.uint8)


def white_noise(tone, size=256, seed=3):
    return (np.random.default_rng(seed).random((size, size)) < tone).astype(np.uint8)


def flat_run(store, mode, grey, size=256):
    return tintkern.screen(np.full((size, size, 3), grey, np.uint8), mode, (720, 720), store=store,
                           size=(size / 720, size / 720), preview=False)


def test_principal_frequency():
    assert analysis.principal_frequency(0.25) == pytest.approx(0.5)
    assert analysis.principal_frequency(0.9) == pytest.approx(analysis.principal_frequency(0.1))
    with pytest.raises(ValueError):
        analysis.principal_frequency(0)


def test_white_noise_has_a_flat_spectrum():
    s = analysis.radial_spectrum(white_noise(0.3), bits=1)
    assert s.power[s.frequency > 0.05].mean() == pytest.approx(1.0, abs=0.1)
    assert s.mean == pytest.approx(0.3, abs=0.01)


@pytest.mark.parametrize("mode", ["3", "6", "7"])
def test_the_screens_are_blue_noise_and_an_ordered_dither_is_not(store, mode):
    run = flat_run(store, mode, 230)
    ink, plane = analysis.densest_plane(run)
    blue = analysis.radial_spectrum(plane, run.bits)
    assert 0.03 < blue.mean < 0.3
    fg = analysis.principal_frequency(blue.mean)
    below = blue.low_frequency_power(fg / 2)
    # Little power below the principal frequency, against the pattern's
    # power as a whole (white noise: 1 everywhere) ...
    assert below < LOW_POWER, f"mode {mode} ({ink}): {below:.3f} of white noise's power below f_g / 2"
    # ... where an ordered dither of the same ink, and white noise, have
    # much.
    for pattern in (clustered_dither(blue.mean), white_noise(blue.mean)):
        other = analysis.radial_spectrum(pattern, bits=1)
        assert other.low_frequency_power(fg / 2) > 3 * LOW_POWER


LOW_POWER = 0.25


# How near the ink laid comes to the tone the table asks, by mode: error
# diffusion keeps a flat tint's mean (3, 6); the band mode's dot sizes carry
# about 0.03 less ink than their nominal share in the mid-tones.  The one-bit
# modes' tables carry a dot weight rather than a share of dots.
TONE_CASES = [("3", 0.01), ("6", 0.01), ("7", 0.04)]


@pytest.mark.parametrize("mode,tolerance", TONE_CASES)
def test_flat_tints_lay_the_ink_asked(store, mode, tolerance):
    table = tintkern.lut(mode, (720, 720), store=store)
    for grey in (239, 191, 128):
        run = flat_run(store, mode, grey, size=128)
        ink, plane = analysis.densest_plane(run)
        asked = analysis.asked_tone(table, grey, table.channels[ink])
        laid = analysis.ink_of(plane, run.bits).mean()
        assert laid == pytest.approx(asked, abs=tolerance), f"mode {mode}, grey {grey}, {ink}"
        assert laid == pytest.approx(run.coverage[ink])


def test_the_analysis_command_writes_plots_and_a_table(store, tmp_path, capsys):
    out = tmp_path / "analysis"
    assert analysis.main(["--mode", "6", "--size", "64", "--greys", "230,128", "--store", store.path,
                          "--out", str(out)]) == 0
    assert {"spectra.png", "tone.png", "table.txt"} <= {p.name for p in out.iterdir()}
    table = (out / "table.txt").read_text().splitlines()
    assert table[0] == "# mode 6 at 720x720" and len(table) == 4
    assert "mode 6 at 720x720" in capsys.readouterr().out
    assert analysis.main(["--mode", "9", "--store", store.path, "--out", str(out)]) == 1
