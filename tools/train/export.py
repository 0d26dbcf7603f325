"""Exports the trained models to the runtime's model format.

  export.py --detect-ckpt FILE [--angle-ckpt FILE] --out DIR [--golden DIR]

Writes "detect.qx", "angle.qx" and "anchors.bin" into --out. Batch norm is
folded into the convolutions and ReLU6 into their activation field, so the
graphs hold only convolutions, nearest upsampling, addition, layout and shape
operators, softmax, pooling, a fully connected layer and tanh. The buffers are written as JSON in the
schema's own field names and turned into binary by flatc.

With --golden it also writes the golden data of the model-file test: a
fixed input (made by a seeded integer generator that the test repeats)
and what PyTorch computes for it, sampled rows plus full column sums, with
the size and hash of the model file they belong to.

--untrained-angle, when --angle-ckpt does not exist, exports an orientation
model with freshly initialised weights (seed 7): enough to try the export
and the golden test before that model is trained, useless for detection.
"""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np
import torch
import torch.nn as nn

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCHEMA = os.path.join(ROOT, "src", "predict", "schema", "model.fbs")

# Operator attribute values of the format.
ACT_NONE, ACT_RELU6, ACT_TANH = 0, 3, 10
PAD_EXPLICIT, PAD_VALID = 4, 2
POOL_AVG = 1
RESIZE_NEAREST = 1
ELTWISE_SUM = 1

DETECT_INPUT = "image"
DETECT_OUTPUTS = ("Squeeze", "convert_scores")
ANGLE_OUTPUT = "mobilenetv3_small/Tanh"
GOLDEN_SEED = 20250601
GOLDEN_ROW_STRIDE = 7  # coprime to the 3 and 6 boxes per cell and to the 40-cell rows


class GraphWriter:
    """One sub-graph in the schema's JSON form."""

    def __init__(self, name):
        self.name = name
        self.tensors = []
        self.nodes = []
        self.inputs = []
        self.outputs = []

    def _tensor(self, **fields):
        self.tensors.append(fields)
        return len(self.tensors) - 1

    def input(self, dims):
        # A graph input is a constant-marked description with dims and no data.
        idx = self._tensor(data_type=0, dims=list(dims), format=0, ref_count=999)
        self.inputs.append(idx)
        return idx

    def const(self, array):
        a = np.ascontiguousarray(array, dtype="<f4")
        return self._tensor(data_type=0, dims=list(a.shape), format=0, ref_count=999,
                            data=list(a.tobytes()))

    def op(self, name, kind, attr, inputs):
        out = self._tensor(data_type=0, format=0)
        node = {"name": name, "attr_type": kind}
        if attr is not None:
            node["attr"] = attr
        node["input_index"] = list(inputs)
        node["output_index"] = [out]
        self.nodes.append(node)
        return out

    def mark_output(self, idx):
        self.outputs.append(idx)

    def to_json(self):
        return {"name": self.name, "subgraphs": [{
            "name": self.name,
            "input_index": self.inputs,
            "output_index": self.outputs,
            "nodes": self.nodes,
            "all_tensors": self.tensors,
        }]}


# ------------------------------------------------------------------ folding
def fold(conv, bn):
    """Weight and bias of a convolution followed by batch norm (eval mode)."""
    w = conv.weight.detach().double()
    b = conv.bias.detach().double() if conv.bias is not None else torch.zeros(w.shape[0], dtype=torch.float64)
    if bn is not None:
        scale = bn.weight.detach().double() / torch.sqrt(bn.running_var.detach().double() + bn.eps)
        w = w * scale.reshape(-1, 1, 1, 1)
        b = (b - bn.running_mean.detach().double()) * scale + bn.bias.detach().double()
    return w.float().numpy(), b.float().numpy()


def conv_layers(module):
    """(conv, bn or None, ReLU6 follows) of every convolution of a module, in order."""
    mods = [m for m in module.modules() if isinstance(m, (nn.Conv2d, nn.BatchNorm2d, nn.ReLU6))]
    out = []
    for i, m in enumerate(mods):
        if not isinstance(m, nn.Conv2d):
            continue
        bn = mods[i + 1] if i + 1 < len(mods) and isinstance(mods[i + 1], nn.BatchNorm2d) else None
        j = i + (2 if bn is not None else 1)
        relu6 = j < len(mods) and isinstance(mods[j], nn.ReLU6)
        out.append((m, bn, relu6))
    return out


