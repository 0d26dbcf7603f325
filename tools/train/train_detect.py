"""Trains the code-region detector, resumably.

  train_detect.py --data DIR --ckpt FILE --iters N [--threads T] [--batch B]

Every --save-every iterations the model, optimiser and data position are
written to FILE; a new run with the same FILE continues from there.
"""
import argparse
import glob
import math
import os
import time
import zipfile

import numpy as np
import torch
import torch.nn.functional as F

from model import INPUT, Detector, anchor_corners, box_iou, encode, make_anchors
from scenes import bilinear_resize
from symbols import ONED, PDF417

POS_IOU, NEG_IOU = 0.45, 0.35
# Besides the anchors over POS_IOU, each object takes its TOP_K best anchors
# whose centres lie inside it and that overlap it at least MIN_IOU: a small
# code rarely meets any anchor at POS_IOU, the grid being coarse for it.
TOP_K, MIN_IOU = 6, 0.2
# An anchor that is not a positive but overlaps a code at least NEAR_IOU may
# call it background or the code's own class, never another class: a second
# region of another class on one code is the commonest false region.
NEAR_IOU = 0.1


def npz_shape(path, name):
    """Shape of one array of an .npz file, read from its header alone."""
    with zipfile.ZipFile(path) as zf, zf.open(name + ".npy") as fh:
        version = np.lib.format.read_magic(fh)
        if version == (1, 0):
            return np.lib.format.read_array_header_1_0(fh)[0]
        return np.lib.format.read_array_header_2_0(fh)[0]


class Shards:
    """Every scene of every finished shard in DIR, reloaded as shards appear."""

    def __init__(self, folder):
        self.folder = folder
        self.files = []
        self.images = np.zeros((0, 320, 320), np.uint8)
        self.objects = []
        self.refresh()

    def refresh(self):
        files = sorted(f for f in glob.glob(os.path.join(self.folder, "detect-*.npz")) if ".tmp" not in f)
        new = [f for f in files if f not in self.files]
        if not new:
            return
        # The scenes' shapes first, from the arrays' headers, so that every
        # shard is copied once into one array of the final size: loading all
        # shards and then joining them would need twice the memory.
        shapes = [npz_shape(f, "images") for f in new]
        old = len(self.images)
        images = np.empty((old + sum(s[0] for s in shapes),) + self.images.shape[1:], np.uint8)
        images[:old] = self.images
        self.images = None
        at = old
        for f, shape in zip(new, shapes):
            z = np.load(f)
            n = shape[0]
            images[at:at + n] = z["images"]
            at += n
            per = [[] for _ in range(n)]
            # The side of a module in the model's input, where the shard
            # records it.
            module_px = z["module_px"] if "module_px" in z.files else np.full(len(z["labels"]), np.nan)
            for b, l, o, m in zip(z["boxes"], z["labels"], z["owner"], module_px):
                per[o].append((b, l, m))
            self.objects.extend(per)
        self.images = images
        self.files = files

    def __len__(self):
        return len(self.objects)


def letterbox(rng, im):
    """Pictures much wider than tall (or the reverse) reach the model on a
    black canvas of 1.3:1, so that one side of the square input holds black
    bars: squeeze the scene along one axis and pad that axis with black.
    Returns the picture and (axis, offset, length) of the scene in it."""
    side = im.shape[0]
    pad = rng.uniform(0.03, 0.2)
    n = int(round(side * (1 - 2 * pad)))
    off = (side - n) // 2
    out = np.zeros_like(im)
    if rng.random() < 0.5:
        out[off:off + n, :] = bilinear_resize(im, n, side)
        return out, (0, off, n)
    out[:, off:off + n] = bilinear_resize(im, side, n)
    return out, (1, off, n)


