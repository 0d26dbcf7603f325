"""Region recall and precision per class on held-out scenes, decoding the
model's outputs the way the library's detector does (thresholds 0.35 then
0.2, per-class suppression at IoU 0.5 keeping 20, the PDF417 twin of
one-dimensional candidates, one-dimensional candidates below 0.3 dropped).
Also the same figures on the codes whose modules are a pixel or more in the
model's input, where a region of another class on such a code or a region
on no code is a false one.

  evaluate.py --data DIR --ckpt FILE [--angle-data DIR --angle-ckpt FILE]
"""
import argparse
import glob
import os

import numpy as np
import torch

from model import AngleNet, Detector, anchor_corners, decode, make_anchors
from symbols import CLASS_NAMES
from train_angle import angle_error


MIN_MODULE = 1.0


def iou1(a, b):
    iy = max(0.0, min(a[2], b[2]) - max(a[0], b[0]))
    ix = max(0.0, min(a[3], b[3]) - max(a[1], b[1]))
    inter = ix * iy
    u = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter
    return inter / u if u > 0 else 0.0


def detections(boxes, scores):
    """boxes [A, 4] (y0, x0, y1, x1); scores [A, 6] probabilities."""
    def gather(th):
        lists = {c: [] for c in range(1, 6)}
        for c in range(1, 6):
            for i in np.flatnonzero(scores[:, c] >= th):
                lists[c].append((scores[i, c], boxes[i], i))
                if c == 5 and scores[i, 4] > 0.1:
                    lists[4].append((scores[i, 4], boxes[i], i))
        return lists

    lists = gather(0.35)
    if not any(lists.values()):
        lists = gather(0.2)
    out = []
    for c, cand in lists.items():
        cand.sort(key=lambda t: -t[0])
        kept = []
        for s, b, i in cand[:50]:
            if all(iou1(b, k[1]) <= 0.5 for k in kept):
                kept.append((s, b, i))
                if len(kept) == 20:
                    break
        out.extend((c, s, b, i) for s, b, i in kept if not (c == 5 and s < 0.3))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True)
    ap.add_argument("--ckpt", required=True)
    ap.add_argument("--angle-data")
    ap.add_argument("--angle-ckpt")
    ap.add_argument("--threads", type=int, default=4)
    a = ap.parse_args()
    torch.set_num_threads(a.threads)
    net = Detector()
    net.load_state_dict(torch.load(a.ckpt)["model"])
    net.eval()
    anchors_np = make_anchors()
    anchors = torch.from_numpy(anchors_np)
    # The anchors' own boxes (y0, x0, y1, x1), for where false regions start.
    anchor_boxes = anchor_corners(anchors_np).numpy()
    hits = {c: 0 for c in range(1, 6)}
    totals = {c: 0 for c in range(1, 6)}
    # Recall by the code's size: the larger side of its box as a share of
    # the frame's side. At 320 x 320 a code of a twentieth of the frame is
    # 16 pixels wide, and its class is often beyond telling.
    bands = [0.0, 0.1, 0.2, 0.4, 1.01]
    band_hits = np.zeros((6, len(bands) - 1), int)
    band_totals = np.zeros((6, len(bands) - 1), int)
    # And by the side of one module in the model's input, where the scenes
    # record it: below about a pixel, a code is texture more than pattern.
    module_bands = [0.0, 0.5, 1.0, 2.0, 1e9]
    module_hits = np.zeros((6, len(module_bands) - 1), int)
    module_totals = np.zeros((6, len(module_bands) - 1), int)
    dets = {c: 0 for c in range(1, 6)}
    good = {c: 0 for c in range(1, 6)}
    # False regions by what lies under them: the class of a code they cover
    # at IoU 0.5 (a region of the wrong class on a real code), or nothing.
    wrong_class = np.zeros((6, 6), int)
    on_nothing = {c: 0 for c in range(1, 6)}
    # The same on codes whose modules are MIN_MODULE pixels or more in the
    # model's input: regions on finer codes count neither way, a region of
    # another class on such a code is a false one, and so is a region on no
    # code.
    fine_hits = {c: 0 for c in range(1, 6)}
    fine_totals = {c: 0 for c in range(1, 6)}
    fine_dets = {c: 0 for c in range(1, 6)}
    fine_good = {c: 0 for c in range(1, 6)}
    fine_wrong = np.zeros((6, 6), int)
    fine_nothing = {c: 0 for c in range(1, 6)}
    # Wrong-class regions whose own anchor ranks the true class first: the
    # runner-up class of an anchor that found the code, not another anchor.
    runner_up = {c: 0 for c in range(1, 6)}
    # And by how much their anchor overlaps the code: from 0.45 it was taught
    # the code's class, from 0.1 background or the code's class.
    anchor_overlap = np.zeros(3, int)

    def count_fine(c, b, gts, p, i):
        same = [m for gc, gb, m in gts if gc == c and iou1(gb, b) >= 0.5]
        if same:
            if any(not m < MIN_MODULE for m in same):
                fine_dets[c] += 1
                fine_good[c] += 1
            return
        under = [(gc, gb, m) for gc, gb, m in gts if iou1(gb, b) >= 0.5]
        if under:
            gc, gb, m = under[0]
            if m < MIN_MODULE:
                return
            fine_dets[c] += 1
            fine_wrong[c, gc] += 1
            runner_up[c] += int(np.argmax(p[1:]) + 1 == gc)
            overlap = iou1(anchor_boxes[i], gb)
            anchor_overlap[0 if overlap >= 0.45 else 1 if overlap >= 0.35 else 2] += 1
            return
        # A box drawn loosely around a finer code (or over a corner of it)
        # counts neither way either.
        if any(m < MIN_MODULE and iou1(gb, b) >= 0.1 for gc, gb, m in gts):
            return
        fine_dets[c] += 1
        fine_nothing[c] += 1
    for f in sorted(glob.glob(os.path.join(a.data, "detect-*.npz"))):
        z = np.load(f)
        per = [[] for _ in range(len(z["images"]))]
        module_px = z["module_px"] if "module_px" in z.files else np.full(len(z["labels"]), np.nan)
        for b, l, o, m in zip(z["boxes"], z["labels"], z["owner"], module_px):
            per[o].append((int(l), b, m))
        with torch.no_grad():
            for s in range(0, len(z["images"]), 64):
                x = (torch.from_numpy(z["images"][s:s + 64].astype(np.float32))[:, None] - 128) / 128
                loc, logits = net(x)
                boxes = decode(loc, anchors).numpy()
                probs = torch.softmax(logits, -1).numpy()
                for k in range(len(x)):
                    found = detections(boxes[k], probs[k])
                    gts = per[s + k]
                    for c, b, m in gts:
                        hit = any(fc == c and iou1(fb, b) >= 0.5 for fc, _, fb, _ in found)
                        if not m < MIN_MODULE:
                            fine_totals[c] += 1
                            fine_hits[c] += hit
                        totals[c] += 1
                        hits[c] += hit
                        band = int(np.searchsorted(bands, max(b[2] - b[0], b[3] - b[1]), side="right")) - 1
                        band_totals[c, band] += 1
                        band_hits[c, band] += hit
                        if not np.isnan(m):
                            band = int(np.searchsorted(module_bands, m, side="right")) - 1
                            module_totals[c, band] += 1
                            module_hits[c, band] += hit
                    for c, _, b, i in found:
                        count_fine(c, b, gts, probs[k][i], i)
                        dets[c] += 1
                        if any(gc == c and iou1(gb, b) >= 0.5 for gc, gb, _ in gts):
                            good[c] += 1
                            continue
                        under = [gc for gc, gb, _ in gts if iou1(gb, b) >= 0.5]
                        if under:
                            wrong_class[c, under[0]] += 1
                        else:
                            on_nothing[c] += 1
    for c in range(1, 6):
        r = hits[c] / max(totals[c], 1)
        p = good[c] / max(dets[c], 1)
        print(f"{CLASS_NAMES[c]:>10}: recall {r:.3f} ({hits[c]}/{totals[c]})  precision {p:.3f} ({good[c]}/{dets[c]})")
    print("recall by the code's larger side as a share of the frame: "
          + ", ".join(f"{bands[k]:.1f}-{min(bands[k + 1], 1.0):.1f}" for k in range(len(bands) - 1)))
    for c in range(1, 6):
        print(f"{CLASS_NAMES[c]:>10}: " + "  ".join(
            f"{band_hits[c, k] / max(band_totals[c, k], 1):.3f} ({band_hits[c, k]}/{band_totals[c, k]})"
            for k in range(len(bands) - 1)))
    if module_totals.any():
        print("recall by the side of one module in the model's input, in pixels: "
              + ", ".join(f"{module_bands[k]:g}-{module_bands[k + 1]:g}" for k in range(len(module_bands) - 2))
              + f", {module_bands[-2]:g} and more")
        for c in range(1, 6):
            print(f"{CLASS_NAMES[c]:>10}: " + "  ".join(
                f"{module_hits[c, k] / max(module_totals[c, k], 1):.3f} ({module_hits[c, k]}/{module_totals[c, k]})"
                for k in range(len(module_bands) - 1)))
    print("false regions: on a code of another class (by that class), on no code")
    print(" " * 12 + "".join(f"{CLASS_NAMES[g]:>11}" for g in range(1, 6)) + f"{'none':>11}")
    for c in range(1, 6):
        print(f"{CLASS_NAMES[c]:>10}: " + "".join(f"{wrong_class[c, g]:>11}" for g in range(1, 6))
              + f"{on_nothing[c]:>11}")
    print(f"codes whose modules are {MIN_MODULE:g} px or more in the model's input:")
    for c in range(1, 6):
        r = fine_hits[c] / max(fine_totals[c], 1)
        p = fine_good[c] / max(fine_dets[c], 1)
        print(f"{CLASS_NAMES[c]:>10}: recall {r:.3f} ({fine_hits[c]}/{fine_totals[c]})  "
              f"precision {p:.3f} ({fine_good[c]}/{fine_dets[c]})  false: "
              + " ".join(f"{CLASS_NAMES[g]} {fine_wrong[c, g]}" for g in range(1, 6) if fine_wrong[c, g])
              + f" none {fine_nothing[c]}; runner-up class of the code's own anchor {runner_up[c]}")
    print("  regions of another class on those codes, by their anchor's IoU with the code: "
          f"0.45 or more {anchor_overlap[0]}, 0.35-0.45 {anchor_overlap[1]}, under 0.35 {anchor_overlap[2]}")
    if a.angle_data and a.angle_ckpt:
        anet = AngleNet()
        anet.load_state_dict(torch.load(a.angle_ckpt)["model"])
        anet.eval()
        errs, classes = [], []
        for f in sorted(glob.glob(os.path.join(a.angle_data, "angle-*.npz"))):
            z = np.load(f)
            with torch.no_grad():
                out = anet(torch.from_numpy(z["crops"].astype(np.float32))[:, None]).numpy()
            errs.append(angle_error(out, z["angles"]))
            classes.append(z["classes"])
        errs, classes = np.concatenate(errs), np.concatenate(classes)
        for c in range(1, 6):
            e = errs[classes == c]
            print(f"{CLASS_NAMES[c]:>10}: median angle error {np.median(e):.2f} deg, "
                  f"90th percentile {np.percentile(e, 90):.2f} deg")


if __name__ == "__main__":
    main()
