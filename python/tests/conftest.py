"""Fixtures of the package's tests: the sample store the tool's tests share
(built once per test run by ctest, or here when run by hand), the tool, and
PNG files written and read without the package."""

import os
import shutil
import struct
import subprocess
import zlib

import numpy as np
import pytest

import tintkern


def tool_binary():
    path = os.environ.get("TINTKERN_TOOL_BINARY")
    if not path:
        here = os.path.dirname(tintkern.__file__)
        path = os.path.join(here, "..", "..", "tools", "tintkern")
    if not os.path.exists(path):
        pytest.skip("the tintkern tool is not built")
    return os.path.abspath(path)


@pytest.fixture(scope="session")
def tool():
    return tool_binary()


@pytest.fixture(scope="session")
def store(tmp_path_factory):
    path = os.environ.get("TINTKERN_TOOL_TEST_STORE")
    if path and os.path.exists(os.path.join(path, "manifest.json")):
        return tintkern.Store(path)
    return tintkern.Store(tmp_path_factory.mktemp("store") / "store", build=True)


def write_png(path, picture):
    """An untagged PNG of a uint8 or uint16 array (grey, grey and alpha, RGB,
    RGBA), without a resolution tag."""
    picture = np.asarray(picture)
    if picture.ndim == 2:
        picture = picture[:, :, None]
    h, w, bands = picture.shape
    depth = 16 if picture.dtype == np.uint16 else 8
    colour_type = {1: 0, 2: 4, 3: 2, 4: 6}[bands]
    samples = picture.astype(">u2") if depth == 16 else picture.astype(np.uint8)
    raw = b"".join(b"\x00" + samples[y].tobytes() for y in range(h))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw)))
        f.write(chunk(b"IEND", b""))


def read_plane_png(path, bits):
    """A dot plane as the tool writes it (grey of `bits` bits, white where
    there is no dot) back as dot codes."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, header = 8, b"", None
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    w, h, depth, colour_type, _, _, interlace = header
    assert (depth, colour_type, interlace) == (bits, 0, 0)
    row_bytes = (w * bits + 7) // 8
    raw = np.frombuffer(zlib.decompress(idat), dtype=np.uint8).reshape(h, row_bytes + 1)
    assert (raw[:, 0] == 0).all(), "the planes are written without row filters"
    packed = raw[:, 1:]
    per_byte = 8 // bits
    shifts = np.array([8 - bits * (i + 1) for i in range(per_byte)], dtype=np.uint8)
    values = ((packed[:, :, None] >> shifts) & ((1 << bits) - 1)).reshape(h, -1)[:, :w]
    return ((1 << bits) - 1 - values).astype(np.uint8)


def run_tool(tool, *args):
    done = subprocess.run([tool, *map(str, args)], capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    return done


def tool_planes(tool, store, png, mode, res, out, *extra):
    """The planes `tintkern screen` writes for a picture file: ink name -> codes."""
    if os.path.exists(out):
        shutil.rmtree(out)
    run_tool(tool, "screen", png, "--mode", mode, "--res", f"{res[0]}x{res[1]}", "--store", store.path,
             "--out", out, "--no-preview", "--quiet", *extra)
    bits = 1 if mode.startswith("8") else 2
    planes = {}
    for name in sorted(os.listdir(out)):
        if name.startswith("plane") and name.endswith(".png"):
            ink = name[:-4].split("-", 1)[1].replace("-", " ")
            planes[(int(name[5:name.index("-")]), ink)] = read_plane_png(os.path.join(out, name), bits)
    return {ink: codes for (_, ink), codes in sorted(planes.items())}
