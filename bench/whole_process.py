#!/usr/bin/env python3
"""Times the zovscan tool as a user runs it: one process per picture.

    bench/whole_process.py [options] TOOL [TOOL...] [-- INPUT...]

TOOL is a zovscan binary, optionally labelled LABEL=PATH; give two to compare
builds side by side (their runs alternate, so both see the same machine).
INPUT is a picture or a folder of pictures (PNG, JPEG, WebP, GIF, BMP, TIFF);
without inputs each run is one process with the arguments alone (for
example --args=--version). Options:

  --args "decode"     the tool's arguments before each file (default: decode)
  --runs N            runs over all inputs (default 5)
  --jobs N            processes at a time, as `xargs -P N` (default 1)
  --warmup N          untimed runs first (default 1; fills the page cache)
  --no-code-picture F writes a photo-like picture without any code (550x308
                      PNG) to F and exits; F can then be given as INPUT

For each tool it prints the time per process (min and median over every
process of every run, wall and CPU), the total wall time of a run over all
inputs (min and median over runs), the texts read, and for folders with a
truth.tsv (FILE TAB FORMAT TAB TEXT) or FILE.txt payloads next to the
pictures, how many of the expected texts were read.
"""

import argparse
import json
import os
import statistics
import struct
import sys
import tempfile
import time
import zlib

PICTURE_EXTENSIONS = (".png", ".jpg", ".jpeg", ".webp", ".gif", ".bmp", ".tif", ".tiff")


def pictures(inputs):
    files = []
    for path in inputs:
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                if name.lower().endswith(PICTURE_EXTENSIONS):
                    files.append(os.path.join(path, name))
        else:
            files.append(path)
    return files


def expected_texts(files):
    """file -> set of texts the file holds, where the folder says so."""
    truth = {}
    folders = {os.path.dirname(f) for f in files}
    for folder in folders:
        tsv = os.path.join(folder, "truth.tsv")
        if os.path.exists(tsv):
            with open(tsv, encoding="utf-8") as f:
                for line in f:
                    parts = line.rstrip("\n").split("\t")
                    if len(parts) >= 3:
                        truth.setdefault(os.path.join(folder, parts[0]), set()).add(parts[2])
    for f in files:
        txt = os.path.splitext(f)[0] + ".txt"
        if f not in truth and os.path.exists(txt):
            with open(txt, encoding="utf-8", errors="replace") as t:
                truth[f] = {t.read().rstrip("\r\n")}
    return truth


def texts_of(output, raw):
    """The decoded texts in zovscan decode's JSON lines (or --raw lines)."""
    texts = []
    for line in output.splitlines():
        line = line.strip()
        if not line:
            continue
        try:
            obj = json.loads(line)
        except ValueError:
            if raw:
                texts.append(line)
            continue
        result = obj.get("result") if isinstance(obj, dict) else None
        for r in result if isinstance(result, list) else [result]:
            if isinstance(r, dict) and r.get("text"):
                texts.append(r["text"])
    return texts


def same_text(found, wanted):
    # Payload files keep their lines with LF where the code may have CR LF;
    # a UPC-A read as EAN-13 carries a leading zero.
    found = found.replace("\r\n", "\n").rstrip()
    wanted = wanted.replace("\r\n", "\n").rstrip()
    return found == wanted or found == "0" + wanted or "0" + found == wanted