def targets_for(objects, anchors_c, anchors, transpose, flip_h, flip_v, bars=None):
    """Per anchor: its class (0 background, -1 ignored), its box deltas, the
    class of a code it lies near without being a positive, and whether the
    code it was given has modules of a pixel or more in the model's input."""
    a = anchors.shape[0]
    labels = torch.zeros(a, dtype=torch.long)
    deltas = torch.zeros(a, 4)
    near = torch.zeros(a, dtype=torch.long)
    fine = torch.zeros(a, dtype=torch.bool)
    if not objects:
        return labels, deltas, near, fine
    boxes = torch.tensor(np.array([o[0] for o in objects]), dtype=torch.float32)
    cls = torch.tensor([int(o[1]) for o in objects])
    # Letterboxing squeezes the scene along one axis, and its modules too.
    squeeze = bars[2] / INPUT if bars is not None else 1.0
    resolved = torch.tensor([bool(o[2] * squeeze >= 1.0) for o in objects])
    if transpose:
        boxes = boxes[:, [1, 0, 3, 2]]
    if flip_h:
        boxes[:, [1, 3]] = 1 - boxes[:, [3, 1]]
    if flip_v:
        boxes[:, [0, 2]] = 1 - boxes[:, [2, 0]]
    if bars is not None:
        axis, off, n = bars
        cols = [0, 2] if axis == 0 else [1, 3]
        boxes[:, cols] = off / INPUT + boxes[:, cols] * (n / INPUT)
    iou = box_iou(anchors_c, boxes)                     # [A, M]
    best_iou, best_gt = iou.max(1)
    labels[best_iou >= POS_IOU] = cls[best_gt[best_iou >= POS_IOU]]
    labels[(best_iou > NEG_IOU) & (best_iou < POS_IOU)] = -1  # ignored
    k = min(TOP_K, iou.shape[0])
    top_iou, top_idx = iou.topk(k, dim=0)                # [k, M]
    acy = (anchors_c[:, 0] + anchors_c[:, 2]) / 2
    acx = (anchors_c[:, 1] + anchors_c[:, 3]) / 2
    for m in range(len(objects)):
        idx = top_idx[:, m][top_iou[:, m] >= MIN_IOU]
        b = boxes[m]
        inside = (acy[idx] > b[0]) & (acy[idx] < b[2]) & (acx[idx] > b[1]) & (acx[idx] < b[3])
        idx = idx[inside & (labels[idx] <= 0)]
        labels[idx] = cls[m]
        best_gt[idx] = m
    # Every object gets at least its best anchor.
    forced = iou.argmax(0)
    labels[forced] = cls
    best_gt[forced] = torch.arange(len(objects))
    pos = labels > 0
    deltas[pos] = encode(boxes[best_gt[pos]], anchors[pos])
    close = (~pos) & (best_iou >= NEAR_IOU)
    near[close] = cls[best_gt[close]]
    fine[pos | close] = resolved[best_gt[pos | close]]
    return labels, deltas, near, fine


