#!/usr/bin/env bash
# Makes the code-region detector's models from scratch: installs what
# training needs, generates the synthetic scenes, trains the detection and
# orientation models, evaluates them on held-out scenes, exports them to the
# runtime's model format and copies them into the resource bundle.
#
# Every stage resumes: data shards and checkpoints already made are kept, so
# an interrupted run continues where it stopped. Seeds are fixed.
#
#   bash scripts/train-models.sh            # everything
#   THREADS=2 bash scripts/train-models.sh  # on a small machine
#
# Settings (environment): WORK (default build-train), THREADS (default: all
# cores), DETECT_SHARDS, CLOSEUP_SHARDS, HARD_SHARDS, ANGLE_SHARDS,
# ANGLE_PDF417_SHARDS, DETECT_ITERS, ANGLE_ITERS, ANGLE_PDF417_ITERS,
# FROM_SCRATCH.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

packages=(python3 python3-torch python3-numpy python3-pil python3-scipy zint flatbuffers-compiler)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian's interpreter, which has Debian's torch.
py=/usr/bin/python3
work="${WORK:-build-train}"
threads="${THREADS:-$(nproc)}"
detect_shards="${DETECT_SHARDS:-490}"
closeup_shards="${CLOSEUP_SHARDS:-40}"
# Scenes of large dense symbols, PDF417 labels beside one-dimensional codes
# and sheets of small codes: always held out for the evaluation; the shipped
# detection model did not train on them (HARD_SHARDS=70 to try).
hard_shards="${HARD_SHARDS:-0}"
angle_shards="${ANGLE_SHARDS:-60}"
# Orientation crops of PDF417 alone, for the second orientation run.
angle_pdf417_shards="${ANGLE_PDF417_SHARDS:-30}"
# About 0.8 s per detection step at batch 32 on 8 idle cores: 12500 steps
# take under three hours. Torch slows down many times over when other work
# shares its cores: train on an otherwise idle machine.
detect_iters="${DETECT_ITERS:-12500}"
angle_iters="${ANGLE_ITERS:-12000}"
angle_pdf417_iters="${ANGLE_PDF417_ITERS:-10000}"
mkdir -p "$work"
train=tools/train

# Training picks up from the committed checkpoints (model, optimiser, step
# and data position) when this work folder has none of its own. They hold
# the shipped weights as finished runs of the default lengths: with the
# defaults nothing is trained again, larger DETECT_ITERS or ANGLE_ITERS
# train them further, and an empty work folder with FROM_SCRATCH=1 trains
# both models anew.
for ckpt in detect.ckpt angle.ckpt angle-pdf417.ckpt; do
  if [ "${FROM_SCRATCH:-0}" != 1 ] && [ ! -f "$work/$ckpt" ] && [ -f "$train/checkpoints/$ckpt" ]; then
    cp "$train/checkpoints/$ckpt" "$work/$ckpt"
  fi
done

echo "== data"
$py $train/gen_data.py --out "$work/data/val" --kind detect --seed 2 --shards 5 --workers "$threads"
$py $train/gen_data.py --out "$work/data/val-closeup" --kind closeup --seed 2 --shards 2 --workers "$threads"
$py $train/gen_data.py --out "$work/data/val-hard" --kind hard --seed 2 --shards 5 --workers "$threads"
$py $train/gen_data.py --out "$work/data/angle-val" --kind angle --seed 2 --shards 2 --per-shard 500 --workers "$threads"
$py $train/gen_data.py --out "$work/data/angle-val" --kind angle --class 4 --seed 2 --shards 1 --per-shard 500 --workers "$threads"
$py $train/gen_data.py --out "$work/data/train" --kind detect --seed 1 --shards "$detect_shards" --workers "$threads"
$py $train/gen_data.py --out "$work/data/train" --kind closeup --seed 1 --shards "$closeup_shards" --workers "$threads"
$py $train/gen_data.py --out "$work/data/train" --kind hard --seed 1 --shards "$hard_shards" --workers "$threads"
$py $train/gen_data.py --out "$work/data/angle-train" --kind angle --seed 1 --shards "$angle_shards" --per-shard 500 --workers "$threads"
$py $train/gen_data.py --out "$work/data/angle-train-pdf417" --kind angle --class 4 --seed 1 \
  --shards "$angle_pdf417_shards" --per-shard 500 --workers "$threads"

echo "== training"
$py $train/train_detect.py --data "$work/data/train" --ckpt "$work/detect.ckpt" --iters "$detect_iters" --threads "$threads"
$py $train/train_angle.py --data "$work/data/angle-train" --ckpt "$work/angle.ckpt" --iters "$angle_iters" --threads "$threads" --augment
# Then PDF417 further, on its own crops added, while every other class keeps
# the first run's angles: PDF417's errors were the largest by far.
$py $train/train_angle.py --data "$work/data/angle-train" "$work/data/angle-train-pdf417" --ckpt "$work/angle-pdf417.ckpt" \
  --init "$work/angle.ckpt" --teacher "$work/angle.ckpt" --teacher-weight 3 --lr 2e-3 --iters "$angle_pdf417_iters" \
  --threads "$threads" --augment

echo "== evaluation (held-out scenes)"
$py $train/evaluate.py --data "$work/data/val" --ckpt "$work/detect.ckpt" \
  --angle-data "$work/data/angle-val" --angle-ckpt "$work/angle-pdf417.ckpt" --threads "$threads" | tee "$work/evaluation.txt"
echo "-- close-ups"
$py $train/evaluate.py --data "$work/data/val-closeup" --ckpt "$work/detect.ckpt" --threads "$threads" |
  tee -a "$work/evaluation.txt"
echo "-- large dense symbols, labels, sheets"
$py $train/evaluate.py --data "$work/data/val-hard" --ckpt "$work/detect.ckpt" --threads "$threads" |
  tee -a "$work/evaluation.txt"

echo "== export"
# The golden data of the model-file test belong to exactly these files:
# export both together, then copy the models into the bundle.
$py $train/export.py --detect-ckpt "$work/detect.ckpt" --angle-ckpt "$work/angle-pdf417.ckpt" \
  --out "$work/export" --golden tests/models/golden --time 20
bundle=resources/QuorvelFrameWorkBundle.bundle
cp "$work/export/detect.qx" "$work/export/angle.qx" "$work/export/anchors.bin" "$bundle/"
echo "models copied into $bundle; run test_model_files to check them with the runtime"
