"""Tintkern's colour and screening engine, its sample printer and the
simulated print, for numpy.

    import tintkern
    run = tintkern.screen(picture, mode="7", res=(1440, 720), width=3)
    run.planes["cyan"]          # dot codes 0-3, one byte a dot
    print_ = tintkern.simulate(run)

``screen`` goes the way ``tintkern screen`` goes (the same picture reading,
resampling, colour negotiation and band pipeline), so its planes are the
command line's byte for byte for the same picture and settings.  Every call
that screens or simulates releases the interpreter's lock.
"""

import json
import os
import sys

from . import _tintkern
from ._errors import ImageError, LibraryError, StoreError, TintkernError

__all__ = [
    "Halftone", "ImageError", "LibraryError", "ScreenResult", "Store", "StoreError", "TintkernError",
    "default_store", "lut", "modes", "screen", "simulate",
]

_COLOUR_OPTIONS = (
    "media", "quality", "style", "flavour", "brightness", "contrast", "saturation", "red", "green", "blue",
    "gamma", "calibrate", "key3", "key4", "key5", "key6", "key8", "key9", "table_select", "colour_mode",
    "grey_style", "pixel_layout", "limit_select", "grey_limit",
)


def modes():
    """The screening modes by name: "3", "6", "8-mono", "8-colour", "7"."""
    return list(_tintkern.modes())


class Store:
    """A resource store: a folder of resources and its manifest.

    ``Store(path)`` opens one (StoreError when there is none);
    ``Store(path, build=True)`` first writes the sample store there when the
    folder holds no store.
    """

    def __init__(self, path, build=False):
        path = os.fspath(path)
        if build and not os.path.exists(os.path.join(path, "manifest.json")):
            print(f"tintkern: building the sample resource store in {path}", file=sys.stderr)
            _tintkern.build_store(path)
        self._store = _tintkern.open_store(path)

    @property
    def path(self):
        return self._store.path

    @property
    def inks(self):
        """The printer's inks: name, symbol, output plane, table channel, sRGB."""
        return self._store.inks

    @property
    def manifest(self):
        return json.loads(self._store.manifest_json)

    def __repr__(self):
        return f"tintkern.Store({self.path!r})"


_default = None


def default_store():
    """The store every command uses when not told: ``$TINTKERN_STORE``, else
    ``tintkern/store`` in the user's data folder (``$XDG_DATA_HOME``, else
    ``~/.local/share``); the sample store is built there when missing
    (seconds, once)."""
    global _default
    path = _tintkern.default_store_dir()
    if _default is None or _default.path != path:
        _default = Store(path, build=True)
    return _default


def _store_of(store):
    if store is None:
        return default_store()
    if isinstance(store, Store):
        return store
    return Store(store)


def _colour_of(options):
    unknown = sorted(set(options) - set(_COLOUR_OPTIONS))
    if unknown:
        raise TypeError(f"unknown option(s) {', '.join(unknown)}; the colour options are {', '.join(_COLOUR_OPTIONS)}")
    return dict(options)


def _pair(res, what="res"):
    if isinstance(res, (int,)):
        return (res, res)
    try:
        x, y = res
    except (TypeError, ValueError):
        raise ValueError(f"{what} must be (x, y) in dpi, e.g. (1440, 720); got {res!r}") from None
    return (int(x), int(y))


class ScreenResult:
    """What ``screen`` gives back.

    planes       ink name -> uint8 array (height x width) of dot codes, in
                 plane order (0 no dot; 1-3 small, medium, large; 1 a dot in
                 the one-bit modes)
    coverage     ink name -> share of paper under its dots (dot area)
    fidelity     the print measured against the picture (CIEDE2000 over
                 0.15 mm cells), as ``tintkern screen`` reports it; None
                 without the preview
    preview      the simulated print, sRGB uint8, at ``preview_dpi``; None
                 without it
    halftone_seconds, wall_seconds, calls, mode, res, bits, print_inches,
    print_size
    """

    def __init__(self, raw):
        self.planes = raw["planes"]
        self.coverage = raw["coverage"]
        self.halftone_seconds = raw["halftone_seconds"]
        self.wall_seconds = raw["wall_seconds"]
        self.calls = raw["calls"]
        self.mode = raw["mode"]
        self.res = tuple(raw["res"])
        self.bits = raw["bits"]
        self.print_inches = tuple(raw["print_inches"])
        self.print_size = raw["print_size"]
        self.fidelity = json.loads(raw["fidelity_json"]) if "fidelity_json" in raw else None
        self.preview = raw.get("preview")

    def __repr__(self):
        h, w = next(iter(self.planes.values())).shape
        return (f"<ScreenResult mode {self.mode} at {self.res[0]}x{self.res[1]}, {w} x {h} dots, "
                f"{len(self.planes)} plane(s), Halftone {self.halftone_seconds:.3f} s>")


