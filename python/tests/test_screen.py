"""tintkern.screen against tintkern screen: the same picture and settings
give the same planes, byte for byte, in every mode."""

import numpy as np
import pytest

import tintkern
from conftest import tool_planes, write_png


def photo(h=40, w=56, dtype=np.uint8, bands=3, seed=7):
    """A small picture with what a photograph has: smooth ramps in every
    channel, an edge, fine texture, a dark and a light corner."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:h, 0:w] / np.array([h, w])[:, None, None]
    rgb = np.stack([x, y, 0.5 + 0.5 * np.sin(6 * x + 3 * y)], axis=-1)
    rgb[h // 3:h // 2, :, :] *= 0.3
    rgb += rng.normal(0, 0.04, rgb.shape)
    rgb = np.clip(rgb, 0, 1)
    if bands == 1:
        rgb = rgb.mean(axis=-1, keepdims=True)
    if bands in (2, 4):
        alpha = np.clip(1.2 - x, 0, 1)[..., None]
        rgb = np.concatenate([rgb if bands == 4 else rgb.mean(axis=-1, keepdims=True), alpha], axis=-1)
    full = np.iinfo(dtype).max
    return np.round(rgb * full).astype(dtype)[:, :, :bands] if bands != 1 else np.round(rgb[..., 0] * full).astype(dtype)


# Each mode at a resolution pair it prints; pictures of each depth and layout.
CASES = [
    ("3", (720, 720), np.uint8, 3),
    ("6", (360, 720), np.uint8, 3),
    ("8-mono", (720, 720), np.uint8, 3),
    ("8-colour", (1440, 720), np.uint8, 3),
    ("7", (720, 720), np.uint8, 3),
    ("7", (1440, 720), np.uint16, 3),
    ("7", (720, 720), np.uint8, 4),
    ("7", (720, 720), np.uint16, 1),
    ("3", (720, 720), np.uint8, 2),
]


@pytest.mark.parametrize("mode,res,dtype,bands", CASES)
def test_planes_equal_the_command_lines(tool, store, tmp_path, mode, res, dtype, bands):
    picture = photo(dtype=dtype, bands=bands)
    png = tmp_path / "picture.png"
    write_png(png, picture)
    expected = tool_planes(tool, store, png, mode, res, tmp_path / "out", "--width", "0.25")
    run = tintkern.screen(picture, mode, res, store=store, width=0.25, preview=False)
    assert list(run.planes) == list(expected)
    for ink, codes in expected.items():
        assert run.planes[ink].dtype == np.uint8
        assert run.planes[ink].shape == codes.shape == (round(0.25 * 40 / 56 * res[1]), round(0.25 * res[0]))
        assert np.array_equal(run.planes[ink], codes), f"{ink} differs from the command line's in mode {mode}"
    assert max(int(c.max()) for c in run.planes.values()) <= (1 if mode.startswith("8") else 3)


def test_a_file_and_its_pixels_give_the_same_run(store, tmp_path):
    picture = photo(h=30, w=30)
    png = tmp_path / "square.png"
    write_png(png, picture)
    from_file = tintkern.screen(str(png), "7", (720, 720), store=store, size=(0.2, 0.2))
    from_array = tintkern.screen(picture, "7", (720, 720), store=store, size=(0.2, 0.2))
    swapped = tintkern.screen((picture.astype(np.uint16) * 257).astype(">u2"), "7", (720, 720), store=store, size=(0.2, 0.2))
    for ink in from_file.planes:
        assert np.array_equal(from_file.planes[ink], from_array.planes[ink])
        # 16 bits a sample (here big-endian) that carry the 8 give the same page.
        assert np.array_equal(swapped.planes[ink], from_array.planes[ink])
    assert np.array_equal(from_file.preview, from_array.preview)
    assert from_file.fidelity == from_array.fidelity
    assert from_array.coverage == from_file.coverage


def test_the_run_reports_its_figures(store):
    white = np.full((20, 20, 3), 255, np.uint8)
    black = np.zeros((20, 20, 3), np.uint8)
    for picture, inked in ((white, False), (black, True)):
        run = tintkern.screen(picture, "6", (720, 720), store=store, size=(0.1, 0.1), preview_dpi=360)
        assert run.print_inches == (0.1, 0.1) and run.print_size == "inside 0.1 x 0.1 in as asked"
        assert run.calls == 72 and run.halftone_seconds > 0
        (ink,) = run.planes
        assert (run.coverage[ink] > 0.9) == inked and (run.coverage[ink] == 0) == (not inked)
        assert run.preview.shape == (36, 36, 3) and run.preview.dtype == np.uint8
        assert run.fidelity["against"] == "lightness"
        # Paper is what white asks for; black ink is lighter than black.
        assert (run.fidelity["deltaE00Mean"] > 3) == inked
    default = tintkern.screen(white, "3", (720, 720), store=store, preview=False)
    assert default.print_size == "4 in wide by default" and default.planes["black"].shape == (2880, 2880)
    assert default.preview is None and default.fidelity is None
