"""Bad input raises a clear exception, and a failing call leaves nothing
behind."""

import os

import numpy as np
import pytest

import tintkern

GOOD = np.full((8, 8, 3), 128, np.uint8)

# (arguments of screen, exception, words of its message)
BAD = [
    ((np.zeros((8, 8, 3), np.float64),), TypeError, "dtype float64"),
    ((np.zeros((8, 8, 3), np.int16),), TypeError, "uint8 or uint16"),
    ((np.zeros((8, 8, 5), np.uint8),), ValueError, "shape (8, 8, 5)"),
    ((np.zeros((2, 8, 8, 3), np.uint8),), ValueError, "shape"),
    ((np.zeros((0, 8, 3), np.uint8),), ValueError, "no pixels"),
    (([[1, 2, 3]],), TypeError, "numpy array or a file path"),
    ((GOOD, "5"), ValueError, 'unknown mode "5"'),
    ((GOOD, "7", (0, 720)), ValueError, "out of range"),
    ((GOOD, "7", "720"), ValueError, "(x, y)"),
    (("no-such-picture.png",), tintkern.ImageError, "no such file"),
]


@pytest.mark.parametrize("args,error,words", BAD)
def test_bad_input_raises_a_clear_exception(store, args, error, words):
    with pytest.raises(error) as caught:
        tintkern.screen(*args, store=store, width=0.1)
    assert words in str(caught.value)


def test_bad_options_raise_clear_exceptions(store):
    with pytest.raises(TypeError, match="unknown option.*brightnes"):
        tintkern.screen(GOOD, store=store, width=0.1, brightnes=10)
    with pytest.raises(ValueError, match="size or width"):
        tintkern.screen(GOOD, store=store, size=(1, 1), width=1)
    with pytest.raises(ValueError, match="at most 40 inches"):
        tintkern.screen(GOOD, store=store, width=41)
    with pytest.raises(ValueError, match="intent"):
        tintkern.screen(GOOD, store=store, width=0.1, intent="vivid")
    with pytest.raises(ValueError, match="Velvet"):
        tintkern.screen(GOOD, store=store, width=0.1, media="Velvet")


def test_a_missing_store_raises_store_error(tmp_path):
    with pytest.raises(tintkern.StoreError, match="no resource store|manifest"):
        tintkern.Store(tmp_path / "nowhere")
    with pytest.raises(tintkern.StoreError):
        tintkern.screen(GOOD, store=str(tmp_path / "nowhere"), width=0.1)


# Refusals of the library: of a resource while negotiating, of a row while
# screening.
REFUSED = [
    ("8-mono", (2880, 720), "TK_ERR_PARAM", 513, "HalftoneSetResource"),
    ("7", (720, 1440), "TK_ERR_UNSUPPORTED", 512, "Halftone (mode 7, row 0"),
]


@pytest.mark.parametrize("mode,res,name,status,where", REFUSED)
def test_a_library_refusal_carries_the_status_name_and_number(store, mode, res, name, status, where):
    with pytest.raises(tintkern.LibraryError) as caught:
        tintkern.screen(GOOD, mode, res, store=store, width=0.1)
    e = caught.value
    assert (e.name, e.status) == (name, status)
    assert name in str(e) and where in str(e) and isinstance(e, tintkern.TintkernError)


def resident_kib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024


@pytest.mark.skipif(not os.path.exists("/proc/self/statm"), reason="needs /proc")
def test_failing_calls_leak_nothing(store):
    # A picture large enough that keeping its copy, or the page's planes,
    # on each failure shows.
    picture = np.full((256, 256, 3), 100, np.uint8)
    failing = [
        # refused by the library in the middle of the stream, the page's
        # threads and buffers up (34 ms a call)
        (60, lambda: tintkern.screen(picture, "7", (720, 1440), store=store, width=0.5)),
        # refused while the screening resources are fed
        (300, lambda: tintkern.screen(picture, "8-mono", (2880, 720), store=store, width=0.5)),
        # refused while the options are read
        (300, lambda: tintkern.screen(picture, "7", (720, 720), store=store, width=0.5, media="Velvet")),
        (300, lambda: tintkern.simulate({"cyan": np.full((256, 256), 9, np.uint8)}, (720, 720), store=store)),
    ]
    for count, call in failing:
        for _ in range(10):  # the allocator's own pools settle first
            with pytest.raises(Exception):
                call()
        before = resident_kib()
        for _ in range(count):
            with pytest.raises(Exception):
                call()
        grown = resident_kib() - before
        assert grown < 2048, f"{grown} KiB more after {count} failing calls"
