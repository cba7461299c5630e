"""The Halftone context, the simulated print and the colour table."""

import threading

import numpy as np
import pytest

import tintkern


def gradient(h, w):
    y, x = np.mgrid[0:h, 0:w]
    return np.stack([255 * x // (w - 1), 255 * y // (h - 1), np.full((h, w), 128)], axis=-1).astype(np.uint8)


@pytest.mark.parametrize("mode", ["7", "3"])
def test_the_context_screens_a_page_as_screen_does(store, mode):
    # A picture already at the print grid is screened as it is.
    page = gradient(50, 90)
    run = tintkern.screen(page, mode, (720, 720), store=store, size=(90 / 720, 50 / 720), preview=False)
    got = {}

    def by_rows():  # a fresh thread, as screen uses: the same band generator state
        with tintkern.Halftone(mode, (720, 720), width=90, store=store) as ht:
            bands = [ht.rows(page[y:y + 16]) for y in range(0, 50, 16)]
            assert ht.next_row == 50
        for ink in bands[0]:
            got[ink] = np.concatenate([b[ink] for b in bands])

    t = threading.Thread(target=by_rows)
    t.start()
    t.join()
    assert list(got) == list(run.planes)
    for ink in got:
        assert np.array_equal(got[ink], run.planes[ink])


def test_the_context_refuses_what_it_cannot_screen(store):
    ht = tintkern.Halftone("7", (720, 720), width=32, store=store)
    with pytest.raises(ValueError, match="x 32 x 3"):
        ht.rows(np.zeros((2, 31, 3), np.uint8))
    with pytest.raises(TypeError):
        ht.rows(np.zeros((2, 32, 3), np.float32))
    ht.rows(np.zeros((3, 32, 3), np.uint8))
    with pytest.raises(ValueError, match="row pairs"):
        ht.rows(np.zeros((2, 32, 3), np.uint8))
    ht.close()
    with pytest.raises(ValueError, match="closed"):
        ht.rows(np.zeros((2, 32, 3), np.uint8))


def test_simulate_draws_the_preview_screen_draws(store):
    run = tintkern.screen(gradient(24, 40), "7", (720, 720), store=store, width=0.15, preview_dpi=240)
    assert np.array_equal(tintkern.simulate(run, dpi=240), run.preview)
    light = tintkern.simulate(run.planes, (720, 720), bits=2, store=store, dpi=240, linear=True)
    assert light.dtype == np.float32 and light.shape == run.preview.shape
    assert 0 <= light.min() and light.max() <= 1.0
    # Bare paper is white; a plane of large black dots closes.
    blank = {"black": np.zeros((36, 36), np.uint8)}
    assert (tintkern.simulate(blank, (720, 720), store=store, dpi=72) == 255).all()
    solid = {"black": np.full((36, 36), 3, np.uint8)}
    assert tintkern.simulate(solid, (720, 720), store=store, dpi=72)[1:-1, 1:-1].max() < 60


def test_simulate_refuses_bad_planes(store):
    with pytest.raises(ValueError, match="no ink"):
        tintkern.simulate({"mauve": np.zeros((4, 4), np.uint8)}, (720, 720), store=store)
    with pytest.raises(ValueError, match="does not fit"):
        tintkern.simulate({"black": np.full((4, 4), 2, np.uint8)}, (720, 720), bits=1, store=store)
    with pytest.raises(ValueError, match="the first"):
        tintkern.simulate({"black": np.zeros((4, 4), np.uint8), "cyan": np.zeros((4, 5), np.uint8)}, (720, 720),
                          store=store)
    with pytest.raises(TypeError, match="uint8"):
        tintkern.simulate({"black": np.zeros((4, 4), np.float32)}, (720, 720), store=store)
    with pytest.raises(ValueError, match="resolution"):
        tintkern.simulate({"black": np.zeros((4, 4), np.uint8)}, store=store)
    # Finer than the cells, preview pixels would fall between them.
    with pytest.raises(ValueError, match="at most 720"):
        tintkern.simulate({"black": np.zeros((4, 4), np.uint8)}, (1440, 720), store=store, dpi=1440)


def test_lut_gives_the_colour_table(store):
    table = tintkern.lut(store=store)
    n = table.record["gridCount"][0]
    assert table.table.dtype == np.uint8
    assert table.table.shape == (n, n, n, table.record["gridCount"][3], table.record["channels"])
    assert set(table.channels) >= {"cyan", "magenta", "yellow", "black"}
    # White paper takes no ink; black takes black ink.
    assert not table.table[-1, -1, -1, 0].any()
    assert table.table[0, 0, 0, 0][table.channels["black"]] > 200
    # A monochrome mode prints the greys with black alone.
    mono = tintkern.lut("6", (720, 720), store=store)
    middle = mono.table[8, 8, 8, 0]
    assert middle[mono.channels["black"]] > 0 and middle.sum() == middle[mono.channels["black"]]
    assert table.table[8, 8, 8, 0].sum() > middle.sum()