def add_conv(g, name, x, conv, bn, relu6, weight=None, bias=None):
    """One Conv2D or DepthwiseConv2D node with folded batch norm."""
    w, b = fold(conv, bn)
    if weight is not None:
        w, b = weight, bias
    kh, kw = conv.kernel_size
    sh, sw = conv.stride
    ph, pw = conv.padding
    dh, dw = conv.dilation
    act = ACT_RELU6 if relu6 else ACT_NONE
    cout, cin_g = w.shape[0], w.shape[1]
    if conv.groups == 1:
        attr = {"format": 0, "group": 1, "channel_in": cin_g, "channel_out": cout,
                "kernel_w": kw, "kernel_h": kh, "stride_w": sw, "stride_h": sh,
                "pad_mode": PAD_EXPLICIT, "pad_up": ph, "pad_down": ph, "pad_left": pw, "pad_right": pw,
                "dilate_w": dw, "dilate_h": dh, "has_bias": True, "activation_type": act}
        return g.op(name, "Conv2D", attr, [x, g.const(w), g.const(b)])
    if conv.groups != cout or cin_g != 1:
        raise ValueError(f"{name}: only plain and depthwise convolutions are exported")
    attr = {"format": 0, "channel_in": cout, "channel_multiplier": 1,
            "kernel_w": kw, "kernel_h": kh, "stride_w": sw, "stride_h": sh,
            "pad_mode": PAD_EXPLICIT, "pad_up": ph, "pad_down": ph, "pad_left": pw, "pad_right": pw,
            "dilate_w": dw, "dilate_h": dh, "has_bias": True, "activation_type": act}
    # Depthwise weights: one kernel plane per channel, stored as [1, C, kh, kw].
    return g.op(name, "DepthwiseConv2D", attr, [x, g.const(w.reshape(1, cout, kh, kw)), g.const(b)])


def add_sequence(g, prefix, x, module):
    for i, (conv, bn, relu6) in enumerate(conv_layers(module)):
        x = add_conv(g, f"{prefix}/conv{i}", x, conv, bn, relu6)
    return x


# ------------------------------------------------------------------ graphs
def check_levels(net):
    """Each head must give grid x grid x boxes rows, in the anchors' level order."""
    with torch.no_grad():
        feats = net.features(torch.zeros(1, 1, model.INPUT, model.INPUT))
    for f, loc, cls, (grid, boxes) in zip(feats, net.loc, net.cls, model.LEVELS):
        with torch.no_grad():
            lo, sc = loc(f), cls(f)
        if lo.shape != (1, len(boxes) * 4, grid, grid) or sc.shape != (1, len(boxes) * model.NUM_CLASSES, grid, grid):
            raise ValueError(f"a head of the {grid} x {grid} level does not match its anchors")
    if sum(g * g * len(b) for g, b in model.LEVELS) != len(model.make_anchors()):
        raise ValueError("the anchors do not follow the levels")


def detect_graph(net):
    check_levels(net)
    g = GraphWriter("detect")
    x = g.input([1, 1, model.INPUT, model.INPUT])
    x = add_sequence(g, "stem", x, net.stem)
    x = add_sequence(g, "s80", x, net.s80)
    feats = []
    for name in ("s40", "s20", "s10", "s5", "s3", "s2", "s1"):
        x = add_sequence(g, name, x, getattr(net, name))
        res = getattr(net, "r" + name[1:], None)
        if res is not None:
            y = add_sequence(g, f"r{name[1:]}", x, res.body)
            x = g.op(f"r{name[1:]}/add", "Eltwise", {"mode": ELTWISE_SUM}, [x, y])
        feats.append(x)
    # Top-down paths into the two finest levels: 1x1 convolution, nearest
    # upsampling by two, addition.
    for fine, coarse, lat in ((1, 2, net.lat10), (0, 1, net.lat20)):
        grid = model.LEVELS[fine][0]
        name = f"top_down{grid}"
        y = add_sequence(g, f"{name}/lateral", feats[coarse], lat)
        y = g.op(f"{name}/upsample", "Resize", {"format": 0, "method": RESIZE_NEAREST, "new_height": grid,
                                                "new_width": grid, "align_corners": False}, [y])
        feats[fine] = g.op(f"{name}/add", "Eltwise", {"mode": ELTWISE_SUM}, [feats[fine], y])
    locs, logits = [], []
    for lvl, f in enumerate(feats):
        for kind, heads, width, into in (("loc", net.loc, 4, locs), ("cls", net.cls, model.NUM_CLASSES, logits)):
            h = add_sequence(g, f"{kind}{lvl}", f, heads[lvl])
            # Channel-last before the reshape: anchor order is row, column, box.
            h = g.op(f"{kind}{lvl}/to_nhwc", "Nchw2Nhwc", {}, [h])
            h = g.op(f"{kind}{lvl}/reshape", "Reshape", {"format": 0, "shape": [1, -1, width]}, [h])
            into.append(h)
    boxes = g.op(DETECT_OUTPUTS[0], "Concat", {"axis": 1, "n": len(locs)}, locs)
    scores = g.op("concat_scores", "Concat", {"axis": 1, "n": len(logits)}, logits)
    probs = g.op(DETECT_OUTPUTS[1], "SoftMax", {"axis": 2}, [scores])
    g.mark_output(boxes)
    g.mark_output(probs)
    return g