def screen(picture, mode="7", res=(720, 720), *, store=None, size=None, stretch=False, width=None, height=None,
           dpi=None, intent="perceptual", input_profile=None, profile=None, preview=True, preview_dpi=180, page=0,
           **colour):
    """Screens a picture into dot planes, as ``tintkern screen`` does.

    picture: a numpy array, height x width x 3 (RGB) or x 4 (RGBA), x 2 or
    height x width (grey), uint8 or uint16, sRGB unless ``profile`` (the bytes
    of an ICC profile, as if embedded) or ``input_profile`` (a file) says
    otherwise; or the path of a JPEG, TIFF, PNG or PNM file (``page`` of it).

    The print size is the picture at ``dpi``, or inside ``size=(w, h)``
    inches (``stretch=True``: exactly that size), or ``width`` or ``height``
    in inches; else a document's page size or a file's own resolution tag;
    else 4 inches wide.  The colour options are those of the command line: media, quality,
    style, flavour, brightness, contrast, saturation, red, green, blue,
    gamma, calibrate, and the raw keys (key3 ... grey_limit).
    """
    st = _store_of(store)
    request = _tintkern._ScreenRequest()
    request.mode = str(mode)
    request.res = _pair(res)
    if size is not None:
        if width is not None or height is not None:
            raise ValueError("give size or width/height, not both")
        request.size = tuple(float(v) for v in size)
    request.stretch = bool(stretch)
    request.width = None if width is None else float(width)
    request.height = None if height is None else float(height)
    request.dpi = None if dpi is None else float(dpi)
    request.intent = intent
    request.input_profile = None if input_profile is None else os.fspath(input_profile)
    request.preview = bool(preview)
    request.preview_dpi = float(preview_dpi)
    request.page = int(page)
    if isinstance(picture, (str, bytes, os.PathLike)):
        picture = os.fsdecode(picture)
    else:
        picture = _picture_array(picture)
    return ScreenResult(_tintkern.screen(st._store, picture, request, _colour_of(colour),
                                         None if profile is None else bytes(profile)))


def _picture_array(picture):
    import numpy as np

    if not isinstance(picture, np.ndarray):
        raise TypeError(f"picture: give a numpy array or a file path, not {type(picture).__name__}")
    if picture.dtype.kind == "u" and picture.dtype.itemsize == 2:
        picture = picture.astype(np.uint16, copy=False)  # samples in this machine's byte order
    if picture.dtype not in (np.uint8, np.uint16):
        raise TypeError(f"picture of dtype {picture.dtype}: give uint8 or uint16 samples "
                        "(scale a floating-point picture to 0-255 or 0-65535 first)")
    if picture.ndim not in (2, 3) or (picture.ndim == 3 and not 1 <= picture.shape[2] <= 4):
        raise ValueError(f"picture of shape {picture.shape}: give height x width x 3 (RGB), x 4 (RGBA), "
                         "x 2 (grey, alpha) or height x width (grey)")
    if picture.shape[0] == 0 or picture.shape[1] == 0:
        raise ValueError(f"picture of shape {picture.shape} has no pixels")
    return np.ascontiguousarray(picture)


def simulate(planes, res=None, *, bits=None, store=None, dpi=180, linear=False):
    """The simulated print of dot planes, through the print simulation.

    planes: a ScreenResult, or a mapping from ink name (or symbol) to a
    height x width uint8 array of dot codes.  ``res`` is the print
    resolution pair and ``bits`` the dot depth (2 for three dot sizes, 1 for
    one); both come from a ScreenResult when given one.  Returns a
    height x width x 3 array at ``dpi``: sRGB uint8, or linear light float32
    (1 for paper) with ``linear=True``.
    """
    if isinstance(planes, ScreenResult):
        res = planes.res if res is None else res
        bits = planes.bits if bits is None else bits
        planes = planes.planes
    if res is None:
        raise ValueError("simulate needs the print resolution: res=(x, y)")
    st = _store_of(store)
    return _tintkern.simulate(st._store, dict(planes), _pair(res), 2 if bits is None else int(bits), float(dpi),
                              bool(linear))


class Lut:
    """A colour table as the library built it.

    table     uint8 array: one axis per input grid (the first slowest), then
              the ink channels of an entry
    channels  ink name -> channel of an entry
    record    the rest of the LutRecord (grid counts, axes, black table, ...)
    """

    def __init__(self, raw):
        self.table = raw["table"]
        self.channels = dict(raw["channels"])
        self.record = json.loads(raw["record_json"])

    def __repr__(self):
        return f"<Lut {self.table.shape}, resource {self.record.get('resourceId')}>"


def lut(mode=None, res=None, *, store=None, **colour):
    """The colour table the library negotiates: that of ``tintkern lut``, or
    that a screening ``mode`` at ``res`` uses, with the colour options."""
    st = _store_of(store)
    return Lut(_tintkern.lut(st._store, None if mode is None else str(mode), None if res is None else _pair(res),
                             _colour_of(colour)))


class Halftone:
    """A halftone context driven call by call: rows of sRGB in, dots out.

        with tintkern.Halftone("7", (720, 720), width=640) as ht:
            for band in bands:                # k x 640 x 3 uint8
                planes = ht.rows(band)

    Rows are screened in order; the band mode (7) screens row pairs, so each
    call but the last gives it an even number of rows.  The band mode's
    generator lives per thread: a page screened from a fresh thread (as
    ``screen`` does) starts from the same state every time.
    """

    def __init__(self, mode="7", res=(720, 720), *, width, store=None, **colour):
        self._store = _store_of(store)
        self._ctx = _tintkern._Halftone(self._store._store, str(mode), _pair(res), int(width), _colour_of(colour))

    def rows(self, rows):
        """Screens the next rows (k x width x 3, uint8 sRGB): ink name -> k x width dot codes."""
        import numpy as np

        if not isinstance(rows, np.ndarray) or rows.dtype != np.uint8:
            raise TypeError("rows: give a uint8 numpy array of sRGB, rows x width x 3")
        return self._ctx.rows(np.ascontiguousarray(rows))

    @property
    def next_row(self):
        return self._ctx.next_row

    @property
    def width(self):
        return self._ctx.width

    def close(self):
        self._ctx.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
