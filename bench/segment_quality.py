#!/usr/bin/python3
"""Spearman against the truth of two-stage models from simulated globules, for several builds or options.

Each seed draws a confined random walk of 3,000 beads (examples/make_sample_cooler.py), Poisson
contacts from it with 90 % zero pairs (the law of bench/quality_study.py), writes them as a cooler
at 50 kb balanced by cooler itself (bench/banded_quality.py), and models it with every variant on
the same seed in two stages (3,000 bins take two by the stage rule). Scores: Spearman of model
against true distances over the pairs at most 10 beads apart (local) and over all pairs (global);
medians over the seeds.

Usage: /usr/bin/python3 bench/segment_quality.py --variant after=build/chromlat
       [--variant "one-bead=build/chromlat -refine 1"] [--seeds 1 2 3] [--threads 8]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

import numpy as np
import scipy.stats as stats

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "examples"))
from banded_quality import LOCAL_SEPARATION, ZEROS, write_cooler  # noqa: E402
from make_sample_cooler import confined_walk  # noqa: E402
from quality_study import draw_contacts, pair_distances  # noqa: E402

BEADS = 3000


def variant(text):
    name, _, command = text.partition("=")
    if not command:
        raise argparse.ArgumentTypeError("--variant takes NAME=BINARY [OPTIONS]")
    return name, command.split()


def model(command, path, work, seed, threads):
    out = os.path.join(work, "model.txt")
    subprocess.run([command[0], "-contacts", path, "-o", out, "-seed", str(seed), "-threads", str(threads),
                    *command[1:]], check=True, stdout=subprocess.DEVNULL)
    return pair_distances(np.loadtxt(out)[:, 1:4])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--variant", type=variant, action="append", required=True)
    parser.add_argument("--seeds", type=int, nargs="+", default=[1, 2, 3])
    parser.add_argument("--threads", type=int, default=8)
    options = parser.parse_args()
    rows, cols = np.triu_indices(BEADS, 1)
    near = cols - rows <= LOCAL_SEPARATION
    scores = {}
    for seed in options.seeds:
        rng = np.random.default_rng(9000 + seed)
        truth = pair_distances(confined_walk(BEADS, rng))
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "map.cool")
            write_cooler(path, draw_contacts(truth, ZEROS, 0.0, rng))
            for name, command in options.variant:
                distances = model(command, path, work, seed, options.threads)
                local = stats.spearmanr(distances[rows[near], cols[near]], truth[rows[near], cols[near]])[0]
                overall = stats.spearmanr(distances[rows, cols], truth[rows, cols])[0]
                scores.setdefault(name, []).append((local, overall))
                print(f"seed {seed} {name}: local {local:.3f}, global {overall:.3f}", file=sys.stderr, flush=True)
    print("| variant | local Spearman | global Spearman |")
    print("|---|---|---|")
    for name, values in scores.items():
        print(f"| {name} | {statistics.median(v[0] for v in values):.3f} | "
              f"{statistics.median(v[1] for v in values):.3f} |")


if __name__ == "__main__":
    main()
