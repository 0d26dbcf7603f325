"""Adds a score offset per class to a detection checkpoint's class heads.

    fold_offsets.py IN.ckpt OUT.ckpt QR AZTEC DATAMATRIX PDF417 ONED

Each offset is added to that class's logit at every anchor (background stays
at 0), so a class whose regions are too eager or too shy can be moved against
the others after training without touching the exported graph.
"""
import argparse

import torch

from model import NUM_CLASSES, Detector


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("src")
    ap.add_argument("dst")
    ap.add_argument("offsets", type=float, nargs=NUM_CLASSES - 1)
    a = ap.parse_args()
    ck = torch.load(a.src, map_location="cpu", weights_only=False)
    net = Detector()
    net.load_state_dict(ck["model"])
    off = torch.tensor([0.0] + a.offsets)
    with torch.no_grad():
        for head in net.cls:
            conv = head[1]
            conv.bias.add_(off.repeat(conv.bias.numel() // NUM_CLASSES))
    ck["model"] = net.state_dict()
    torch.save(ck, a.dst)


if __name__ == "__main__":
    main()