def run_batch(tool, args, files, jobs):
    """Runs one process per file (or one without files), `jobs` at a time.
    Returns (wall seconds of the batch, per-process records)."""
    queue = [[f] for f in files] if files else [[]]
    running = {}
    records = []
    start = time.perf_counter()
    while queue or running:
        while queue and len(running) < jobs:
            extra = queue.pop(0)
            out = tempfile.TemporaryFile()
            pid = os.posix_spawn(tool, [tool] + args + extra, os.environ,
                                 file_actions=[(os.POSIX_SPAWN_DUP2, out.fileno(), 1),
                                               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
            running[pid] = (time.perf_counter(), extra, out)
        pid, status, usage = os.wait4(-1, 0)
        t1 = time.perf_counter()
        t0, extra, out = running.pop(pid)
        out.seek(0)
        printed = out.read().decode("utf-8", "replace")
        out.close()
        records.append({
            "file": extra[0] if extra else None,
            "wall": t1 - t0,
            "cpu": usage.ru_utime + usage.ru_stime,
            "rss_kb": usage.ru_maxrss,
            "status": os.waitstatus_to_exitcode(status),
            "texts": texts_of(printed, "--raw" in args),
        })
    return time.perf_counter() - start, records


def ms(seconds):
    return "%.1f ms" % (seconds * 1000)


def write_no_code_picture(path, width=550, height=308):
    """A photo-like grey scene without any code: uneven light, noise, soft
    blotches and a few straight edges."""
    seed = 12345
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
            v = 140 + (x * 60) // width - (y * 40) // height + ((seed >> 24) % 13) - 6
            if ((x // 90) + (y // 70)) % 4 == 0:
                v -= 30
            if 200 <= x < 420 and 120 <= y < 125:
                v = 60
            row.append(max(0, min(255, v)))
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    argv = sys.argv[1:]
    inputs = []
    if "--" in argv:
        cut = argv.index("--")
        argv, inputs = argv[:cut], argv[cut + 1:]
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("tools", nargs="*")
    p.add_argument("--args", default="decode")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--jobs", type=int, default=1)
    p.add_argument("--warmup", type=int, default=1)
    p.add_argument("--no-code-picture")
    o = p.parse_args(argv)
    if o.no_code_picture:
        write_no_code_picture(o.no_code_picture)
        return 0
    if not o.tools:
        p.error("give at least one TOOL")
    tools = []
    for t in o.tools:
        label, _, path = t.rpartition("=")
        tools.append((label or t, os.path.abspath(path)))
    args = o.args.split()
    files = pictures(inputs)
    if inputs and not files:
        p.error("no pictures in the inputs")
    truth = expected_texts(files)

    print("args: %s | inputs: %d file(s) | runs: %d | processes at a time: %d"
          % (" ".join(args), len(files), o.runs, o.jobs))
    results = {label: {"totals": [], "records": []} for label, _ in tools}
    for run in range(o.warmup + o.runs):
        for label, path in tools:  # alternate, so both builds see the same machine
            total, records = run_batch(path, args, files, o.jobs)
            if run >= o.warmup:
                results[label]["totals"].append(total)
                results[label]["records"].append(records)

    for label, path in tools:
        r = results[label]
        every = [rec for records in r["records"] for rec in records]
        walls = [rec["wall"] for rec in every]
        cpus = [rec["cpu"] for rec in every]
        last = r["records"][-1]
        texts = sum(len(rec["texts"]) for rec in last)
        failed = sum(1 for rec in last if rec["status"] not in (0, 4))
        print("\n%s (%s)" % (label, path))
        print("  per process: wall min %s, median %s; CPU min %s, median %s; peak RSS median %d MB"
              % (ms(min(walls)), ms(statistics.median(walls)), ms(min(cpus)), ms(statistics.median(cpus)),
                 statistics.median(rec["rss_kb"] for rec in every) // 1024))
        print("  run total:   wall min %s, median %s (%s a picture); CPU summed median %s"
              % (ms(min(r["totals"])), ms(statistics.median(r["totals"])),
                 ms(statistics.median(r["totals"]) / max(1, len(last))),
                 ms(statistics.median(sum(rec["cpu"] for rec in records) for records in r["records"]))))
        line = "  texts read:  %d in %d process(es)" % (texts, len(last))
        if failed:
            line += ", %d failed (exit status not 0 or 4)" % failed
        if truth:
            wanted = sum(len(v) for v in truth.values())
            hit = 0
            for rec in last:
                for want in truth.get(rec["file"], ()):
                    if any(same_text(t, want) for t in rec["texts"]):
                        hit += 1
            line += "; expected texts read: %d/%d" % (hit, wanted)
        print(line)
    if len(tools) > 1:
        base = statistics.median(results[tools[0][0]]["totals"])
        for label, _ in tools[1:]:
            print("\n%s / %s, median run total: %.2f"
                  % (label, tools[0][0], statistics.median(results[label]["totals"]) / base))
    return 0


if __name__ == "__main__":
    sys.exit(main())
