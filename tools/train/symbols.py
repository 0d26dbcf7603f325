"""Symbols for the training scenes, rendered with the zint command-line tool.

Each symbol comes back as a module matrix (True = dark module), trimmed to its
dark modules; quiet zones are added by the scene renderer.
"""
import os
import subprocess
import tempfile

import numpy as np
from PIL import Image

# Detector classes.
QR, AZTEC, DATAMATRIX, PDF417, ONED = 1, 2, 3, 4, 5
CLASS_NAMES = {QR: "qr", AZTEC: "aztec", DATAMATRIX: "datamatrix", PDF417: "pdf417", ONED: "oned"}

# zint symbology numbers of the one-dimensional codes we read.
ONED_KINDS = {
    "ean13": 13, "ean8": 13, "upca": 34, "upce": 37, "code128": 20,
    "code39": 8, "code93": 25, "codabar": 18, "itf": 3,
}

_ALNUM = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
_TEXT = _ALNUM + "abcdefghijklmnopqrstuvwxyz -.:/?=&_%+"


def _digits(rng, n):
    return "".join(str(d) for d in rng.integers(0, 10, n))


def _text(rng, lo, hi, alphabet=_TEXT):
    n = int(rng.integers(lo, hi + 1))
    return "".join(alphabet[i] for i in rng.integers(0, len(alphabet), n))


def _payload_url(rng):
    return "https://" + _text(rng, 3, 12, _ALNUM.lower()) + ".example/" + _text(rng, 0, 40)


def _zint(args, data):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "s.png")
        proc = subprocess.run(["zint", "--scale=0.5", "--notext", "-o", out, *args, "-d", data],
                              capture_output=True, text=True)
        if proc.returncode != 0 or not os.path.exists(out):
            return None
        grey = np.array(Image.open(out).convert("L"))
    dark = grey < 128
    rows = np.flatnonzero(dark.any(axis=1))
    cols = np.flatnonzero(dark.any(axis=0))
    if rows.size == 0:
        return None
    return dark[rows[0]:rows[-1] + 1, cols[0]:cols[-1] + 1]


# Share of Data Matrix symbols drawn rectangular (gen_data.py --mix changes it).
RECT_DATAMATRIX_SHARE = 0.3


def render_symbol(cls, rng):
    """Returns (modules, kind) for a random symbol of class cls, or None."""
    # Now and then a large symbol: a Data Matrix of several data regions
    # with its inner guide lines, a QR Code of many alignment patterns, an
    # Aztec of many layers. Without them the detector takes a large Data
    # Matrix for a QR Code, hence twice as many large ones of those.
    large = rng.random() < (0.3 if cls == DATAMATRIX else 0.15)
    if cls == QR:
        data = _text(rng, 160, 600) if large else (_payload_url(rng) if rng.random() < 0.4 else _text(rng, 1, 160))
        return _zint(["-b", "58", f"--secure={int(rng.integers(1, 5))}"], data), "qr"
    if cls == AZTEC:
        return _zint(["-b", "92"], _text(rng, 220, 900) if large else _text(rng, 1, 220)), "aztec"
    if cls == DATAMATRIX:
        args = ["-b", "71"]
        if rng.random() < RECT_DATAMATRIX_SHARE:
            args.append(f"--vers={int(rng.integers(25, 31))}")  # rectangular sizes
        else:
            args.append("--square")
        if "--vers" in " ".join(args):
            data = _text(rng, 1, 12)
        else:
            data = _text(rng, 150, 450) if large else _text(rng, 1, 150)
        return _zint(args, data), "datamatrix"
    if cls == PDF417:
        args = ["-b", "55", f"--cols={int(rng.integers(1, 9))}"]
        return _zint(args, _text(rng, 1, 200)), "pdf417"
    kind = list(ONED_KINDS)[int(rng.integers(0, len(ONED_KINDS)))]
    b = str(ONED_KINDS[kind])
    if kind == "ean13":
        data = _digits(rng, 12)
    elif kind == "ean8":
        data = _digits(rng, 7)
    elif kind == "upca":
        data = _digits(rng, 11)
    elif kind == "upce":
        data = "0" + _digits(rng, 6)
    elif kind == "itf":
        data = _digits(rng, 2 * int(rng.integers(2, 9)))
    elif kind == "codabar":
        data = "A" + _digits(rng, int(rng.integers(3, 16))) + "B"
    elif kind == "code39":
        data = _text(rng, 2, 16, _ALNUM)
    else:
        data = _text(rng, 2, 24, _ALNUM + "abcdefgh-")
    modules = _zint(["-b", b, "--height=50"], data)
    return modules, kind


def render_large(cls, rng):
    """A large dense symbol: a QR Code of version 20-40 at level M, a Data
    Matrix of 64x64 to 144x144 modules (several data regions, inner guide
    lines), an Aztec of many layers."""
    if cls == QR:
        return _zint(["-b", "58", "--secure=2"], _text(rng, 550, 2300))
    if cls == AZTEC:
        return _zint(["-b", "92"], _text(rng, 700, 1900))
    return _zint(["-b", "71", "--square"], _text(rng, 350, 1500))


def build_large_pool(per_class, seed):
    """{class: [modules, ...]} of large dense QR Code, Aztec and Data Matrix."""
    rng = np.random.default_rng(seed)
    pool = {}
    for cls in (QR, AZTEC, DATAMATRIX):
        pool[cls] = []
        tries = 0
        while len(pool[cls]) < per_class and tries < per_class * 4:
            tries += 1
            sym = render_large(cls, rng)
            if sym is not None and sym.shape[0] >= 40:
                pool[cls].append(sym)
    return pool


def build_pool(per_class, seed):
    """A pool of rendered symbols: {class: [modules, ...]}."""
    rng = np.random.default_rng(seed)
    pool = {c: [] for c in CLASS_NAMES}
    for cls in CLASS_NAMES:
        tries = 0
        while len(pool[cls]) < per_class and tries < per_class * 4:
            tries += 1
            sym, _ = render_symbol(cls, rng)
            if sym is not None and sym.shape[0] >= 5 and sym.shape[1] >= 5:
                pool[cls].append(sym)
    return pool
