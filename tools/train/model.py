"""The two networks: an SSD-style code-region detector and the orientation
model. Both use only plain convolutions (full and depthwise), batch norm
(folded into the convolutions on export), ReLU6, nearest upsampling,
addition, reshapes, transposes, concatenation, softmax and tanh, so that
our own runtime runs them."""
import math

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

INPUT = 320
NUM_CLASSES = 6  # background + QR, Aztec, Data Matrix, PDF417, one-dimensional

# Feature levels: (grid size, boxes per cell as (scale, aspect ratio w/h)).
# Scales step by at most 1.7 from one box size to the next, and the finest
# level holds two sizes: small codes are the hard ones.
_RATIOS = [1.0, 2.0, 0.5, 3.0, 1 / 3.0]
LEVELS = [
    (40, [(0.025, 1.0), (0.025, 2.0), (0.025, 0.5), (0.04, 1.0), (0.04, 2.0), (0.04, 0.5)]),
    (20, [(0.06, r) for r in _RATIOS] + [(0.1, 1.0)]),
    (10, [(0.17, r) for r in _RATIOS] + [(math.sqrt(0.17 * 0.32), 1.0)]),
    (5, [(0.32, r) for r in _RATIOS] + [(math.sqrt(0.32 * 0.5), 1.0)]),
    (3, [(0.5, r) for r in _RATIOS] + [(math.sqrt(0.5 * 0.68), 1.0)]),
    (2, [(0.68, r) for r in _RATIOS] + [(math.sqrt(0.68 * 0.85), 1.0)]),
    (1, [(0.85, r) for r in _RATIOS] + [(math.sqrt(0.85), 1.0)]),
]


def make_anchors():
    """Anchors (cy, cx, h, w) as fractions of the image, in the order the
    detector's outputs list them: level, row, column, box."""
    out = []
    for g, boxes in LEVELS:
        for i in range(g):
            for j in range(g):
                cy, cx = (i + 0.5) / g, (j + 0.5) / g
                for s, r in boxes:
                    out.append([cy, cx, s / math.sqrt(r), s * math.sqrt(r)])
    return np.array(out, np.float32)


