"""Synthetic camera scenes holding codes of the five detector classes.

Everything here is plain numpy/scipy: symbols are warped into the scene
through a homography (with an optional bend), then the whole picture gets
lighting, shadows, glare, blur, noise, low contrast and JPEG artefacts.
Boxes and angles are known exactly.
"""
import io
import math

import numpy as np
from PIL import Image, ImageDraw, ImageFont
from scipy import ndimage

from symbols import CLASS_NAMES, ONED

ASPECTS = [(16, 9), (4, 3), (1, 1), (3, 4), (9, 16)]


# ---------------------------------------------------------------- geometry
def homography(src, dst):
    """3x3 matrix mapping the four src points onto the four dst points."""
    a = []
    b = []
    for (x, y), (u, v) in zip(src, dst):
        a.append([x, y, 1, 0, 0, 0, -u * x, -u * y])
        a.append([0, 0, 0, x, y, 1, -v * x, -v * y])
        b.extend([u, v])
    h = np.linalg.solve(np.array(a, float), np.array(b, float))
    return np.append(h, 1.0).reshape(3, 3)


def apply_h(h, pts):
    pts = np.asarray(pts, float)
    q = np.c_[pts, np.ones(len(pts))] @ h.T
    return q[:, :2] / q[:, 2:3]


def bilinear_resize(img, out_h, out_w):
    """Two-tap bilinear resize with half-pixel centres and no prefiltering,
    the way the detector reduces a frame to its input size."""
    in_h, in_w = img.shape

    def taps(n_in, n_out):
        scale = n_in / n_out
        pos = (np.arange(n_out) + 0.5) * scale - 0.5
        i0 = np.floor(pos).astype(int)
        f = pos - i0
        f[i0 < 0] = 0
        i0 = np.clip(i0, 0, n_in - 1)
        i1 = np.clip(i0 + 1, 0, n_in - 1)
        return i0, i1, f

    y0, y1, fy = taps(in_h, out_h)
    x0, x1, fx = taps(in_w, out_w)
    img = img.astype(np.float32)
    top = img[y0][:, x0] * (1 - fx) + img[y0][:, x1] * fx
    bot = img[y1][:, x0] * (1 - fx) + img[y1][:, x1] * fx
    return top * (1 - fy[:, None]) + bot * fy[:, None]


# ------------------------------------------------------------- backgrounds
def _smooth_noise(rng, h, w, octaves=4):
    out = np.zeros((h, w), np.float32)
    amp = 1.0
    for o in range(octaves):
        gh, gw = max(2, h >> (6 - o)), max(2, w >> (6 - o))
        g = rng.standard_normal((gh, gw)).astype(np.float32)
        out += amp * bilinear_resize(g, h, w)
        amp *= 0.5
    return out


# Shares of the background kinds (gen_data.py --mix changes them).
BACKGROUND_SHARES = {"noise": 0.15, "text": 0.3, "stripes": 0.15, "grid": 0.1, "texture": 0.15, "flat": 0.15}