def angle_graph(net):
    g = GraphWriter("angle")
    x = g.input([1, 1, 128, 128])
    # The model takes raw grey values and normalises them to x / 128 - 1.
    # The first convolution pads with zeros after that normalisation, so the
    # shift cannot go into its bias (the border taps would see -1, not 0):
    # a 1x1 convolution does it, and the scale goes into the next weights.
    convs = conv_layers(net.body)
    first, bn, relu6 = convs[0]
    norm = nn.Conv2d(1, 1, 1)
    x = add_conv(g, "normalize", x, norm, None, False,
                 weight=np.full((1, 1, 1, 1), 1.0, np.float32), bias=np.array([-128.0], np.float32))
    w, b = fold(first, bn)
    x = add_conv(g, "body/conv0", x, first, bn, relu6, weight=(w / 128.0).astype(np.float32), bias=b)
    for i, (conv, bn, relu6) in enumerate(convs[1:], 1):
        x = add_conv(g, f"body/conv{i}", x, conv, bn, relu6)
    if not isinstance(net.pool, nn.AvgPool2d):
        raise ValueError("the orientation model must end in average pooling")
    x = g.op("pool", "Pooling", {"format": 0, "pooling_mode": POOL_AVG, "global": True,
                                 "window_w": 4, "window_h": 4, "stride_w": 1, "stride_h": 1,
                                 "pad_mode": PAD_VALID, "round_mode": 0}, [x])
    fc = net.fc
    x = g.op("fc", "FullConnection", {"has_bias": True, "axis": 1},
             [x, g.const(fc.weight.detach().numpy()), g.const(fc.bias.detach().numpy())])
    y = g.op(ANGLE_OUTPUT, "Activation", {"type": ACT_TANH}, [x])
    g.mark_output(y)
    return g


def write_model(g, path, schema):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "model.json")
        with open(src, "w") as f:
            json.dump(g.to_json(), f, separators=(",", ":"))
        subprocess.run(["flatc", "-b", "-o", tmp, schema, src], check=True)
        shutil.copyfile(os.path.join(tmp, "model.bin"), path)


# ------------------------------------------------------------------ golden data
class XorShift32:
    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF or 1

    def next(self):
        s = self.s
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.s = s
        return s


