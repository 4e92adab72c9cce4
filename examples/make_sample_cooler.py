#!/usr/bin/python3
"""Writes the bundled Hi-C sample files with the cooler library.

sample.cool: 50 kb contacts of three simulated chromosomes (chr1, chr2, chrX), balanced.
sample.mcool: the same contacts at 50, 100, 250 and 500 kb (/resolutions/N), each balanced.
sample_truth.tsv: the simulated coordinates behind them, one line per 50 kb bin.

Each chromosome is a random walk of unit steps confined in a sphere; the contacts between
two bins are drawn as Poisson(BETA * d^-3) of their distance d, trans pairs at a low flat
rate. Stretches without any contact (as around a centromere) leave bins that cooler's
balancing masks: their weight is NaN.

Needs Debian's python3-cooler; run it with /usr/bin/python3 examples/make_sample_cooler.py
"""
import os

import cooler
import numpy as np
import pandas as pd

HERE = os.path.dirname(os.path.abspath(__file__))
BIN_SIZE = 50_000
RESOLUTIONS = [50_000, 100_000, 250_000, 500_000]
BETA = 8.0
TRANS_RATE = 0.002
SEED = 20261221
# name, length in bp, half-open 50 kb bin ranges with no contacts at all
CHROMOSOMES = [
    ("chr1", 11_980_000, [(100, 120)]),
    ("chr2", 9_730_000, [(60, 70), (150, 153)]),
    ("chrX", 6_000_000, []),
]


def confined_walk(beads, rng):
    radius = 1.2 * beads ** (1.0 / 3.0)
    points = [np.zeros(3)]
    while len(points) < beads:
        step = rng.normal(size=3)
        candidate = points[-1] + step / np.linalg.norm(step)
        if np.linalg.norm(candidate) <= radius:
            points.append(candidate)
    return np.array(points)


def cis_counts(points, gaps, rng):
    distances = np.linalg.norm(points[:, None, :] - points[None, :, :], axis=2)
    np.fill_diagonal(distances, 1.0)
    counts = rng.poisson(BETA * np.maximum(distances, 0.5) ** -3.0)
    counts = np.triu(counts)
    for first, last in gaps:
        counts[first:last, :] = 0
        counts[:, first:last] = 0
    return counts


def make_bins():
    rows = []
    for name, length, _ in CHROMOSOMES:
        for start in range(0, length, BIN_SIZE):
            rows.append((name, start, min(start + BIN_SIZE, length)))
    return pd.DataFrame(rows, columns=["chrom", "start", "end"])


def make_pixels(bins, rng):
    offsets, walks, blocks = {}, {}, []
    for name, _, gaps in CHROMOSOMES:
        index = np.flatnonzero(bins["chrom"].to_numpy() == name)
        offsets[name] = index[0]
        walks[name] = confined_walk(len(index), rng)
        blocks.append((index[0], index[0], cis_counts(walks[name], gaps, rng)))
    for a, (name_a, _, gaps_a) in enumerate(CHROMOSOMES):
        for name_b, _, gaps_b in CHROMOSOMES[a + 1:]:
            shape = (len(walks[name_a]), len(walks[name_b]))
            counts = rng.poisson(TRANS_RATE, size=shape)
            for first, last in gaps_a:
                counts[first:last, :] = 0
            for first, last in gaps_b:
                counts[:, first:last] = 0
            blocks.append((offsets[name_a], offsets[name_b], counts))
    pixels = []
    for row0, col0, counts in blocks:
        i, j = np.nonzero(counts)
        pixels.append(pd.DataFrame({"bin1_id": i + row0, "bin2_id": j + col0, "count": counts[i, j]}))
    table = pd.concat(pixels).sort_values(["bin1_id", "bin2_id"]).reset_index(drop=True)
    return table, walks


def write_truth(bins, walks):
    with open(os.path.join(HERE, "sample_truth.tsv"), "w") as out:
        out.write("chrom\tstart\tend\tx\ty\tz\n")
        for name, _, _ in CHROMOSOMES:
            chrom_bins = bins[bins["chrom"] == name]
            for (start, end), point in zip(chrom_bins[["start", "end"]].to_numpy(), walks[name]):
                out.write(f"{name}\t{start}\t{end}\t{point[0]:.4f}\t{point[1]:.4f}\t{point[2]:.4f}\n")


def main():
    rng = np.random.default_rng(SEED)
    bins = make_bins()
    pixels, walks = make_pixels(bins, rng)
    cool_path = os.path.join(HERE, "sample.cool")
    mcool_path = os.path.join(HERE, "sample.mcool")
    for path in (cool_path, mcool_path):
        if os.path.exists(path):
            os.remove(path)
    cooler.create_cooler(cool_path, bins, pixels, ordered=True, dtypes={"count": "int32"}, assembly="sim1")
    cooler.balance_cooler(cooler.Cooler(cool_path), store=True, max_iters=1000)
    cooler.zoomify_cooler(cool_path, mcool_path, RESOLUTIONS, chunksize=10_000_000)
    for resolution in RESOLUTIONS:
        cooler.balance_cooler(cooler.Cooler(f"{mcool_path}::/resolutions/{resolution}"), store=True, max_iters=1000)
    write_truth(bins, walks)


if __name__ == "__main__":
    main()