def detection_loss(loc, logits, labels, deltas, near, near_weight=1.0, hinge_weight=0.0,
                   fine=None, fine_weight=1.0, hinge_fine_only=False):
    # The class terms of anchors on codes whose modules are a pixel or more
    # may weigh more: there the class can be told, and a wrong one is a
    # false region.
    w = torch.ones(labels.shape)
    if fine is not None:
        w[fine] = fine_weight
    pos = labels > 0
    npos = pos.sum().clamp(min=1).float()
    loc_loss = F.smooth_l1_loss(loc[pos], deltas[pos], reduction="sum") / npos
    ce = F.cross_entropy(logits.reshape(-1, logits.shape[-1]), labels.clamp(min=0).reshape(-1),
                         reduction="none").reshape(labels.shape)
    # Hard negatives, three per positive in each image.
    neg_ce = ce.clone()
    neg_ce[labels != 0] = 0
    order = neg_ce.argsort(1, descending=True).argsort(1)
    nneg = (pos.sum(1, keepdim=True) * 3).clamp(min=8)
    neg = (labels == 0) & (order < nneg)
    # Near a code: -log(p(background) + p(its class)).
    close = near > 0
    lg = logits[close]
    pair = torch.stack([lg[:, 0], lg.gather(1, near[close][:, None])[:, 0]], 1)
    set_loss = ((torch.logsumexp(lg, 1) - torch.logsumexp(pair, 1)) * w[close]).sum()
    cls_loss = ((ce[pos] * w[pos]).sum() + ce[neg].sum() + near_weight * set_loss) / npos
    if hinge_weight > 0:
        # The detector keeps every class that scores 0.35 on an anchor, and
        # a PDF417 twin of a one-dimensional anchor whose PDF417 score passes
        # 0.1: each is a false region on a code of another class. Push the
        # other classes of an anchor on or near a code under those lines,
        # with a margin; scores already below them cost nothing.
        under = torch.where(pos, labels, near)
        on = under > 0
        if hinge_fine_only and fine is not None:
            # On codes too fine to tell their class by, the penalty pushes
            # every class down and loses the code: keep it off them.
            on = on & fine
        lp = F.log_softmax(logits[on], -1)
        u = under[on]
        other = torch.ones_like(lp, dtype=torch.bool)
        other[:, 0] = False
        other.scatter_(1, u[:, None], False)
        wo = w[on]
        hinge = (F.relu(lp - math.log(0.25)) * other * wo[:, None]).sum()
        hinge = hinge + (F.relu(lp[u == ONED, PDF417] - math.log(0.07)) * wo[u == ONED]).sum()
        cls_loss = cls_loss + hinge_weight * hinge / npos
    return loc_loss, cls_loss