def conv_bn(cin, cout, k=3, stride=1, groups=1):
    return nn.Sequential(
        nn.Conv2d(cin, cout, k, stride, k // 2, groups=groups, bias=False),
        nn.BatchNorm2d(cout),
        nn.ReLU6(inplace=True),
    )


def dw_sep(cin, cout, stride):
    return nn.Sequential(conv_bn(cin, cin, 3, stride, groups=cin), conv_bn(cin, cout, 1))


def lateral(cin, cout):
    """1x1 convolution and batch norm, no activation. The norm's scale starts
    at zero, so a new path adds nothing until training gives it weight."""
    bn = nn.BatchNorm2d(cout)
    nn.init.zeros_(bn.weight)
    return nn.Sequential(nn.Conv2d(cin, cout, 1, bias=False), bn)


class Residual(nn.Module):
    """x + f(x), f an expanded depthwise block (1x1 up, 3x3 depthwise, 1x1
    down with batch norm and no activation). The last norm's scale starts at
    zero: a model started from one without the block begins exactly where it
    was."""

    def __init__(self, c, expand):
        super().__init__()
        e = c * expand
        self.body = nn.Sequential(conv_bn(c, e, 1), conv_bn(e, e, 3, 1, groups=e), lateral(e, c))

    def forward(self, x):
        return x + self.body(x)


class Detector(nn.Module):
    def __init__(self):
        super().__init__()
        self.stem = nn.Sequential(conv_bn(1, 16, 3, 2), dw_sep(16, 24, 1))          # 160
        self.s80 = nn.Sequential(dw_sep(24, 32, 2), dw_sep(32, 32, 1))              # 80
        self.s40 = nn.Sequential(dw_sep(32, 64, 2), dw_sep(64, 64, 1), dw_sep(64, 64, 1))  # 40
        self.s20 = nn.Sequential(dw_sep(64, 96, 2), dw_sep(96, 96, 1), dw_sep(96, 96, 1))  # 20
        self.s10 = nn.Sequential(dw_sep(96, 128, 2), dw_sep(128, 128, 1))           # 10
        # Residual blocks at the levels that hold small and middle-sized
        # codes: more depth where one code class is told from another.
        self.r40 = Residual(64, 1)
        self.r20 = Residual(96, 2)
        self.r10 = Residual(128, 2)
        self.s5 = dw_sep(128, 128, 2)                                               # 5
        self.s3 = dw_sep(128, 96, 2)                                                # 3
        self.s2 = dw_sep(96, 96, 2)                                                 # 2
        self.s1 = dw_sep(96, 96, 2)                                                 # 1
        # Top-down paths: each of the two finest levels also sees the next
        # coarser one, upsampled, for the context that tells a small code
        # from texture and one code class from another.
        self.lat10 = lateral(128, 96)
        self.lat20 = lateral(96, 64)
        chans = [64, 96, 128, 128, 96, 96, 96]
        self.loc = nn.ModuleList()
        self.cls = nn.ModuleList()
        for c, (_, boxes) in zip(chans, LEVELS):
            n = len(boxes)
            self.loc.append(nn.Sequential(conv_bn(c, c, 3, 1, groups=c), nn.Conv2d(c, n * 4, 1)))
            self.cls.append(nn.Sequential(conv_bn(c, c, 3, 1, groups=c), nn.Conv2d(c, n * NUM_CLASSES, 1)))

    def features(self, x):
        x = self.stem(x)
        x = self.s80(x)
        f40 = self.r40(self.s40(x))
        f20 = self.r20(self.s20(f40))
        f10 = self.r10(self.s10(f20))
        f5 = self.s5(f10)
        f3 = self.s3(f5)
        f2 = self.s2(f3)
        f1 = self.s1(f2)
        p20 = f20 + F.interpolate(self.lat10(f10), scale_factor=2, mode="nearest")
        p40 = f40 + F.interpolate(self.lat20(p20), scale_factor=2, mode="nearest")
        return [p40, p20, f10, f5, f3, f2, f1]

    def forward(self, x):
        """x: [N, 1, 320, 320]. Returns box deltas [N, A, 4] and logits [N, A, 6]."""
        locs, logits = [], []
        for f, lh, ch in zip(self.features(x), self.loc, self.cls):
            n = f.shape[0]
            locs.append(lh(f).permute(0, 2, 3, 1).reshape(n, -1, 4))
            logits.append(ch(f).permute(0, 2, 3, 1).reshape(n, -1, NUM_CLASSES))
        return torch.cat(locs, 1), torch.cat(logits, 1)


class AngleNet(nn.Module):
    """Orientation of a 128x128 crop: (cos, sin) of the scaled angle."""

    def __init__(self):
        super().__init__()
        self.body = nn.Sequential(
            conv_bn(1, 16, 3, 2),        # 64
            dw_sep(16, 32, 2),           # 32
            dw_sep(32, 32, 1),
            dw_sep(32, 64, 2),           # 16
            dw_sep(64, 64, 1),
            dw_sep(64, 96, 2),           # 8
            dw_sep(96, 96, 1),
            dw_sep(96, 128, 2),          # 4
        )
        self.pool = nn.AvgPool2d(4)
        self.fc = nn.Linear(128, 2)

    def forward(self, x):
        """x: [N, 1, 128, 128] of raw grey values 0..255."""
        x = self.body(x * (1.0 / 128.0) - 1.0)
        x = self.pool(x).flatten(1)
        return torch.tanh(self.fc(x))


# ------------------------------------------------------------- box coding
def encode(gt_boxes, anchors):
    """gt_boxes [M, 4] (y0, x0, y1, x1) fractions; anchors [M, 4] (cy, cx, h, w)."""
    cy = (gt_boxes[:, 0] + gt_boxes[:, 2]) / 2
    cx = (gt_boxes[:, 1] + gt_boxes[:, 3]) / 2
    h = (gt_boxes[:, 2] - gt_boxes[:, 0]).clamp(min=1e-4)
    w = (gt_boxes[:, 3] - gt_boxes[:, 1]).clamp(min=1e-4)
    return torch.stack([
        (cy - anchors[:, 0]) / anchors[:, 2] * 10.0,
        (cx - anchors[:, 1]) / anchors[:, 3] * 10.0,
        torch.log(h / anchors[:, 2]) * 5.0,
        torch.log(w / anchors[:, 3]) * 5.0,
    ], 1)


def decode(deltas, anchors):
    cy = deltas[..., 0] / 10.0 * anchors[:, 2] + anchors[:, 0]
    cx = deltas[..., 1] / 10.0 * anchors[:, 3] + anchors[:, 1]
    h = anchors[:, 2] * torch.exp(deltas[..., 2] / 5.0)
    w = anchors[:, 3] * torch.exp(deltas[..., 3] / 5.0)
    return torch.stack([cy - h / 2, cx - w / 2, cy + h / 2, cx + w / 2], -1)


def anchor_corners(anchors):
    a = torch.as_tensor(anchors)
    return torch.stack([a[:, 0] - a[:, 2] / 2, a[:, 1] - a[:, 3] / 2,
                        a[:, 0] + a[:, 2] / 2, a[:, 1] + a[:, 3] / 2], 1)


def box_iou(a, b):
    """a [N, 4], b [M, 4] corner boxes (y0, x0, y1, x1) -> [N, M]."""
    y0 = torch.max(a[:, None, 0], b[None, :, 0])
    x0 = torch.max(a[:, None, 1], b[None, :, 1])
    y1 = torch.min(a[:, None, 2], b[None, :, 2])
    x1 = torch.min(a[:, None, 3], b[None, :, 3])
    inter = (y1 - y0).clamp(min=0) * (x1 - x0).clamp(min=0)
    area_a = (a[:, 2] - a[:, 0]) * (a[:, 3] - a[:, 1])
    area_b = (b[:, 2] - b[:, 0]) * (b[:, 3] - b[:, 1])
    return inter / (area_a[:, None] + area_b[None, :] - inter + 1e-9)


def angle_factor(cls, w, h):
    """The factor the detector multiplies the model's angle by."""
    if cls in (4, 5):
        return 0.5
    if cls == 3:
        r = h / max(w, 1e-6)
        return 0.5 if (r > 1.8 or r < 0.6) else 0.25
    return 0.25


def angle_target(cls, angle_deg, w, h):
    """(cos, sin) the orientation model should give so that the detector's
    stored angle turns the crop upright: the model's angle divided by the
    factor equals the symbol's turn (counter-clockwise as seen), modulo the
    symbol's symmetry."""
    phi = math.radians(angle_deg / angle_factor(cls, w, h))
    return math.cos(phi), math.sin(phi)
