#!/usr/bin/python3
"""Writes a chromosome-sized cooler drawn from a known globule, and scores a model of it against the truth.

make:  /usr/bin/python3 bench/make_globule_cooler.py make OUT.cool BINS BIN_SIZE [--seed 1] [--beta 30]
       a confined random walk of BINS unit steps (examples/make_sample_cooler.py), its coordinates
       kept in OUT.cool.truth.npy; Poisson contacts of mean beta d^-3 (the depth of the map) times a log-normal bias per
       bin, the pairs closer than CUTOFF drawn one by one, the farther ones (a mean below 0.02 each,
       but most of the pairs) by thinning uniform draws of pairs, without the bias; written as a
       cooler balanced by cooler itself. 50,000 bins: about 4 minutes, under 2 GB.
score: /usr/bin/python3 bench/make_globule_cooler.py score OUT.cool MODEL.txt
       Spearman of model against true distances over sampled pairs at most 10 bins apart (local)
       and over sampled pairs of the whole chromosome (global); MODEL.txt is a -o file.
"""
import argparse
import os
import sys

import cooler
import numpy as np
import pandas as pd
import scipy.stats as stats
from scipy.spatial import cKDTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "examples"))
from make_sample_cooler import confined_walk  # noqa: E402

CUTOFF = 12.0
BIAS_SIGMA = 0.3
CHUNK = 2000
SAMPLED_PAIRS = 2_000_000
LOCAL_SEPARATION = 10


def far_contacts(points, beta, rng):
    """The contacts of pairs at least CUTOFF apart, as (first, second) bins, first < second."""
    beads = len(points)
    envelope = beta * CUTOFF ** -3.0
    draws = rng.poisson(envelope * beads * (beads - 1) / 2)
    kept = []
    while draws > 0:
        size = min(draws, 4_000_000)
        draws -= size
        first, second = rng.integers(0, beads, size), rng.integers(0, beads, size)
        first, second = np.minimum(first, second), np.maximum(first, second)
        distances = np.linalg.norm(points[first] - points[second], axis=1)
        keep = (first != second) & (distances >= CUTOFF)
        keep &= rng.random(size) < (CUTOFF / np.maximum(distances, CUTOFF)) ** 3.0
        kept.append(np.stack([first[keep], second[keep]], axis=1))
    return np.concatenate(kept)


def pixel_chunks(points, beta, rng):
    tree = cKDTree(points)
    bias = np.exp(BIAS_SIGMA * rng.normal(size=len(points)))
    far, far_counts = np.unique(far_contacts(points, beta, rng), axis=0, return_counts=True)
    for first in range(0, len(points), CHUNK):
        rows, cols = [], []
        for offset, partners in enumerate(tree.query_ball_point(points[first:first + CHUNK], CUTOFF)):
            partners = np.asarray(partners)
            partners = np.sort(partners[partners > first + offset])
            rows.append(np.full(len(partners), first + offset))
            cols.append(partners)
        rows, cols = np.concatenate(rows), np.concatenate(cols)
        distances = np.linalg.norm(points[rows] - points[cols], axis=1)
        counts = rng.poisson(beta * bias[rows] * bias[cols] * np.maximum(distances, 0.5) ** -3.0)
        keep = counts > 0
        in_chunk = (far[:, 0] >= first) & (far[:, 0] < first + CHUNK)
        pixels = pd.DataFrame({"bin1_id": np.concatenate([rows[keep], far[in_chunk, 0]]),
                               "bin2_id": np.concatenate([cols[keep], far[in_chunk, 1]]),
                               "count": np.concatenate([counts[keep], far_counts[in_chunk]]).astype(np.int32)})
        yield pixels.sort_values(["bin1_id", "bin2_id"], ignore_index=True)


def make(options):
    rng = np.random.default_rng(options.seed)
    points = confined_walk(options.bins, rng)
    np.save(options.cooler + ".truth.npy", points)
    starts = np.arange(options.bins) * options.bin_size
    bins = pd.DataFrame({"chrom": "chr1", "start": starts, "end": starts + options.bin_size})
    cooler.create_cooler(options.cooler, bins, pixel_chunks(points, options.beta, rng), ordered=True, dtypes={"count": "int32"})
    cooler.balance_cooler(cooler.Cooler(options.cooler), store=True, chunksize=4_000_000)
    print(options.cooler, cooler.Cooler(options.cooler).info["nnz"], "pixels")


def sampled_pairs(beads, rng):
    first = rng.integers(0, beads, SAMPLED_PAIRS)
    second = rng.integers(0, beads, SAMPLED_PAIRS)
    near_first = rng.integers(0, beads - LOCAL_SEPARATION, SAMPLED_PAIRS)
    near_second = near_first + rng.integers(1, LOCAL_SEPARATION + 1, SAMPLED_PAIRS)
    keep = first != second
    return (first[keep], second[keep]), (near_first, near_second)


def truth_scores(cooler_path, model_path):
    """Spearman of model against true distances: (over sampled pairs of the whole chromosome, over
    sampled pairs at most LOCAL_SEPARATION bins apart)."""
    truth = np.load(cooler_path + ".truth.npy")
    model = np.loadtxt(model_path)[:, -3:]
    if len(model) != len(truth):
        raise SystemExit(f"{model_path}: {len(model)} beads, the truth has {len(truth)}")
    scores = []
    for first, second in sampled_pairs(len(truth), np.random.default_rng(11)):
        true = np.linalg.norm(truth[first] - truth[second], axis=1)
        fitted = np.linalg.norm(model[first] - model[second], axis=1)
        scores.append(stats.spearmanr(true, fitted)[0])
    return scores[0], scores[1]


def score(options):
    overall, local = truth_scores(options.cooler, options.model)
    print(f"global {overall:.3f} local {local:.3f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    maker = commands.add_parser("make")
    maker.add_argument("cooler")
    maker.add_argument("bins", type=int)
    maker.add_argument("bin_size", type=int)
    maker.add_argument("--seed", type=int, default=1)
    maker.add_argument("--beta", type=float, default=30.0)
    scorer = commands.add_parser("score")
    scorer.add_argument("cooler")
    scorer.add_argument("model")
    options = parser.parse_args()
    make(options) if options.command == "make" else score(options)


if __name__ == "__main__":
    main()