def golden_image(n, seed):
    """A grey n x n test picture (values 0..255) with a bar pattern, a module
    grid and noise. The C++ test repeats this integer for integer."""
    r = XorShift32(seed)
    img = np.zeros((n, n), np.int64)
    for y in range(n):
        for x in range(n):
            img[y, x] = 70 + (y * 100) // n + (x * 50) // n + r.next() % 24
    # Bars: random widths of 1..4 px, dark on light.
    y0, y1, x0, x1 = n // 8, n // 8 + n // 4, n // 2, n // 2 + (3 * n) // 8
    x, dark = x0, True
    while x < x1:
        w = 1 + r.next() % 4
        for xx in range(x, min(x + w, x1)):
            for yy in range(y0, y1):
                img[yy, xx] = 25 + r.next() % 16 if dark else 225 + r.next() % 16
        x += w
        dark = not dark
    # Module grid: 12 x 12 modules of n / 32 px.
    m = max(1, n // 32)
    gy, gx = n // 2, n // 8
    for i in range(12):
        for j in range(12):
            v = 20 if r.next() & 1 else 235
            img[gy + i * m:gy + (i + 1) * m, gx + j * m:gx + (j + 1) * m] = v
    return img


def fnv1a64(data):
    h = 0xCBF29CE484222325
    for b in data:
        h ^= b
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def write_golden(path, model_path, seed, input_dims, input_kind, outputs):
    """outputs: list of (name, array [rows, cols])."""
    blob = open(model_path, "rb").read()
    out = bytearray()
    out += b"ZOVGOLD1"
    out += struct.pack("<QQI", len(blob), fnv1a64(blob), seed)
    out += struct.pack("<I", len(input_dims)) + struct.pack(f"<{len(input_dims)}I", *input_dims)
    out += struct.pack("<II", input_kind, len(outputs))
    for name, arr in outputs:
        arr = np.asarray(arr, np.float64)
        rows, cols = arr.shape
        stride = GOLDEN_ROW_STRIDE if rows > 64 else 1
        nb = name.encode()
        out += struct.pack("<I", len(nb)) + nb
        out += struct.pack("<III", rows, cols, stride)
        out += arr[::stride].astype("<f4").tobytes()
        out += arr.sum(0).astype("<f8").tobytes()
        out += np.abs(arr).sum(0).astype("<f8").tobytes()
    with open(path, "wb") as f:
        f.write(out)


# ------------------------------------------------------------------ main
def load_state(path):
    # The training run may be writing the file: read a copy, retry once.
    for attempt in range(3):
        try:
            return torch.load(path, map_location="cpu")
        except Exception:
            if attempt == 2:
                raise
            time.sleep(5)


def time_torch(fn, x, runs):
    with torch.no_grad():
        fn(x)
        best = float("inf")
        for _ in range(runs):
            t = time.perf_counter()
            fn(x)
            best = min(best, time.perf_counter() - t)
    return best * 1000.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--detect-ckpt", required=True)
    ap.add_argument("--angle-ckpt", required=True)
    ap.add_argument("--out", required=True, help="folder for detect.qx, angle.qx and anchors.bin")
    ap.add_argument("--golden", help="folder for the golden data of the model-file test")
    ap.add_argument("--schema", default=SCHEMA)
    ap.add_argument("--untrained-angle", action="store_true",
                    help="without an orientation checkpoint, export initial weights instead of failing")
    ap.add_argument("--time", type=int, default=0, help="time PyTorch on one thread over this many runs")
    a = ap.parse_args()
    torch.set_num_threads(1)
    os.makedirs(a.out, exist_ok=True)

    det = model.Detector()
    det.load_state_dict(load_state(a.detect_ckpt)["model"])
    det.eval()
    ang = model.AngleNet()
    if os.path.exists(a.angle_ckpt):
        ang.load_state_dict(load_state(a.angle_ckpt)["model"])
    elif not a.untrained_angle:
        raise SystemExit(f"{a.angle_ckpt} does not exist (--untrained-angle exports initial weights)")
    else:
        print(f"{a.angle_ckpt} does not exist: orientation model with initial weights (seed 7)", flush=True)
        torch.manual_seed(7)
        ang = model.AngleNet()
        # Give batch norm statistics other than 0 and 1, so the folding is tested.
        g = torch.Generator().manual_seed(8)
        for m in ang.modules():
            if isinstance(m, nn.BatchNorm2d):
                m.running_mean.copy_(torch.randn(m.num_features, generator=g) * 0.1)
                m.running_var.copy_(torch.rand(m.num_features, generator=g) + 0.5)
                m.weight.data.copy_(torch.rand(m.num_features, generator=g) + 0.5)
                m.bias.data.copy_(torch.randn(m.num_features, generator=g) * 0.1)
    ang.eval()

    detect_path = os.path.join(a.out, "detect.qx")
    angle_path = os.path.join(a.out, "angle.qx")
    write_model(detect_graph(det), detect_path, a.schema)
    write_model(angle_graph(ang), angle_path, a.schema)
    anchors = model.make_anchors()
    anchors.astype("<f4").tofile(os.path.join(a.out, "anchors.bin"))
    sizes = {p: os.path.getsize(os.path.join(a.out, p)) for p in ("detect.qx", "angle.qx", "anchors.bin")}
    print("wrote", ", ".join(f"{k} {v} bytes" for k, v in sizes.items()), f"({sum(sizes.values())} in all)",
          flush=True)

    def run_detect(x):
        locs, logits = det(x)
        return locs, torch.softmax(logits, -1)

    dimg = torch.tensor((golden_image(model.INPUT, GOLDEN_SEED) - 128) / 128.0, dtype=torch.float32)
    dx = dimg.reshape(1, 1, model.INPUT, model.INPUT)
    aimg = torch.tensor(golden_image(128, GOLDEN_SEED + 1), dtype=torch.float32)
    ax = aimg.reshape(1, 1, 128, 128)
    if a.golden:
        os.makedirs(a.golden, exist_ok=True)
        with torch.no_grad():
            boxes, probs = run_detect(dx)
            turn = ang(ax)
        if boxes.shape[1] != anchors.shape[0]:
            raise SystemExit("the detector's outputs do not match the anchors")
        write_golden(os.path.join(a.golden, "detect.golden"), detect_path, GOLDEN_SEED,
                     [1, 1, model.INPUT, model.INPUT], 1,
                     [(DETECT_OUTPUTS[0], boxes[0].numpy()), (DETECT_OUTPUTS[1], probs[0].numpy())])
        write_golden(os.path.join(a.golden, "angle.golden"), angle_path, GOLDEN_SEED + 1,
                     [1, 1, 128, 128], 0, [(ANGLE_OUTPUT, turn.numpy())])
        print("golden data in", a.golden, flush=True)
    if a.time:
        print(f"PyTorch, one thread, best of {a.time}: detection {time_torch(run_detect, dx, a.time):.2f} ms, "
              f"orientation {time_torch(ang, ax, a.time):.2f} ms", flush=True)


if __name__ == "__main__":
    main()
