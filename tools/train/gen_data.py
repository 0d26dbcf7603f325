"""Generates training or held-out data in shards, resumably.

  gen_data.py --out DIR --kind detect|closeup|angle --seed S --shards N [--per-shard K] [--workers W]

"closeup" shards hold scenes of one symbol filling most of the frame; they
sit beside the detect shards (detect-closeup-*.npz) and train with them.
A shard that already exists is skipped, so an interrupted run continues
where it stopped. Shard i is generated from seed (S, i) alone, its symbols
included, so the data do not depend on the number of workers or on
interruptions, and every shard brings symbols of its own.
"""
import argparse
import multiprocessing as mp
import os

import numpy as np

from model import INPUT, angle_factor, angle_target
from scenes import angle_crop, bilinear_resize, make_closeup, make_scene
from symbols import build_pool

_pool = None
_pool_key = None


def _pool_for(*key):
    """The symbols of one shard. A pool shared by every shard would show the
    detector the same few large symbols over and over."""
    global _pool, _pool_key
    if _pool_key != key:
        _pool = build_pool(120, list(key))
        _pool_key = key
    return _pool


def detect_shard(args, closeup=False):
    out, seed, index, count = args
    path = os.path.join(out, f"detect-{'closeup-' if closeup else ''}{index:05d}.npz")
    if os.path.exists(path):
        return path
    rng = np.random.default_rng([seed, index, 3] if closeup else [seed, index])
    images = np.zeros((count, INPUT, INPUT), np.uint8)
    boxes, labels, angles, owner, module_px = [], [], [], [], []
    for k in range(count):
        pool = _pool_for(seed, index, 13 if closeup else 11)
        img, objects = (make_closeup if closeup else make_scene)(rng, pool)
        h, w = img.shape
        images[k] = np.clip(np.rint(bilinear_resize(img, INPUT, INPUT)), 0, 255).astype(np.uint8)
        for cls, (x0, y0, x1, y1), angle, module in objects:
            boxes.append([y0 / h, x0 / w, y1 / h, x1 / w])
            labels.append(cls)
            angles.append(angle)
            owner.append(k)
            # In the model's input, along the frame's longer (more shrunk) side.
            module_px.append(module * INPUT / max(h, w))
    tmp = path + ".tmp.npz"
    np.savez_compressed(tmp, images=images, boxes=np.array(boxes, np.float32).reshape(-1, 4),
                        labels=np.array(labels, np.int64), angles=np.array(angles, np.float32),
                        owner=np.array(owner, np.int64), module_px=np.array(module_px, np.float32))
    os.replace(tmp, path)
    return path


def closeup_shard(args):
    return detect_shard(args, closeup=True)


def angle_shard(args):
    out, seed, index, count = args
    path = os.path.join(out, f"angle-{index:05d}.npz")
    if os.path.exists(path):
        return path
    rng = np.random.default_rng([seed, index, 7])
    crops, targets, classes, angles = [], [], [], []
    pool = _pool_for(seed, index, 17)
    while len(crops) < count:
        r = angle_crop(rng, pool)
        if r is None:
            continue
        crop, angle, cls, (bw, bh) = r
        crops.append(np.clip(np.rint(crop), 0, 255).astype(np.uint8))
        targets.append(angle_target(cls, angle, bw, bh))
        classes.append(cls)
        angles.append([angle, angle_factor(cls, bw, bh)])
    tmp = path + ".tmp.npz"
    np.savez_compressed(tmp, crops=np.stack(crops), targets=np.array(targets, np.float32),
                        classes=np.array(classes, np.int64), angles=np.array(angles, np.float32))
    os.replace(tmp, path)
    return path


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--kind", choices=["detect", "closeup", "angle"], required=True)
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--shards", type=int, required=True)
    ap.add_argument("--per-shard", type=int, default=200)
    ap.add_argument("--workers", type=int, default=max(1, os.cpu_count() // 2))
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    jobs = [(a.out, a.seed, i, a.per_shard) for i in range(a.shards)]
    fn = {"detect": detect_shard, "closeup": closeup_shard, "angle": angle_shard}[a.kind]
    with mp.Pool(a.workers) as pool:
        for n, path in enumerate(pool.imap(fn, jobs), 1):
            if n % 10 == 0 or n == len(jobs):
                print(f"{a.kind}: {n}/{len(jobs)} shards", flush=True)


if __name__ == "__main__":
    main()
