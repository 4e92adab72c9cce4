#!/usr/bin/python3
"""Model quality on reads the model never saw: binomial thinning scored against the complement.

A real map's raw counts of one chromosome are thinned binomially (each read kept with the given
probability; seed k thins with its own generator), and the thinned map is written as a cooler of that
chromosome and balanced with `cooler balance`'s defaults, as a user would have it. Every model is
built from the thinned map and scored against the complement, the reads the thinning did not keep
(full minus thinned, balanced with the weights `cooler balance` gives the full map): binomial
thinning splits Poisson reads into independent parts, so the complement shares no read with the
input.

Scores: "stratified", for each genomic offset k = 2 .. N/2 the Spearman of -distance against the
complement's balanced contact over the pairs of unmasked bins at offset k, the mean weighted by
pairs (|i-j| scores 0 by construction); "all pairs", the same over every pair at least two apart;
on chains of 500 bins or more also "blocks": the stratified score of 10-bin blocks (mean distance,
summed contact). Columns: each chromlat --variant; classical MDS and SMACOF on the targets the
first variant wrote with -targets; |i-j|; the thinned map itself (balanced, and 3x3-smoothed); a
random-walk null that uses no data (its median and its 90th percentile over 20 walks); and the
noise ceiling, what knowing every pair's expected contact would score against the complement's
Poisson reads (the complement split binomially in halves, their score against each other raised
to the whole complement's by Spearman-Brown, its square root). Medians
over the seeds. The simulated map of quality_study.py (N = 1,000, 95 % zeros, seed 1) is scored
against its truth beside them.

Maps: yeast chrIV 10 kb and GM12878 chr1 2 Mb (cooler's test data in bench/data), and chr 1 of the
straw test .hic at 2.5 Mb (../shared/data, or --hic), read through hic-straw (npm: `npm ci` in
bench/ installs it).

Usage: /usr/bin/python3 bench/thinning_study.py --variant new=build/chromlat
       [--variant "one=build/chromlat -stages 1" ...] [--seeds 1 2 3] [--jobs 4]
       [--maps yeast gm12878 human] [--depths 0.3 0.1 0.01] [--no-simulated | --simulated-seeds 1 2 3]
"""
import argparse
import concurrent.futures
import os
import shlex
import subprocess
import sys
import tempfile
import warnings

import numpy as np
import scipy.ndimage as ndimage
import scipy.stats as stats

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import quality_study as qs  # noqa: E402

# the shared data beside the main checkout; a worktree of it lies two folders further down
SHARED = next((path for path in (os.path.join(HERE, "..", "..", "shared", "data"),
                                 os.path.join(HERE, "..", "..", "..", "shared", "data")) if os.path.isdir(path)),
              "")
MAPS = {"yeast": ("yeast chrIV 10 kb", "cool", os.path.join(qs.DATA, "yeast.10kb.cool"), "chrIV"),
        "gm12878": ("GM12878 chr1 2 Mb", "cool", os.path.join(qs.DATA, "hg19.GM12878-MboI.matrix.2000kb.cool"),
                    "chr1"),
        "human": ("human chr1 2.5 Mb (.hic)", "hic", "hg19.2500kb.straw-test.hic", "1")}
HIC_BIN = 2500000
DEPTHS = [0.3, 0.1, 0.01, 0.001, 0.0001]
BLOCK = 10  # bins of a block
BLOCK_FROM = 500  # bins; shorter chains are not scored by blocks
NULL_WALKS = 20


def hic_counts(path, chrom):
    text = subprocess.run(["node", os.path.join(HERE, "hic_records.mjs"), path, chrom, str(HIC_BIN)],
                          stdout=subprocess.PIPE, text=True, check=True).stdout
    records = np.loadtxt(text.splitlines(), dtype=np.int64, ndmin=2)
    n = int(records[:, :2].max()) + 1
    counts = np.zeros((n, n))
    first, second = np.minimum(records[:, 0], records[:, 1]), np.maximum(records[:, 0], records[:, 1])
    counts[first, second] = records[:, 2]
    counts = counts + np.triu(counts, 1).T
    import pandas as pd
    bins = pd.DataFrame({"chrom": chrom, "start": np.arange(n) * HIC_BIN, "end": (np.arange(n) + 1) * HIC_BIN})
    return counts, bins


def full_map(key, options):
    name, kind, path, chrom = MAPS[key]
    if kind == "hic":
        return hic_counts(options.hic or os.path.join(SHARED, path), chrom)
    import cooler  # Debian's python3-cooler
    clr = cooler.Cooler(path)
    counts = clr.matrix(balance=False).fetch(chrom).astype(float)
    bins = clr.bins().fetch(chrom)[["chrom", "start", "end"]].reset_index(drop=True)
    return counts, bins