def background(rng, h, w):
    kind = rng.choice(list(BACKGROUND_SHARES), p=list(BACKGROUND_SHARES.values()))
    base = rng.uniform(60, 230)
    if kind == "flat":
        img = np.full((h, w), base, np.float32)
    elif kind == "noise":
        img = base + rng.uniform(10, 60) * _smooth_noise(rng, h, w)
    elif kind == "texture":
        n = _smooth_noise(rng, h, w, octaves=6)
        stretch = rng.uniform(1, 8)
        n = ndimage.zoom(n[:, : max(2, int(w / stretch))], (1, stretch), order=1)[:, :w]
        if n.shape[1] < w:
            n = np.pad(n, ((0, 0), (0, w - n.shape[1])), mode="edge")
        img = base + rng.uniform(20, 70) * n
    elif kind in ("stripes", "grid"):
        yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
        img = np.full((h, w), base, np.float32)
        for _ in range(1 if kind == "stripes" else 2):
            t = rng.uniform(0, math.pi)
            period = rng.uniform(3, 40)
            phase = (xx * math.cos(t) + yy * math.sin(t)) / period
            wave = np.sin(2 * math.pi * phase)
            if rng.random() < 0.6:
                wave = np.sign(wave)
            img -= rng.uniform(20, 90) * (wave > 0)
    elif rng.random() < 0.5:
        img = _printed_text(rng, h, w)
    else:  # text-like lines of dark marks on paper
        img = np.full((h, w), rng.uniform(170, 245), np.float32)
        line_h = int(rng.integers(6, 30))
        y = int(rng.integers(0, line_h))
        while y < h - line_h:
            x = int(rng.integers(0, 40))
            while x < w:
                cw = int(rng.integers(max(2, line_h // 3), line_h + 1))
                if rng.random() < 0.8:
                    ch = int(line_h * rng.uniform(0.5, 1.0))
                    img[y + line_h - ch: y + line_h, x: x + max(1, cw - 2)] -= rng.uniform(80, 160)
                x += cw + int(rng.integers(1, 4)) + (int(rng.integers(5, 20)) if rng.random() < 0.2 else 0)
            y += int(line_h * rng.uniform(1.3, 2.2))
        img = ndimage.gaussian_filter(img, rng.uniform(0.3, 1.2))
    if kind == "text" and rng.random() < 0.35:
        # Light print on a dark pack, as on many tins and tubes; lines of
        # letters are easily taken for Data Matrix.
        img = 255.0 - img
    return img


_LETTERS = np.array(list("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,:;-()%&/"))
# PIL's built-in bitmap font: line height and character advance in pixels.
_FONT_LINE, _FONT_ADVANCE = 11, 6


def _printed_text(rng, h, w):
    """Lines of random words in real letters (PIL's built-in bitmap font),
    drawn at the font's size and scaled to a random line height."""
    line_h = rng.uniform(6, 30)
    zoom = line_h / _FONT_LINE
    ch, cw = int(math.ceil(h / zoom)) + 1, int(math.ceil(w / zoom)) + 1
    page = Image.new("L", (cw, ch), 0)
    draw = ImageDraw.Draw(page)
    font = ImageFont.load_default()
    y = int(rng.integers(0, _FONT_LINE))
    step = rng.uniform(1.05, 1.8)
    while y < ch:
        x = int(rng.integers(-20, 20))
        words, length = [], 0
        while length * _FONT_ADVANCE < cw + 40:
            words.append("".join(rng.choice(_LETTERS, int(rng.integers(1, 11)))))
            length += len(words[-1]) + 1
        draw.text((x, y), " ".join(words), fill=255, font=font)
        y += int(round(_FONT_LINE * step))
    ink = np.asarray(page, np.float32) / 255.0
    ink = bilinear_resize(ink, int(round(ch * zoom)), int(round(cw * zoom)))[:h, :w]
    paper = rng.uniform(170, 245)
    img = paper - rng.uniform(80, 160) * ink
    return ndimage.gaussian_filter(img, rng.uniform(0.3, 1.0))


# ---------------------------------------------------------------- symbols
def place_symbol(rng, img, modules, cls, scale_frac, boxes_so_far, theta=None, fill=None, cut=False, at=None):
    """Warps one symbol into img. Returns (box, angle, module) or None when it does not fit.

    scale_frac sizes the symbol against the frame's longer side and leaves
    room to turn it anywhere; with fill instead, the symbol turned by theta
    spans that share of the frame in its tighter direction, quiet zone or
    not, as in a close-up. With cut, the symbol runs past one edge of the
    frame, by a tenth to two fifths of its size: the box is then its visible
    part. With at, the symbol's centre is that point (x, y) of img, wherever
    the symbol then reaches: the scene keeps what lies inside the frame.

    box is (x0, y0, x1, y1) in pixels of img around the dark-module area;
    angle is the symbol's turn in degrees, counter-clockwise as seen;
    module is the side of one module in pixels of img, before perspective.
    """
    h, w = img.shape
    mh, mw = modules.shape
    if cls == ONED:
        # Bar height: a fraction of the symbol's width.
        target_h = max(8, int(mw * rng.uniform(0.12, 0.6)))
        rows = np.linspace(0, mh - 1, target_h).astype(int)
        modules = modules[rows]
        mh = target_h
    quiet = 10 if cls in (ONED, PDF417_CLASS) else int(rng.integers(1, 5))
    pad_extra = rng.uniform(0, 8) if rng.random() < 0.5 else 0.0
    sheet_w, sheet_h = mw + 2 * (quiet + pad_extra), mh + 2 * (quiet + pad_extra)

    if theta is None:
        theta = rng.uniform(-180, 180)
    if fill is None:
        longest = max(h, w)
        size_px = scale_frac * longest                   # the symbol's larger side
        px_per_module = size_px / max(mw, mh)
        tilt = rng.uniform(0, 0.25) if rng.random() < 0.7 else 0.0
        ext_w, ext_h = sheet_w * px_per_module, sheet_h * px_per_module
        radius = 0.5 * math.hypot(ext_w, ext_h)
        if at is None and 2 * radius >= min(h, w) * 1.15:
            return None
        cx = rng.uniform(min(radius, w / 2), max(w - radius, w / 2))
        cy = rng.uniform(min(radius, h / 2), max(h - radius, h / 2))
        if at is not None:
            cx, cy = at
        elif cut:
            # The centre sits inside the frame by the visible share less a
            # half of the symbol's size, measured from the chosen edge.
            inside = (rng.uniform(0.6, 0.9) - 0.5) * size_px
            edge = int(rng.integers(0, 4))
            if edge == 0:
                cx = inside
            elif edge == 1:
                cx = w - inside
            elif edge == 2:
                cy = inside
            else:
                cy = h - inside
    else:
        c, s = abs(math.cos(math.radians(theta))), abs(math.sin(math.radians(theta)))
        ew, eh = mw * c + mh * s, mw * s + mh * c        # turned extents in modules
        px_per_module = fill * min(w / ew, h / eh)
        size_px = px_per_module * max(mw, mh)
        tilt = rng.uniform(0, 0.08) if rng.random() < 0.5 else 0.0
        half_w, half_h = ew * px_per_module / 2, eh * px_per_module / 2
        cx = rng.uniform(half_w, w - half_w)
        cy = rng.uniform(half_h, h - half_h)

    # Sheet corners in module units, centred, then scaled, turned, moved,
    # and each corner pushed a little for the perspective.
    src = np.array([[-quiet - pad_extra, -quiet - pad_extra], [mw + quiet + pad_extra, -quiet - pad_extra],
                    [mw + quiet + pad_extra, mh + quiet + pad_extra], [-quiet - pad_extra, mh + quiet + pad_extra]])
    centred = (src - [mw / 2, mh / 2]) * px_per_module
    if fill is None and rng.random() < 0.3:
        # A sheared view, as of a label seen obliquely on a curved pack: the
        # bars slant against the code's long side. Long labels on packs are
        # met at steeper slants than square symbols.
        slant = 45 if cls in (ONED, PDF417_CLASS) else 25
        k = math.tan(math.radians(rng.uniform(-slant, slant)))
        if rng.random() < 0.5:
            centred[:, 0] += k * centred[:, 1]
        else:
            centred[:, 1] += k * centred[:, 0]
    t = math.radians(theta)
    rot = np.array([[math.cos(t), math.sin(t)], [-math.sin(t), math.cos(t)]])  # CCW as seen (y down)
    dst = centred @ rot.T + [cx, cy]
    dst += rng.uniform(-tilt, tilt, (4, 2)) * size_px * 0.5
    hm = homography(src, dst)
    hinv = np.linalg.inv(hm)

    x0, y0 = np.floor(dst.min(axis=0)).astype(int)
    x1, y1 = np.ceil(dst.max(axis=0)).astype(int)
    x0, y0 = max(x0, 0), max(y0, 0)
    x1, y1 = min(x1, w - 1), min(y1, h - 1)
    if x1 - x0 < 4 or y1 - y0 < 4:
        return None

    # Supersampled inverse mapping of the scene window into module space.
    ss = 3 if px_per_module < 2.5 else 2
    ys, xs = np.mgrid[0:(y1 - y0 + 1) * ss, 0:(x1 - x0 + 1) * ss].astype(np.float64)
    xs = x0 + (xs + 0.5) / ss - 0.5
    ys = y0 + (ys + 0.5) / ss - 0.5
    den = hinv[2, 0] * xs + hinv[2, 1] * ys + hinv[2, 2]
    u = (hinv[0, 0] * xs + hinv[0, 1] * ys + hinv[0, 2]) / den
    v = (hinv[1, 0] * xs + hinv[1, 1] * ys + hinv[1, 2]) / den
    if rng.random() < 0.25:  # a bent label
        v = v + rng.uniform(-0.08, 0.08) * mh * np.sin(math.pi * np.clip(u / mw, 0, 1))

    on_sheet = (u >= src[0, 0]) & (u < src[1, 0]) & (v >= src[0, 1]) & (v < src[2, 1])
    ui = np.floor(u).astype(int)
    vi = np.floor(v).astype(int)
    in_sym = (ui >= 0) & (ui < mw) & (vi >= 0) & (vi < mh)
    dark = np.zeros(u.shape, bool)
    dark[in_sym] = modules[vi[in_sym], ui[in_sym]]

    ink = rng.uniform(0, 90)
    paper = rng.uniform(max(ink + 50, 140), 255)
    if rng.random() < 0.08:  # light-on-dark print
        ink, paper = paper, ink
    val = np.where(dark, ink, paper)

    def down(a):
        return a.reshape(y1 - y0 + 1, ss, x1 - x0 + 1, ss).mean(axis=(1, 3))

    cover = down(on_sheet.astype(np.float32))
    patch = down(np.where(on_sheet, val, 0.0)) / np.maximum(cover, 1e-6)
    win = img[y0:y1 + 1, x0:x1 + 1]
    win[:] = win * (1 - cover) + patch * cover

    sym_mask = down(in_sym.astype(np.float32)) > 0.25
    yy, xx = np.nonzero(sym_mask)
    if yy.size == 0:
        return None
    box = (x0 + xx.min(), y0 + yy.min(), x0 + xx.max() + 1, y0 + yy.max() + 1)

    # Angle of the symbol's reading direction as seen (counter-clockwise positive).
    p = apply_h(hm, [[mw / 2 - 1, mh / 2], [mw / 2 + 1, mh / 2]])
    angle = math.degrees(math.atan2(-(p[1, 1] - p[0, 1]), p[1, 0] - p[0, 0]))
    return box, angle, px_per_module


PDF417_CLASS = 4
QR_CLASS = 1


def iou(a, b):
    ix = max(0.0, min(a[2], b[2]) - max(a[0], b[0]))
    iy = max(0.0, min(a[3], b[3]) - max(a[1], b[1]))
    inter = ix * iy
    ua = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter
    return inter / ua if ua > 0 else 0.0


# ------------------------------------------------------------------ scene
def photometric(rng, img):
    h, w = img.shape
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    if rng.random() < 0.7:  # lighting gradient
        t = rng.uniform(0, 2 * math.pi)
        g = (xx * math.cos(t) + yy * math.sin(t)) / max(h, w)
        img *= rng.uniform(0.5, 1.0) + rng.uniform(0, 0.6) * (g - g.min())
    if rng.random() < 0.35:  # shadow over a half-plane
        t = rng.uniform(0, 2 * math.pi)
        d = xx * math.cos(t) + yy * math.sin(t)
        cut = rng.uniform(d.min(), d.max())
        edge = rng.uniform(2, 40)
        img *= 1 - rng.uniform(0.2, 0.6) / (1 + np.exp(np.clip(-(d - cut) / edge, -50, 50)))
    for _ in range(int(rng.integers(0, 3)) if rng.random() < 0.35 else 0):  # glare
        gx, gy = rng.uniform(0, w), rng.uniform(0, h)
        r = rng.uniform(0.03, 0.25) * max(h, w)
        img += rng.uniform(60, 220) * np.exp(-((xx - gx) ** 2 + (yy - gy) ** 2) / (2 * r * r))
    if rng.random() < 0.4:  # low contrast
        c = rng.uniform(0.25, 0.8)
        mid = rng.uniform(80, 180)
        img[:] = mid + (img - mid) * c
    if rng.random() < 0.15:  # screen: pixel grid
        period = int(rng.integers(2, 5))
        img *= 1 - 0.15 * ((xx.astype(int) % period == 0) | (yy.astype(int) % period == 0))
    blur = rng.choice(["none", "gauss", "motion"], p=[0.35, 0.5, 0.15])
    if blur == "gauss":
        img = ndimage.gaussian_filter(img, rng.uniform(0.4, 2.5))
    elif blur == "motion":
        n = int(rng.integers(3, 12))
        k = np.zeros((n, n), np.float32)
        k[n // 2, :] = 1.0 / n
        k = ndimage.rotate(k, rng.uniform(0, 180), reshape=False, order=1)
        img = ndimage.convolve(img, k / max(k.sum(), 1e-6), mode="nearest")
    img += rng.standard_normal(img.shape).astype(np.float32) * rng.uniform(0, 12)
    img = np.clip(img, 0, 255).astype(np.uint8)
    if rng.random() < 0.5:
        buf = io.BytesIO()
        Image.fromarray(img).save(buf, format="JPEG", quality=int(rng.integers(15, 95)))
        img = np.array(Image.open(io.BytesIO(buf.getvalue())).convert("L"))
    return img


# Share of the codes (6 % of the frame or larger) that run past the
# frame's edge.
CUT_SHARE = 0.2

# Plain scenes' class mix (gen_data.py --mix changes it): None draws the five
# classes alike, else their shares in class order; and the share of PDF417
# symbols drawn at 20-80 % of the frame, where their modules are a pixel or
# more in the detector's input (few are, at the plain sizes).
CLASS_SHARES = None
LARGE_PDF417_SHARE = 0.0

# Share of close-ups with no symbol at all: a texture seen close, which the
# detector must leave alone.
EMPTY_CLOSEUP_SHARE = 0.0


def make_scene(rng, pool):
    """Returns (grey uint8 image, list of (class, box, angle, module side))."""
    aw, ah = ASPECTS[int(rng.integers(0, len(ASPECTS)))]
    longest = int(rng.choice([640, 800, 960, 1280], p=[0.3, 0.3, 0.25, 0.15]))
    w = longest if aw >= ah else longest * aw // ah
    h = longest * ah // aw if aw >= ah else longest
    img = background(rng, h, w)
    objects = []
    n = 0 if rng.random() < 0.06 else int(rng.choice([1, 1, 1, 2, 2, 3, 4]))
    tries = 0
    while len(objects) < n and tries < n * 6:
        tries += 1
        if CLASS_SHARES is None:
            cls = int(rng.integers(1, 6))
        else:
            cls = int(rng.choice([1, 2, 3, 4, 5], p=CLASS_SHARES))
        symbols = pool[cls]
        modules = symbols[int(rng.integers(0, len(symbols)))]
        # Sizes from about 2 % to 80 % of the frame, more of them small.
        frac = math.exp(rng.uniform(math.log(0.02), math.log(0.8)))
        if cls == PDF417_CLASS and LARGE_PDF417_SHARE > 0 and rng.random() < LARGE_PDF417_SHARE:
            frac = math.exp(rng.uniform(math.log(0.2), math.log(0.8)))
        if n > 1:
            frac = min(frac, 0.45)
        # Some codes run past the frame's edge, as in a camera frame or in
        # the detector's crop of one: the box is their visible part.
        cut = frac >= 0.06 and rng.random() < CUT_SHARE
        trial = img.copy()
        placed = place_symbol(rng, trial, modules, cls, frac, objects, cut=cut)
        if placed is None:
            continue
        box, angle, module = placed
        if any(iou(box, o[1]) > 0.02 for o in objects):
            continue
        img = trial
        objects.append((cls, box, angle, module))
    img = photometric(rng, img)
    return img, objects


def _frame(rng, longest_choices, p=None):
    aw, ah = ASPECTS[int(rng.integers(0, len(ASPECTS)))]
    longest = int(rng.choice(longest_choices, p=p))
    w = longest if aw >= ah else longest * aw // ah
    h = longest * ah // aw if aw >= ah else longest
    return h, w


def _sheet(rng, img, pool, objects):
    """A printed sheet of small codes in rows and columns, all turned alike,
    as on a sheet of labels: codes of 3 % to 9 % of the frame each."""
    h, w = img.shape
    cls = QR_CLASS if rng.random() < 0.7 else int(rng.choice([2, 3]))
    rows, cols = int(rng.integers(3, 9)), int(rng.integers(3, 8))
    frac = rng.uniform(0.03, 0.09)
    pitch = frac * max(h, w) * rng.uniform(1.4, 2.0)
    theta = rng.uniform(-25, 25) + (90 * int(rng.integers(0, 4)) if rng.random() < 0.2 else 0)
    t = math.radians(theta)
    ux = np.array([math.cos(t), -math.sin(t)]) * pitch
    uy = np.array([math.sin(t), math.cos(t)]) * pitch
    middle = np.array([rng.uniform(0.2, 0.8) * w, rng.uniform(0.2, 0.8) * h])
    origin = middle - (cols - 1) / 2 * ux - (rows - 1) / 2 * uy
    # The sheet's paper under the codes.
    paper = rng.uniform(170, 250)
    corners = [origin + a * ux + b * uy for a, b in
               ((-0.7, -0.7), (cols - 0.3, -0.7), (cols - 0.3, rows - 0.3), (-0.7, rows - 0.3))]
    yy, xx = np.mgrid[0:h, 0:w]
    inside = np.ones((h, w), bool)
    for k in range(4):
        (x0, y0), (x1, y1) = corners[k], corners[(k + 1) % 4]
        inside &= (x1 - x0) * (yy - y0) - (y1 - y0) * (xx - x0) >= 0
    img[inside] = paper
    symbols = pool[cls]
    for r in range(rows):
        for c in range(cols):
            cx, cy = origin + c * ux + r * uy
            if not (0 <= cx < w and 0 <= cy < h):
                continue
            modules = symbols[int(rng.integers(0, len(symbols)))]
            placed = place_symbol(rng, img, modules, cls, frac, objects, theta=theta + rng.uniform(-2, 2),
                                  at=(cx, cy))
            if placed is None:
                continue
            # A code at the frame's edge keeps its visible part as its box,
            # as in make_scene: its centre is inside, so a quarter shows.
            objects.append((cls,) + placed)


def _label(rng, img, pool, objects):
    """A shipping label: a PDF417 symbol with one-dimensional codes beside
    it, turned alike, the twins a detector must keep apart."""
    h, w = img.shape
    theta = rng.uniform(-180, 180)
    t = math.radians(theta)
    along = np.array([math.cos(t), -math.sin(t)])
    across = np.array([math.sin(t), math.cos(t)])
    size = rng.uniform(0.2, 0.5) * max(h, w)
    centre = np.array([rng.uniform(0.3, 0.7) * w, rng.uniform(0.3, 0.7) * h])
    items = [(4, 0.0)] + [(5, k) for k in range(1, int(rng.integers(2, 4)))]
    if rng.random() < 0.5:
        items = items[::-1]
    offset = 0.0
    for cls, _ in items:
        symbols = pool[cls]
        modules = symbols[int(rng.integers(0, len(symbols)))]
        frac = size / max(h, w) * (rng.uniform(0.6, 1.0) if cls == 5 else 1.0)
        mh, mw = modules.shape
        height = frac * max(h, w) * (mh / mw if cls == 4 else 0.6)
        for _ in range(3):
            at = centre + across * (offset + height / 2) + along * rng.uniform(-0.1, 0.1) * size
            offset += 0.15 * size
            trial = img.copy()
            placed = place_symbol(rng, trial, modules, cls, frac, objects, theta=theta, at=tuple(at))
            if placed is None:
                continue
            box, angle, module = placed
            if box[2] - box[0] < 6 or box[3] - box[1] < 6 or any(iou(box, o[1]) > 0.02 for o in objects):
                continue
            img[:] = trial
            objects.append((cls, box, angle, module))
            break
        offset += height + 0.1 * size


def make_hard_scene(rng, pool, large_pool):
    """Scenes of the kinds a detector most often gets the class of wrong:
    a large dense QR Code, Data Matrix of several regions or Aztec of many
    layers filling much of the frame, a PDF417 beside one-dimensional codes,
    or a sheet of many small codes; sometimes with other codes beside."""
    h, w = _frame(rng, [640, 800, 960, 1280], p=[0.3, 0.3, 0.25, 0.15])
    img = background(rng, h, w)
    objects = []
    kind = rng.choice(["large", "label", "sheet"], p=[0.5, 0.25, 0.25])
    if kind == "large":
        cls = int(rng.choice([1, 2, 3], p=[0.4, 0.25, 0.35]))
        symbols = large_pool[cls]
        modules = symbols[int(rng.integers(0, len(symbols)))]
        frac = rng.uniform(0.3, 0.8)
        cut = rng.random() < 0.15
        for _ in range(5):
            placed = place_symbol(rng, img, modules, cls, frac, objects, cut=cut)
            if placed is not None:
                objects.append((cls,) + placed)
                break
            frac *= 0.8
    elif kind == "label":
        _label(rng, img, pool, objects)
    else:
        _sheet(rng, img, pool, objects)
    # Now and then another code beside, of any class.
    for _ in range(int(rng.integers(0, 3)) if kind != "sheet" else 0):
        cls = int(rng.integers(1, 6))
        modules = pool[cls][int(rng.integers(0, len(pool[cls])))]
        frac = math.exp(rng.uniform(math.log(0.04), math.log(0.3)))
        trial = img.copy()
        placed = place_symbol(rng, trial, modules, cls, frac, objects)
        if placed is None or any(iou(placed[0], o[1]) > 0.02 for o in objects):
            continue
        img = trial
        objects.append((cls,) + placed)
    img = photometric(rng, img)
    return img, objects


def make_closeup(rng, pool):
    """A scene of one symbol seen close: upright or nearly, often at a right
    angle, filling most of the frame, as when a code is held to the camera
    or a generated code picture is read."""
    aw, ah = ASPECTS[int(rng.integers(0, len(ASPECTS)))]
    if rng.random() < 0.3:  # the wide frames of long symbols
        aw, ah = (2, 1) if rng.random() < 0.5 else (1, 2)
    longest = int(rng.choice([320, 480, 640, 800]))
    w = longest if aw >= ah else longest * aw // ah
    h = longest * ah // aw if aw >= ah else longest
    # A quarter are clean pictures, as a generated code is.
    clean = rng.random() < 0.25
    img = np.full((h, w), 255.0, np.float32) if clean else background(rng, h, w)
    if not clean and EMPTY_CLOSEUP_SHARE > 0 and rng.random() < EMPTY_CLOSEUP_SHARE:
        return photometric(rng, img), []
    for _ in range(10):
        cls = int(rng.integers(1, 6))
        symbols = pool[cls]
        modules = symbols[int(rng.integers(0, len(symbols)))]
        theta = rng.uniform(-12, 12) + (90 * int(rng.integers(0, 4)) if rng.random() < 0.3 else 0)
        placed = place_symbol(rng, img, modules, cls, None, [], theta=theta, fill=rng.uniform(0.45, 0.97))
        if placed is not None:
            box, angle, module = placed
            if clean:
                return np.clip(np.rint(img), 0, 255).astype(np.uint8), [(cls, box, angle, module)]
            return photometric(rng, img), [(cls, box, angle, module)]
    return photometric(rng, img), []


def angle_crop(rng, pool, cls=None, out=128):
    """One orientation sample: the square crop around a symbol's box that
    the detector hands the orientation model, and the symbol's angle."""
    cls = cls or int(rng.integers(1, 6))
    symbols = pool[cls]
    modules = symbols[int(rng.integers(0, len(symbols)))]
    side = int(rng.choice([256, 384, 512]))
    for _ in range(20):
        img = background(rng, side, side)
        # Now and then a symbol spanning most of the picture, whose square
        # crop runs past the picture's edge.
        large = rng.random() < 0.25
        frac = rng.uniform(0.6, 0.95) if large else rng.uniform(0.15, 0.6)
        placed = place_symbol(rng, img, modules, cls, frac, [])
        if placed is None:
            continue
        box, angle, _ = placed
        img = photometric(rng, img.astype(np.float32)).astype(np.float32)
        # Detector boxes are not exact: jitter each side a little.
        bw, bh = box[2] - box[0], box[3] - box[1]
        j = rng.uniform(-0.08, 0.08, 4) * [bw, bh, bw, bh]
        x0, y0, x1, y1 = box[0] + j[0], box[1] + j[1], box[2] + j[2], box[3] + j[3]
        if rng.random() < (0.6 if large else 0.15):
            # A wide picture, which the detector sees on a black canvas of
            # 1.3:1 and crops from, black bands included: keep a strip of
            # rows around the symbol and pad it (or the same across).
            tall = rng.random() < 0.5
            if tall:
                img = img.T
                x0, y0, x1, y1 = y0, x0, y1, x1
            keep = int(side * rng.uniform(0.4, 0.75))
            if y1 - y0 < keep:
                top = int(np.clip(rng.uniform(y1 - keep, y0), 0, side - keep))
                img = img[top:top + keep]
                y0, y1 = y0 - top, y1 - top
                band = max(0, int(round(side / 1.3)) - keep) // 2
                img = np.pad(img, ((band, band), (0, 0)))
                y0, y1 = y0 + band, y1 + band
            if tall:
                img = np.ascontiguousarray(img.T)
                x0, y0, x1, y1 = y0, x0, y1, x1
        h, w = img.shape
        wi, hi = int(x1 - x0), int(y1 - y0)
        if wi < 4 or hi < 4:
            continue
        # The square around the box, moved back inside the picture and cut
        # at its edges, as the detector makes it.
        if hi > wi:
            d = (hi - wi) // 2
            left, top, s = int(x0 - d), int(y0), hi
            if left < 0:
                left = 0
            elif int(x1 + d) >= w:
                left = max(0, w - 1 - hi)
        else:
            d = (wi - hi) // 2
            left, top, s = int(x0), int(y0 - d), wi
            if top < 0:
                top = 0
            elif int(y1 + d) >= h:
                top = max(0, h - 1 - wi)
        left = min(max(left, 0), w)
        top = min(max(top, 0), h)
        cw, ch = min(s, w - left), min(s, h - top)
        if cw < 4 or ch < 4:
            continue
        crop = img[top:top + ch, left:left + cw]
        return bilinear_resize(crop, out, out), angle, cls, (bw, bh)
    return None


__all__ = ["make_scene", "make_closeup", "make_hard_scene", "angle_crop", "bilinear_resize", "CLASS_NAMES"]
