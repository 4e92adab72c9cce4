#!/usr/bin/python3
"""Banded against dense fine targets in two stages from a cooler, on simulated maps with known truth.

Each seed draws a confined random walk of 2,000 beads (examples/make_sample_cooler.py), Poisson
contacts from it with 90 % zero pairs (the law of bench/quality_study.py), writes them as a cooler
at 50 kb balanced by cooler itself, and models it twice with the same seed: as it runs by default
(the fine targets a band), and with -targets, which writes the whole fine matrix and so keeps the
dense path. Scores: Spearman of model against true distances over the pairs at most 10 beads apart
(local) and over all pairs (global). Medians and each seed's difference, banded - dense.

Usage: /usr/bin/python3 bench/banded_quality.py [--binary build/chromlat] [--seeds 1 2 3]
"""
import argparse
import os
import subprocess
import sys
import tempfile

import cooler
import numpy as np
import pandas as pd
import scipy.stats as stats

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "examples"))
from make_sample_cooler import confined_walk  # noqa: E402
from quality_study import draw_contacts, pair_distances  # noqa: E402

BEADS = 2000
ZEROS = 0.90
BIN_SIZE = 50_000
LOCAL_SEPARATION = 10


def write_cooler(path, counts):
    starts = np.arange(len(counts)) * BIN_SIZE
    bins = pd.DataFrame({"chrom": "chr1", "start": starts, "end": starts + BIN_SIZE})
    rows, cols = np.nonzero(np.triu(counts))
    pixels = pd.DataFrame({"bin1_id": rows, "bin2_id": cols, "count": counts[rows, cols].astype(int)})
    cooler.create_cooler(path, bins, pixels, ordered=True)
    cooler.balance_cooler(cooler.Cooler(path), store=True)


def model(binary, path, work, name, seed, extra):
    out = os.path.join(work, name + ".txt")
    subprocess.run([binary, "-contacts", path, "-o", out, "-seed", str(seed), *extra], check=True,
                   stdout=subprocess.DEVNULL)
    points = np.loadtxt(out)[:, 1:4]
    return pair_distances(points)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=os.path.join(HERE, "..", "build", "chromlat"))
    parser.add_argument("--seeds", type=int, nargs="+", default=[1, 2, 3])
    options = parser.parse_args()
    rows, cols = np.triu_indices(BEADS, 1)
    near = cols - rows <= LOCAL_SEPARATION
    print("seed  banded local  dense local  banded global  dense global")
    differences = []
    for seed in options.seeds:
        rng = np.random.default_rng(7000 + seed)
        truth = pair_distances(confined_walk(BEADS, rng))
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "map.cool")
            write_cooler(path, draw_contacts(truth, ZEROS, 0.0, rng))
            banded = model(options.binary, path, work, "banded", seed, [])
            dense = model(options.binary, path, work, "dense", seed, ["-targets", os.path.join(work, "t.txt")])
        score = {}
        for name, distances in (("banded", banded), ("dense", dense)):
            score[name, "local"] = stats.spearmanr(distances[rows[near], cols[near]], truth[rows[near], cols[near]])[0]
            score[name, "global"] = stats.spearmanr(distances[rows, cols], truth[rows, cols])[0]
        print(f"{seed:4d}  {score['banded', 'local']:12.3f}  {score['dense', 'local']:11.3f}  "
              f"{score['banded', 'global']:13.3f}  {score['dense', 'global']:12.3f}")
        differences.append((score["banded", "local"] - score["dense", "local"],
                            score["banded", "global"] - score["dense", "global"]))
    local, overall = np.median(np.array(differences), axis=0)
    print(f"median banded - dense: local {local:+.3f}, global {overall:+.3f}")


if __name__ == "__main__":
    main()
