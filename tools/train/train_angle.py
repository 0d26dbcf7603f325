"""Trains the orientation model, resumably.

  train_angle.py --data DIR [DIR ...] --ckpt FILE --iters N [--threads T]
                 [--init FILE] [--teacher FILE]

With --teacher, crops of every class but PDF417 learn the teacher's output
on the same crop instead of their true angle (with --teacher-weight times
the weight), and the batch norms keep the statistics they start with: a run
that trains PDF417 further keeps the other classes' angles where the teacher
has them.
"""
import argparse
import glob
import os
import time

import numpy as np
import torch

from model import AngleNet
from symbols import PDF417


def load(folders):
    files = [f for folder in folders
             for f in sorted(f for f in glob.glob(os.path.join(folder, "angle-*.npz")) if ".tmp" not in f)]
    if not files:
        return None
    zs = [np.load(f) for f in files]
    return {k: np.concatenate([z[k] for z in zs]) for k in ("crops", "targets", "classes", "angles")}, files


def angle_error(out, angles):
    """Degrees between the angle the detector would store and the true turn,
    modulo the symmetry the factor implies."""
    a = np.degrees(np.arctan2(out[:, 1], out[:, 0])) * angles[:, 1]
    period = 360.0 * angles[:, 1]
    d = np.abs((a - angles[:, 0] + period / 2) % period - period / 2)
    return d


def turn_and_mirror(rng, crops, targets, classes, factors):
    """Each crop in one of its four quarter turns, mirrored or not, with the
    target that goes with it. A mirror negates the symbol's angle; a quarter
    turn adds 90 degrees, which a factor of 0.25 does not see and which
    turns the target half round for a factor of 0.5. Data Matrix takes only
    half turns: its factor depends on its box's proportions, which a quarter
    turn would swap."""
    crops, targets = crops.copy(), targets.copy()
    for i in range(len(crops)):
        turns = int(rng.integers(0, 4))
        if classes[i] == 3:
            turns &= 2
        if turns:
            crops[i] = np.rot90(crops[i], turns)
            if turns % 2 and factors[i] == 0.5:
                targets[i] = -targets[i]
        if rng.random() < 0.5:
            crops[i] = crops[i][:, ::-1].copy()
            targets[i, 1] = -targets[i, 1]
    return crops, targets


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True, nargs="+")
    ap.add_argument("--ckpt", required=True)
    ap.add_argument("--iters", type=int, required=True)
    ap.add_argument("--batch", type=int, default=64)
    ap.add_argument("--lr", type=float, default=3e-3)
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--save-every", type=int, default=100)
    ap.add_argument("--seed", type=int, default=12)
    ap.add_argument("--augment", action="store_true", help="quarter turns and mirrors of the crops")
    ap.add_argument("--init", help="a checkpoint whose weights start a new run")
    ap.add_argument("--teacher", help="a checkpoint whose outputs the classes other than PDF417 learn")
    ap.add_argument("--teacher-weight", type=float, default=10.0)
    a = ap.parse_args()
    torch.set_num_threads(a.threads)
    torch.manual_seed(a.seed)
    net = AngleNet()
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
        net.load_state_dict(torch.load(a.init)["model"])
        print(f"started from {a.init}", flush=True)
    teacher = None
    if a.teacher:
        teacher = AngleNet()
        teacher.load_state_dict(torch.load(a.teacher)["model"])
        teacher.eval()
    loaded = None
    while loaded is None:
        loaded = load(a.data)
        if loaded is None:
            time.sleep(20)
    data, files = loaded
    net.train()
    if teacher is not None:
        for m in net.modules():
            if isinstance(m, torch.nn.BatchNorm2d):
                m.eval()
    t0 = time.time()
    running = None
    while step < a.iters:
        if step % 200 == 0:
            fresh = load(a.data)
            if fresh and len(fresh[1]) != len(files):
                data, files = fresh
        lr = a.lr * 0.5 * (1 + np.cos(np.pi * min(step / a.iters, 1.0))) * min(1.0, (step + 1) / 200)
        for g in opt.param_groups:
            g["lr"] = lr
        idx = rng.integers(0, len(data["crops"]), a.batch)
        crops = data["crops"][idx].astype(np.float32)
        y = data["targets"][idx].astype(np.float32)
        if a.augment:
            crops, y = turn_and_mirror(rng, crops, y, data["classes"][idx], data["angles"][idx, 1])
        gain = rng.uniform(0.7, 1.3, (a.batch, 1, 1))
        crops = np.clip(crops * gain + rng.uniform(-25, 25, (a.batch, 1, 1)), 0, 255).astype(np.float32)
        x = torch.from_numpy(np.ascontiguousarray(crops))[:, None]
        y = torch.from_numpy(np.ascontiguousarray(y))
        truth = y.clone()
        weight = torch.ones(len(y))
        if teacher is not None:
            others = torch.from_numpy(data["classes"][idx] != PDF417)
            with torch.no_grad():
                y[others] = teacher(x[others])
            weight[others] = a.teacher_weight
        out = net(x)
        loss = (((out - y) ** 2).sum(1) * weight).mean()
        opt.zero_grad()
        loss.backward()
        opt.step()
        step += 1
        running = loss.item() if running is None else 0.98 * running + 0.02 * loss.item()
        if step % 50 == 0:
            o = out.detach().numpy()
            o = o / np.maximum(np.linalg.norm(o, axis=1, keepdims=True), 1e-9)
            err = np.degrees(np.arccos(np.clip((o * truth.numpy()).sum(1), -1, 1))) * data["angles"][idx, 1]
            print(f"step {step} loss {running:.4f} median err {np.median(err):.1f} deg "
                  f"crops {len(data['crops'])} {(time.time() - t0) / 50:.2f}s/it", flush=True)
            t0 = time.time()
        if step % a.save_every == 0 or step == a.iters:
            tmp = a.ckpt + ".tmp"
            torch.save({"model": net.state_dict(), "opt": opt.state_dict(), "step": step,
                        "rng": rng.bit_generator.state}, tmp)
            os.replace(tmp, a.ckpt)


if __name__ == "__main__":
    main()