def background_distillation(logits, teacher_logits, labels, near):
    """KL(teacher || student) of the class distribution on anchors far from
    every code, per positive anchor: a later stage keeps an earlier model's
    quiet on textures and print while it learns to tell codes apart."""
    bg = (labels == 0) & (near == 0)
    log_pt = F.log_softmax(teacher_logits[bg], -1)
    kl = (log_pt.exp() * (log_pt - F.log_softmax(logits[bg], -1))).sum()
    return kl / (labels > 0).sum().clamp(min=1).float()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True)
    ap.add_argument("--ckpt", required=True)
    ap.add_argument("--iters", type=int, required=True)
    ap.add_argument("--batch", type=int, default=32)
    ap.add_argument("--lr", type=float, default=3e-3)
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--save-every", type=int, default=100)
    ap.add_argument("--seed", type=int, default=11)
    ap.add_argument("--letterbox", type=float, default=0.3, help="share of scenes shown between black bars")
    ap.add_argument("--near-weight", type=float, default=1.0,
                    help="weight of the penalty on other classes for anchors near a code")
    ap.add_argument("--hinge-weight", type=float, default=0.0,
                    help="weight of the penalty on other classes scoring past the detector's thresholds on a code")
    ap.add_argument("--fine-weight", type=float, default=1.0,
                    help="weight of the class terms of anchors on codes whose modules are a pixel or more")
    ap.add_argument("--hinge-fine-only", action="store_true",
                    help="the penalty on other classes only on codes whose modules are a pixel or more")
    ap.add_argument("--init", help="a checkpoint whose weights start the layers of the same shape")
    ap.add_argument("--teacher", help="a checkpoint whose class scores the anchors far from every code follow")
    ap.add_argument("--teacher-weight", type=float, default=1.0, help="weight of following the teacher")
    a = ap.parse_args()
    torch.set_num_threads(a.threads)
    torch.manual_seed(a.seed)

    anchors_np = make_anchors()
    anchors = torch.from_numpy(anchors_np)
    anchors_c = anchor_corners(anchors_np)
    # Channels-last convolutions train several times faster on the CPU.
    net = Detector().to(memory_format=torch.channels_last)
    opt = torch.optim.AdamW(net.parameters(), lr=a.lr, weight_decay=1e-4)
    step = 0
    rng = np.random.default_rng(a.seed)
    if os.path.exists(a.ckpt):
        state = torch.load(a.ckpt)
        net.load_state_dict(state["model"])
        opt.load_state_dict(state["opt"])
        step = state["step"]
        rng.bit_generator.state = state["rng"]
        print(f"resumed at {step}", flush=True)
    elif a.init:
        # Warm start from an earlier model: every layer whose shape did not
        # change takes its weights; new or reshaped layers keep their start.
        old = torch.load(a.init)["model"]
        own = net.state_dict()
        taken = {k: v for k, v in old.items() if k in own and own[k].shape == v.shape}
        net.load_state_dict(taken, strict=False)
        print(f"started from {a.init}: {len(taken)} of {len(own)} tensors", flush=True)

    teacher = None
    if a.teacher:
        teacher = Detector().to(memory_format=torch.channels_last)
        teacher.load_state_dict(torch.load(a.teacher)["model"])
        teacher.eval()

    data = Shards(a.data)
    while len(data) < a.batch:
        time.sleep(20)
        data.refresh()
    net.train()
    t0 = time.time()
    running = None
    while step < a.iters:
        if step % 50 == 0:
            data.refresh()
        lr = a.lr * 0.5 * (1 + np.cos(np.pi * min(step / a.iters, 1.0)))
        warm = min(1.0, (step + 1) / 300)
        for g in opt.param_groups:
            g["lr"] = lr * warm
        idx = rng.integers(0, len(data), a.batch)
        imgs, labels, deltas, nears, fines = [], [], [], [], []
        for i in idx:
            # Any of the eight turns and mirrorings of the square scene.
            tr, fh, fv = rng.random() < 0.5, rng.random() < 0.5, rng.random() < 0.5
            im = data.images[i].astype(np.float32)
            if tr:
                im = im.T
            if fh:
                im = im[:, ::-1]
            if fv:
                im = im[::-1, :]
            # Exposure jitter on top of the scene's own.
            im = np.clip(im * rng.uniform(0.8, 1.2) + rng.uniform(-20, 20), 0, 255)
            bars = None
            if rng.random() < a.letterbox:
                im, bars = letterbox(rng, im)
            imgs.append(np.ascontiguousarray(im))
            l, d, n, f = targets_for(data.objects[i], anchors_c, anchors, tr, fh, fv, bars)
            labels.append(l)
            deltas.append(d)
            nears.append(n)
            fines.append(f)
        x = ((torch.from_numpy(np.stack(imgs))[:, None] - 128.0) / 128.0).contiguous(
            memory_format=torch.channels_last)
        labels = torch.stack(labels)
        deltas = torch.stack(deltas)
        nears = torch.stack(nears)
        fines = torch.stack(fines)
        loc, logits = net(x)
        ll, cl = detection_loss(loc, logits, labels, deltas, nears, a.near_weight, a.hinge_weight,
                                fines, a.fine_weight, a.hinge_fine_only)
        loss = ll + cl
        kd = None
        if teacher is not None:
            with torch.no_grad():
                _, teacher_logits = teacher(x)
            kd = background_distillation(logits, teacher_logits, labels, nears)
            loss = loss + a.teacher_weight * kd
        opt.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(net.parameters(), 10.0)
        opt.step()
        step += 1
        running = loss.item() if running is None else 0.98 * running + 0.02 * loss.item()
        if step % 20 == 0:
            follow = f"teacher {kd.item():.3f} " if kd is not None else ""
            print(f"step {step} loss {running:.3f} (loc {ll.item():.3f} cls {cl.item():.3f}) {follow}"
                  f"lr {lr * warm:.5f} scenes {len(data)} {(time.time() - t0) / 20:.2f}s/it", flush=True)
            t0 = time.time()
        if step % a.save_every == 0 or step == a.iters:
            tmp = a.ckpt + ".tmp"
            torch.save({"model": net.state_dict(), "opt": opt.state_dict(), "step": step,
                        "rng": rng.bit_generator.state}, tmp)
            os.replace(tmp, a.ckpt)


if __name__ == "__main__":
    main()