def balanced_cooler(path, bins, counts):
    """The counts as a cooler of their chromosome, balanced by `cooler balance` with its defaults;
    returns its weights (NaN for masked bins; all NaN where the balancing stored none)."""
    import cooler
    qs.write_cooler(path, bins, counts)
    subprocess.run(["cooler", "balance", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bins_table = cooler.Cooler(path).bins()[:]
    return bins_table["weight"].to_numpy() if "weight" in bins_table else np.full(len(counts), np.nan)


def thinned(counts, kept, seed):
    upper = np.triu(np.random.default_rng(500 + seed).binomial(counts.astype(np.int64), kept))
    return (upper + np.triu(upper, 1).T).astype(float)


def stratified(distances, contact, valid, lowest=2):
    n = len(distances)
    total, pairs = 0.0, 0
    for k in range(lowest, n // 2 + 1):
        i = np.arange(n - k)
        keep = valid[i] & valid[i + k]
        a, b = -distances[i[keep], i[keep] + k], contact[i[keep], i[keep] + k]
        if keep.sum() < 3 or np.ptp(b) == 0:
            continue
        rho = 0.0 if np.ptp(a) == 0 else stats.spearmanr(a, b).correlation
        total, pairs = total + rho * keep.sum(), pairs + keep.sum()
    return total / pairs if pairs else np.nan


def all_pairs(distances, contact, valid):
    rows, cols = np.triu_indices(len(distances), 2)
    keep = valid[rows] & valid[cols]
    return stats.spearmanr(-distances[rows[keep], cols[keep]], contact[rows[keep], cols[keep]]).correlation


def blocks(matrix, valid, summed):
    n = len(matrix) // BLOCK
    cut = np.where(valid[:, None] & valid[None, :], matrix, 0.0)[:n * BLOCK, :n * BLOCK]
    total = cut.reshape(n, BLOCK, n, BLOCK).sum(axis=(1, 3))
    if summed:
        return total
    weight = valid[:n * BLOCK].reshape(n, BLOCK).sum(axis=1).astype(float)
    with np.errstate(invalid="ignore", divide="ignore"):
        return total / np.outer(weight, weight)


def scores(distances, contact, valid):
    row = {"stratified": stratified(distances, contact, valid), "all pairs": all_pairs(distances, contact, valid)}
    if len(distances) >= BLOCK_FROM:
        kept = valid[:len(distances) // BLOCK * BLOCK].reshape(-1, BLOCK).any(axis=1)
        row["blocks"] = stratified(blocks(distances, valid, False), blocks(contact, valid, True), kept, lowest=1)
    return row


def random_walk_distances(n, seed):
    return qs.pair_distances(np.cumsum(np.random.default_rng(9000 + seed).normal(size=(n, 3)), axis=0))


def balanced(counts, weights):
    return np.nan_to_num(counts * weights[:, None] * weights[None, :])


def cell(job, variants, maps):
    key, depth, seed = job
    counts, bins, full_weights = maps[key]
    valid = np.isfinite(full_weights)
    kept = thinned(counts, depth, seed)
    contact = balanced(counts - kept, full_weights)
    columns, seconds = {}, {}
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "thinned.cool")
        weights = balanced_cooler(path, bins, kept)
        for index, (name, command) in enumerate(variants):
            try:
                run = qs.run_chromlat(command, path, work, name, seed)
            except SystemExit as failure:  # a map too thin to model: the cell stays empty
                print(f"{key} {depth} seed {seed} {name}: {str(failure)[-300:]}", file=sys.stderr)
                continue
            columns[name], seconds[name] = scores(run["distances"], contact, valid), run["seconds"]
            if index == 0:
                for ref, distances in qs.reference_columns(run["targets"]).items():
                    columns[ref] = scores(distances, contact, valid)
    with warnings.catch_warnings():  # a constant column (|i-j| at one offset, an empty map) has no rank
        warnings.simplefilter("ignore")
        columns["ceiling"] = noise_ceiling(counts - kept, full_weights, valid, seed)
        return scored_columns(columns, seconds, counts, kept, weights, contact, valid, seed)


def noise_ceiling(complement, weights, valid, seed):
    """What a predictor that knew every pair's expected contact would score against the complement,
    whose reads are Poisson noise around it: the complement split binomially into halves, the
    halves' score against each other r, its reliability by Spearman-Brown 2r / (1 + r), and the
    ceiling the square root of that."""
    upper = np.triu(np.random.default_rng(700 + seed).binomial(complement.astype(np.int64), 0.5))
    half = (upper + np.triu(upper, 1).T).astype(float)
    halves = scores(-balanced(half, weights), balanced(complement - half, weights), valid)
    return {measure: np.sqrt(max(2 * r / (1 + r), 0.0)) for measure, r in halves.items()}


def scored_columns(columns, seconds, counts, kept, weights, contact, valid, seed):
    n = len(counts)
    columns["|i-j|"] = scores(qs.separation(n), contact, valid)
    own = balanced(kept, weights)
    columns["thinned"] = scores(-own, contact, valid)
    columns["thinned 3x3"] = scores(-ndimage.uniform_filter(own, size=3, mode="nearest"), contact, valid)
    walks = [scores(random_walk_distances(n, seed * NULL_WALKS + w), contact, valid) for w in range(NULL_WALKS)]
    for measure in walks[0]:
        values = [walk[measure] for walk in walks]
        columns.setdefault("null", {})[measure] = np.median(values)
        columns.setdefault("null p90", {})[measure] = np.percentile(values, 90)
    return columns, seconds


def simulated_cell(variants, seed):
    """quality_study's N = 1,000 map at 95 % zeros of the seed, scored against its truth."""
    with tempfile.TemporaryDirectory() as work:
        columns, seconds = qs.simulated_cell(variants, (1000, 0.95, 0.0), seed, work)
    return {name: {"vs truth": value} for name, value in columns.items()}, seconds


def load_maps(keys, options):
    maps = {}
    with tempfile.TemporaryDirectory() as work:
        for key in keys:
            counts, bins = full_map(key, options)
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                weights = balanced_cooler(os.path.join(work, f"{key}.cool"), bins, counts)
            maps[key] = (counts, bins, weights)
    return maps


def print_table(title, rows, measure, names):
    found = dict.fromkeys(c for _, cells in rows for columns, _ in cells for c in columns)
    columns = [n for n in names if n in found] + [c for c in found if c not in names]
    print(f"\n{title}")
    print(f"{'map, depth':<36}" + "".join(f"{c:>13}" for c in columns) + "".join(f"{n + ' s':>9}" for n in names))
    for label, cells in rows:
        values = [[columns_[c][measure] for columns_, _ in cells if c in columns_ and measure in columns_[c]]
                  for c in columns]
        if not any(values):
            continue
        line = f"{label:<36}" + "".join(f"{np.median(v):>13.3f}" if v else f"{'':>13}" for v in values)
        line += "".join(f"{np.median([s[n] for _, s in cells if n in s] or [np.nan]):>9.2f}" for n in names)
        print(line, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--variant", action="append", required=True,
                        help="NAME=COMMAND, the chromlat binary and any options, e.g. new=build/chromlat")
    parser.add_argument("--seeds", type=int, nargs="+", default=[1, 2, 3])
    parser.add_argument("--depths", type=float, nargs="+", default=DEPTHS)
    parser.add_argument("--maps", nargs="+", choices=sorted(MAPS), default=["yeast", "human", "gm12878"])
    parser.add_argument("--hic", help="the straw test .hic (default: ../shared/data beside the repository)")
    parser.add_argument("--no-simulated", dest="simulated", action="store_false")
    parser.add_argument("--simulated-seeds", type=int, nargs="+", default=[1],
                        help="seeds of the simulated map (its median over them; seed 1 alone by default)")
    parser.add_argument("--jobs", type=int, default=4)
    options = parser.parse_args()
    variants = [(text.split("=", 1)[0], shlex.split(text.split("=", 1)[1])) for text in options.variant]
    names = [name for name, _ in variants]
    maps = load_maps(options.maps, options)
    jobs = [(key, depth, seed) for key in options.maps for depth in options.depths for seed in options.seeds]
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        simulated = [pool.submit(simulated_cell, variants, seed) for seed in options.simulated_seeds
                     if options.simulated]
        results = list(pool.map(lambda job: cell(job, variants, maps), jobs))
    rows = []
    for key in options.maps:
        for depth in options.depths:
            label = f"{MAPS[key][0]}, {100 * depth:g} %"
            rows.append((label, [r for job, r in zip(jobs, results) if job[:2] == (key, depth)]))
    print(f"medians over seeds {' '.join(map(str, options.seeds))}; scored against the complement")
    print_table("stratified (per offset, weighted by pairs)", rows, "stratified", names)
    print_table("all pairs", rows, "all pairs", names)
    print_table("10-bin blocks, stratified", rows, "blocks", names)
    if simulated:
        label = f"simulated N=1000 95% zeros, seed{'s' if len(simulated) > 1 else ''} " + \
            " ".join(map(str, options.simulated_seeds))
        print_table("simulated, against the truth", [(label, [cell.result() for cell in simulated])], "vs truth", names)
    return 0


if __name__ == "__main__":
    sys.exit(main())
