#!/usr/bin/python3
"""Where the beads of bins without data lie, and what the fit scores count.

For each case (a chromosome of a real cooler, defaults of `chromlat -contacts`) and seed, each
binary given with --variant models it with -table and -report, and the table gives medians over the
seeds (for the largest values, the largest over the seeds) of:

- gap: the distance of each masked bead between two beads with data from the segment joining
  those flanks, in units of the median bond of the beads with data (median and largest);
- midpoint: the distance of each masked bead between two flanks from the midpoint of the flanks,
  over half the flanks' distance plus one median bond (median and largest): at most 1 puts the bead
  within a bond of the sphere whose diameter is the segment of its flanks;
- ends: for a masked run at an end of the chain, the distance of its beads from the line that
  continues the chain's last bond with data, in the same unit (median);
- centroid: the median distance from the chain's centroid of masked beads against beads with data;
- report: the report's Spearman of the final chain, and beside it (single stage) the Spearman of
  model distance against the targets the run used (-targets) over the pairs of two bins with data;
- measured, filled: the report's Spearman over its measured and over its filled pairs;
- contact: Spearman of model distance against the balanced contact over the measured pairs (two
  bins with data and a contact), balanced by the file's weights, or for a file without them by
  those `cooler balance` would store (cooler.balance_cooler, defaults).

The maps are read from $CHROMLAT_MAPS (default /work/shared/data).

Usage: /usr/bin/python3 bench/masked_beads.py --variant now=build/chromlat [--variant before=OLD]
       [--seeds 1 2 3]
"""
import argparse
import json
import os
import shlex
import subprocess
import tempfile

import cooler
import numpy as np
from scipy.stats import spearmanr

DATA = os.environ.get("CHROMLAT_MAPS", "/work/shared/data")
CASES = [
    ("GM12878 chr1 2 Mb", "hg19.GM12878-MboI.matrix.2000kb.cool", "chr1"),
    ("GM12878 chr22 2 Mb", "hg19.GM12878-MboI.matrix.2000kb.cool", "chr22"),
    ("yeast chrIV 10 kb", "yeast.10kb.cool", "chrIV"),
]


def balanced(path, chrom):
    clr = cooler.Cooler(path)
    if "weight" in clr.bins().columns:
        return clr.matrix(balance=True).fetch(chrom)
    weights, _ = cooler.balance_cooler(clr, store=False)
    raw = clr.matrix(balance=False).fetch(chrom)
    lo, hi = clr.extent(chrom)
    w = weights[lo:hi]
    return raw * np.outer(w, w)


def segment_distance(p, a, b):
    ab = b - a
    length = ab @ ab
    t = 0.0 if length == 0 else min(1.0, max(0.0, (p - a) @ ab / length))
    return np.linalg.norm(p - (a + t * ab))


def line_distance(p, a, direction):
    d = p - a
    return np.linalg.norm(d - (d @ direction) * direction)


def placement(xyz, masked):
    n = len(xyz)
    bonds = [np.linalg.norm(xyz[i + 1] - xyz[i]) for i in range(n - 1) if not masked[i] and not masked[i + 1]]
    bond = float(np.median(bonds)) if bonds else 1.0
    data = [i for i in range(n) if not masked[i]]
    gaps, middles, ends = [], [], []
    for i in range(n):
        if not masked[i]:
            continue
        before = [k for k in data if k < i]
        after = [k for k in data if k > i]
        if before and after:
            a, b = xyz[before[-1]], xyz[after[0]]
            gaps.append(segment_distance(xyz[i], a, b) / bond)
            middles.append(np.linalg.norm(xyz[i] - (a + b) / 2) / (np.linalg.norm(b - a) / 2 + bond))
        elif len(data) >= 2:
            flank, inner = (after[0], after[1]) if not before else (before[-1], before[-2])
            direction = xyz[flank] - xyz[inner]
            direction = direction / max(np.linalg.norm(direction), 1e-12)
            ends.append(line_distance(xyz[i], xyz[flank], direction) / bond)
    centre = xyz.mean(axis=0)
    radius = np.linalg.norm(xyz - centre, axis=1)
    return {
        "gap_median": float(np.median(gaps)) if gaps else float("nan"),
        "gap_max": float(np.max(gaps)) if gaps else float("nan"),
        "mid_median": float(np.median(middles)) if middles else float("nan"),
        "mid_max": float(np.max(middles)) if middles else float("nan"),
        "ends_median": float(np.median(ends)) if ends else float("nan"),
        "centroid_masked": float(np.median(radius[masked])) if masked.any() else float("nan"),
        "centroid_data": float(np.median(radius[~masked])),
    }


def run_case(command, path, chrom, seed, work, contacts):
    table, report, targets = (os.path.join(work, name) for name in ("t.tsv", "r.json", "used.txt"))
    args = shlex.split(command) + ["-contacts", path, "-chrom", chrom, "-o", os.path.join(work, "o.txt"),
                                   "-seed", str(seed), "-table", table, "-report", report]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    rows = [line.split("\t") for line in open(table).read().splitlines()[1:]]
    xyz = np.array([[float(r[3]), float(r[4]), float(r[5])] for r in rows])
    masked = np.array([r[6] == "yes" for r in rows])
    result = placement(xyz, masked)
    record = json.load(open(report))
    fits = record["fit_scores"]
    final = fits[list(fits)[-1]]
    result["report"] = final["spearman"]
    for group in ("measured", "filled"):
        score = final.get(group, {}).get("spearman")
        result[group] = float("nan") if score is None else score
    distance = np.linalg.norm(xyz[:, None, :] - xyz[None, :, :], axis=2)
    upper = np.triu(np.ones_like(distance, dtype=bool), 1) & ~masked[:, None] & ~masked[None, :]
    if len(fits) == 1:  # one stage: -targets changes nothing else (in two stages it keeps a dense matrix)
        subprocess.run(args + ["-targets", targets], check=True, stdout=subprocess.DEVNULL)
        used = np.loadtxt(targets)
        restrained = upper & (used > 0)
        result["data_pairs"] = spearmanr(distance[restrained], used[restrained])[0]
    measured = upper & np.isfinite(contacts) & (contacts > 0)
    result["contact"] = spearmanr(distance[measured], contacts[measured])[0]
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--variant", action="append", required=True, help="name=command")
    parser.add_argument("--seeds", type=int, nargs="+", default=[1, 2, 3])
    args = parser.parse_args()
    variants = [v.split("=", 1) for v in args.variant]
    keys = ["gap_median", "gap_max", "mid_median", "mid_max", "ends_median", "centroid_masked", "centroid_data",
            "report", "data_pairs", "measured", "filled", "contact"]
    print("| case | variant | " + " | ".join(keys) + " |")
    print("|---" * (len(keys) + 2) + "|")
    with tempfile.TemporaryDirectory() as work:
        for label, name, chrom in CASES:
            path = os.path.join(DATA, name)
            contacts = balanced(path, chrom)
            for variant, command in variants:
                results = [run_case(command, path, chrom, seed, work, contacts) for seed in args.seeds]
                medians = [(np.nanmax if k.endswith("_max") else np.nanmedian)([r.get(k, float("nan")) for r in results])
                           for k in keys]
                print(f"| {label} | {variant} | " + " | ".join(f"{m:.3f}" for m in medians) + " |")


if __name__ == "__main__":
    main()
