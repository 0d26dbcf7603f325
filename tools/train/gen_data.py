"""Generates training or held-out data in shards, resumably.

  gen_data.py --out DIR --kind detect|closeup|hard|angle --seed S --shards N [--per-shard K]
              [--class C] [--workers W]

"closeup" shards hold scenes of one symbol filling most of the frame, "hard"
shards scenes of large dense symbols, PDF417 labels beside one-dimensional
codes and sheets of small codes; they sit beside the detect shards
(detect-closeup-*.npz, detect-hard-*.npz) and train with them.
A shard that already exists is skipped, so an interrupted run continues
where it stopped. Shard i is generated from seed (S, i) alone, its symbols
included, so the data do not depend on the number of workers or on
interruptions, and every shard brings symbols of its own.
"""
import argparse
import functools
import multiprocessing as mp
import os

import numpy as np

from model import INPUT, angle_factor, angle_target
from scenes import angle_crop, bilinear_resize, make_closeup, make_hard_scene, make_scene
from symbols import CLASS_NAMES, build_large_pool, build_pool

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


def detect_shard(args, kind="detect"):
    out, seed, index, count = args
    prefix = {"detect": "", "closeup": "closeup-", "hard": "hard-"}[kind]
    path = os.path.join(out, f"detect-{prefix}{index:05d}.npz")
    if os.path.exists(path):
        return path
    rng = np.random.default_rng({"detect": [seed, index], "closeup": [seed, index, 3],
                                 "hard": [seed, index, 5]}[kind])
    images = np.zeros((count, INPUT, INPUT), np.uint8)
    boxes, labels, angles, owner, module_px = [], [], [], [], []
    large = build_large_pool(12, [seed, index, 19]) if kind == "hard" else None
    for k in range(count):
        pool = _pool_for(seed, index, {"detect": 11, "closeup": 13, "hard": 23}[kind])
        if kind == "hard":
            img, objects = make_hard_scene(rng, pool, large)
        else:
            img, objects = (make_closeup if kind == "closeup" else make_scene)(rng, pool)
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
    return detect_shard(args, "closeup")


def hard_shard(args):
    return detect_shard(args, "hard")


def angle_shard(args, only=None):
    out, seed, index, count = args
    path = os.path.join(out, f"angle-{CLASS_NAMES[only] + '-' if only else ''}{index:05d}.npz")
    if os.path.exists(path):
        return path
    rng = np.random.default_rng([seed, index, 7] if only is None else [seed, index, 7, only])
    crops, targets, classes, angles = [], [], [], []
    pool = _pool_for(seed, index, 17)
    while len(crops) < count:
        r = angle_crop(rng, pool, only)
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


# Mixes beside the default one, as the generator settings they change.
# Plain scenes: more rectangular Data Matrix symbols, which the detector took
# for PDF417 labels; and with them more PDF417 symbols, half of those large,
# as few PDF417 symbols of the plain sizes have modules of a pixel or more in
# the detector's input. Close-ups: backgrounds of the textures drawn large
# that the detector took for one-dimensional codes or Data Matrix (stretched
# noise, rows of letters and of dark marks, stripes), a quarter with no symbol.
MIXES = {
    "rect-dm": ("detect", {"symbols.RECT_DATAMATRIX_SHARE": 0.65,
                           "scenes.CLASS_SHARES": [0.18, 0.18, 0.3, 0.16, 0.18]}),
    "rect-dm-pdf417": ("detect", {"symbols.RECT_DATAMATRIX_SHARE": 0.65,
                                  "scenes.CLASS_SHARES": [0.17, 0.17, 0.28, 0.22, 0.16],
                                  "scenes.LARGE_PDF417_SHARE": 0.5}),
    "decoys": ("closeup", {"scenes.BACKGROUND_SHARES": {"noise": 0.05, "text": 0.4, "stripes": 0.15,
                                                        "grid": 0.05, "texture": 0.3, "flat": 0.05},
                           "scenes.EMPTY_CLOSEUP_SHARE": 0.25}),
}


def _set_mix(name):
    if name == "plain":
        return
    import scenes
    import symbols
    for key, value in MIXES[name][1].items():
        module, attr = key.split(".")
        setattr({"scenes": scenes, "symbols": symbols}[module], attr, value)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--kind", choices=["detect", "closeup", "hard", "angle"], required=True)
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--shards", type=int, required=True)
    ap.add_argument("--per-shard", type=int, default=200)
    ap.add_argument("--class", dest="only", type=int, help="angle crops of this detector class only")
    ap.add_argument("--workers", type=int, default=max(1, os.cpu_count() // 2))
    ap.add_argument("--mix", choices=["plain", *sorted(MIXES)], default="plain",
                    help="mix of --kind detect or closeup scenes")
    a = ap.parse_args()
    if a.mix != "plain" and a.kind != MIXES[a.mix][0]:
        ap.error(f"--mix {a.mix} goes with --kind {MIXES[a.mix][0]}")
    os.makedirs(a.out, exist_ok=True)
    jobs = [(a.out, a.seed, i, a.per_shard) for i in range(a.shards)]
    fn = {"detect": detect_shard, "closeup": closeup_shard, "hard": hard_shard, "angle": angle_shard}[a.kind]
    if a.only:
        if a.kind != "angle" or a.only not in CLASS_NAMES:
            ap.error("--class takes a detector class (1-5) and goes with --kind angle")
        fn = functools.partial(angle_shard, only=a.only)
    with mp.Pool(a.workers, initializer=_set_mix, initargs=(a.mix,)) as pool:
        for n, path in enumerate(pool.imap(fn, jobs), 1):
            if n % 10 == 0 or n == len(jobs):
                print(f"{a.kind}: {n}/{len(jobs)} shards", flush=True)


if __name__ == "__main__":
    main()
