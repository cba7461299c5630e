"""The screening releases the interpreter: another thread runs meanwhile,
and two threads screening at once get what each gets alone."""

import threading
import time

import numpy as np

import tintkern


def picture(seed):
    rng = np.random.default_rng(seed)
    base = np.linspace(0, 255, 160)[None, :, None] * np.ones((120, 1, 3))
    return np.clip(base + rng.normal(0, 20, base.shape), 0, 255).astype(np.uint8)


def test_another_thread_runs_while_one_screens(store):
    ticks = []
    done = threading.Event()

    def count():
        while not done.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        start = time.perf_counter()
        run = tintkern.screen(picture(1), "7", (1440, 720), store=store, width=1.0)
        end = time.perf_counter()
    finally:
        done.set()
        counter.join()
    assert run.halftone_seconds > 0
    # With the lock held through the call, nothing would tick in its middle.
    middle = [t for t in ticks if start + 0.25 * (end - start) < t < start + 0.75 * (end - start)]
    assert len(middle) > 10, f"{len(middle)} ticks in the middle of a call of {end - start:.3f} s"


def test_two_threads_give_the_planes_each_gives_alone(store):
    pictures = [picture(2), picture(3)]
    alone = [tintkern.screen(p, "7", (720, 720), store=store, width=0.5) for p in pictures]
    together = [None, None]

    def screen(i):
        together[i] = tintkern.screen(pictures[i], "7", (720, 720), store=store, width=0.5)

    threads = [threading.Thread(target=screen, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for a, b in zip(alone, together):
        assert list(a.planes) == list(b.planes)
        for ink in a.planes:
            assert np.array_equal(a.planes[ink], b.planes[ink])
        assert np.array_equal(a.preview, b.preview)
        assert a.fidelity == b.fidelity
