#!/usr/bin/python3
"""Model quality of `chromlat -contacts` against known truth and by held-out prediction.

Simulated maps: Poisson contacts c_ij ~ Poisson(beta b_i b_j d_ij^-3) drawn from a random walk
confined in a sphere (examples/make_sample_cooler.py), beta set for the wanted share of zero
pairs, b_i lognormal per-bin biases of the given sigma (none at sigma 0). Score: Spearman of the
model's distances against the true ones, all pairs.

Real maps (bench/data, cooler's own test data): 10 % of the measured non-adjacent pairs are
hidden, the model is built from the rest, and the score is -Spearman(model distance, balanced
contact) on the hidden pairs; "all pairs" models the whole map and scores every measured pair. The
weights are those a user would balance with: the file's own, or where it has none those
`cooler balance` would store (cooler.balance_cooler with its defaults, over the whole genome). The
chromosome is handed to chromlat as a cooler holding its shown pixels and those weights (with
-stages 1 below 250 kb bins, for the builds that have it), so chromlat balances with them too. The
GM12878 map also reaches chromlat as a text pair list, which it balances itself, whole and with
20 % of its contacts kept (binomial thinning, about 95 % of the pairs then without contacts),
scored against the balanced counts of the whole map. The scores of GM12878 rest on some 140
hidden pairs a seed, so the real maps take 20 seeds and the
table gives their quartiles under the medians.

Simulated maps are handed to chromlat as text pair lists. Columns: each chromlat binary / option
set given with --variant; classical MDS and SMACOF on the targets the first variant wrote with
-targets; |i-j|, the genomic-distance predictor, which a model must beat to have learnt anything
from the map. Medians over the seeds (seed k hides its own pairs and anneals with -seed k).

Usage: /usr/bin/python3 bench/quality_study.py --variant new=build/chromlat
       [--variant before=/path/to/old/chromlat] [--variant "raw=build/chromlat -balance 0" ...]
       [--seeds 1 2 3] [--real-seeds 1 ... 20] [--jobs 4] [--only sim|real|two]
The table of the README's "Choosing the defaults" comes from
       /usr/bin/python3 bench/quality_study.py --variant new=build/chromlat \
           --variant before=OLD/chromlat --variant "stages=build/chromlat -alpha by-stages" \
           --variant "full=build/chromlat -balance 1" --variant "raw=build/chromlat -balance 0" \
           --variant "auto=build/chromlat -alpha auto" --variant "alpha1=build/chromlat -alpha 1"
with OLD/chromlat a build of commit 95eb3dc.
"""
import argparse
import concurrent.futures
import functools
import os
import shlex
import subprocess
import sys
import tempfile
import time
import warnings

import numpy as np
import scipy.stats as stats

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "examples"))
from make_sample_cooler import confined_walk  # noqa: E402

DATA = os.path.join(HERE, "data")
HIDDEN_SHARE = 0.10
LOCAL_SEPARATION = 10  # two stages: the local score takes pairs at most this far apart
# beads, share of zero pairs, sigma of the per-bin lognormal bias
SIMULATED = [(200, 0.50, 0.0), (200, 0.78, 0.0), (400, 0.78, 0.0), (1000, 0.95, 0.0),
             (400, 0.50, 0.3), (400, 0.78, 0.4), (400, 0.95, 0.4), (1000, 0.90, 0.5)]
# name, file, chromosome, the share of its contacts kept (thinned at random per seed), and how
# chromlat gets it: as a cooler with the weights, or as a text pair list that it balances itself
REAL = [("yeast chrIV", "yeast.10kb.cool", "chrIV", 1.0, "cooler"),
        ("GM12878 chr1", "hg19.GM12878-MboI.matrix.2000kb.cool", "chr1", 1.0, "cooler"),
        ("GM12878 chr1 as text", "hg19.GM12878-MboI.matrix.2000kb.cool", "chr1", 1.0, "text"),
        ("GM12878 chr1 as text, 20% kept", "hg19.GM12878-MboI.matrix.2000kb.cool", "chr1", 0.2, "text")]
SINGLE_STAGE_BIN = 250000  # bp; finer coolers are modelled with -stages 1, as text maps of their size are
TWO_STAGE = (2000, 0.90)  # beads, share of zero pairs; modelled at -res 0.05


def pair_distances(points):
    return np.linalg.norm(points[:, None, :] - points[None, :, :], axis=2)


def draw_contacts(truth, zeros, sigma, rng):
    n = len(truth)
    upper = np.triu_indices(n, 1)
    bias = np.exp(sigma * rng.normal(size=n)) if sigma > 0 else np.ones(n)
    rate = bias[upper[0]] * bias[upper[1]] * np.maximum(truth[upper], 0.5) ** -3.0
    low, high = 1e-3, 1e7
    for _ in range(100):
        beta = np.sqrt(low * high)
        if np.mean(np.exp(-beta * rate)) > zeros:
            low = beta
        else:
            high = beta
    counts = np.zeros((n, n))
    counts[upper] = rng.poisson(beta * rate)
    return counts + counts.T


def write_pairs(path, counts):
    i, j = np.nonzero(np.triu(counts, 1))
    with open(path, "w") as out:
        out.writelines(f"{a} {b} {int(counts[a, b])}\n" for a, b in zip(i, j))
        out.write(f"{len(counts) - 1} {len(counts) - 1} 0\n")  # the last bin, also when it is empty


def read_model(path):
    """The coordinates of a -o file: x y z, or in two stages index x y z (told by its columns)."""
    return np.loadtxt(path, ndmin=2)[:, -3:]


def write_cooler(path, bins, counts):
    import cooler  # Debian's python3-cooler
    import pandas as pd
    i, j = np.nonzero(np.triu(counts))
    pixels = pd.DataFrame({"bin1_id": i, "bin2_id": j, "count": counts[i, j].astype(np.int64)})
    cooler.create_cooler(path, bins.reset_index(drop=True), pixels)


@functools.lru_cache(maxsize=None)
def knows_stages(binary):
    usage = subprocess.run([binary, "-h"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    return "-stages" in usage


def run_chromlat(command, pairs, work, name, seed, extra=()):
    output = os.path.join(work, f"{name}.txt")
    targets = os.path.join(work, f"{name}.targets.txt")
    arguments = [*command, "-contacts", pairs, *extra, "-o", output, "-seed", str(seed), "-targets", targets]
    started = time.perf_counter()
    run = subprocess.run(arguments, stdout=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - started
    if run.returncode != 0:
        sys.exit(f"{' '.join(arguments)} failed:\n{run.stdout[-2000:]}")
    alpha = [line for line in run.stdout.splitlines() if line.startswith("Exponent")]
    return {"distances": pair_distances(read_model(output)), "targets": targets,
            "seconds": seconds, "alpha": alpha[0] if alpha else ""}


def classical_mds(targets):
    n = len(targets)
    centring = np.eye(n) - 1.0 / n
    gram = -0.5 * centring @ (targets ** 2) @ centring
    values, vectors = np.linalg.eigh(gram)
    return vectors[:, -3:] * np.sqrt(np.maximum(values[-3:], 0.0))


def smacof(targets, start, iterations=200):
    """Unweighted stress majorisation (Guttman transform) from the classical MDS points."""
    n = len(targets)
    points = start.copy()
    for _ in range(iterations):
        distances = pair_distances(points)
        with np.errstate(divide="ignore", invalid="ignore"):
            ratio = np.where(distances > 0, targets / distances, 0.0)
        b = -ratio
        np.fill_diagonal(b, 0.0)
        np.fill_diagonal(b, -b.sum(axis=1))
        points = b @ points / n
    return points


def reference_columns(targets_path):
    targets = np.loadtxt(targets_path)
    targets = 0.5 * (targets + targets.T)
    mds = classical_mds(targets)
    return {"cMDS": pair_distances(mds), "SMACOF": pair_distances(smacof(targets, mds))}


def separation(n):
    index = np.arange(n)
    return np.abs(index[:, None] - index[None, :]).astype(float)


def spearman_over(a, b, rows, cols):
    return stats.spearmanr(a[rows, cols], b[rows, cols]).correlation


def simulated_cell(variants, cell, seed, work):
    beads, zeros, sigma = cell
    rng = np.random.default_rng(1000 * seed + beads)
    truth = pair_distances(confined_walk(beads, rng))
    counts = draw_contacts(truth, zeros, sigma, rng)
    pairs = os.path.join(work, "contacts.txt")
    write_pairs(pairs, counts)
    rows, cols = np.triu_indices(beads, 1)
    scores, seconds = {}, {}
    for k, (name, command) in enumerate(variants):
        run = run_chromlat(command, pairs, work, name, seed)
        scores[name], seconds[name] = spearman_over(run["distances"], truth, rows, cols), run["seconds"]
        if k == 0:
            for ref, distances in reference_columns(run["targets"]).items():
                scores[ref] = spearman_over(distances, truth, rows, cols)
    scores["|i-j|"] = spearman_over(separation(beads), truth, rows, cols)
    return scores, seconds


def real_map(file_name, chrom):
    """The chromosome's raw counts, its bins with the weights a user would balance with (the
    file's, or those `cooler balance` would store) and the balanced counts."""
    import cooler  # Debian's python3-cooler
    clr = cooler.Cooler(os.path.join(DATA, file_name))
    counts = clr.matrix(balance=False).fetch(chrom).astype(float)
    if "weight" in clr.bins().columns:
        weights = clr.bins().fetch(chrom)["weight"].to_numpy()
    else:  # the weights `cooler balance` would store: the whole genome, cooler's default filters
        with warnings.catch_warnings():  # cooler's balancing warns about the empty bins it masks
            warnings.simplefilter("ignore", RuntimeWarning)
            bias, _ = cooler.balance_cooler(clr, store=False)
        weights = bias[clr.offset(chrom):clr.extent(chrom)[1]]
    bins = clr.bins().fetch(chrom)[["chrom", "start", "end"]].copy()
    bins["weight"] = weights
    balanced = counts * weights[:, None] * weights[None, :]
    return counts, bins, balanced


def thinned(counts, kept, seed):
    if kept == 1.0:
        return counts
    upper = np.triu(np.random.default_rng(100 + seed).binomial(counts.astype(np.int64), kept), 1)
    return (upper + upper.T).astype(float)


def real_cell(variants, cell, seed, work, hide):
    _, file_name, chrom, kept, form = cell
    counts, bins, balanced = real_map(file_name, chrom)
    counts = thinned(counts, kept, seed)
    n = len(counts)
    rows, cols = np.triu_indices(n, 2)
    measured = (counts[rows, cols] > 0) & np.isfinite(balanced[rows, cols])
    rows, cols = rows[measured], cols[measured]
    if hide:
        rng = np.random.default_rng(seed)
        hidden = rng.random(len(rows)) < HIDDEN_SHARE
        shown = counts.copy()
        shown[rows[hidden], cols[hidden]] = shown[cols[hidden], rows[hidden]] = 0.0
        rows, cols = rows[hidden], cols[hidden]
    else:
        shown = counts
    if form == "cooler":
        path = os.path.join(work, "contacts.cool")
        write_cooler(path, bins, shown)
        single = ("-stages", "1") if bins["end"].iloc[0] - bins["start"].iloc[0] < SINGLE_STAGE_BIN else ()
    else:
        path = os.path.join(work, "contacts.txt")
        write_pairs(path, shown)
        single = ()
    contact = balanced
    scores, seconds = {}, {}
    for k, (name, command) in enumerate(variants):
        binary = command[0]
        run = run_chromlat(command, path, work, name, seed, single if knows_stages(binary) else ())
        scores[name], seconds[name] = -spearman_over(run["distances"], contact, rows, cols), run["seconds"]
        if k == 0:
            for ref, distances in reference_columns(run["targets"]).items():
                scores[ref] = -spearman_over(distances, contact, rows, cols)
    scores["|i-j|"] = -spearman_over(separation(n), contact, rows, cols)
    return scores, seconds


def two_stage_cell(variants, seed, work):
    beads, zeros = TWO_STAGE
    rng = np.random.default_rng(7000 + seed)
    truth = pair_distances(confined_walk(beads, rng))
    counts = draw_contacts(truth, zeros, 0.0, rng)
    pairs = os.path.join(work, "contacts.txt")
    write_pairs(pairs, counts)
    rows, cols = np.triu_indices(beads, 1)
    near = cols - rows <= LOCAL_SEPARATION
    scores, seconds = {}, {}
    for name, command in variants:
        run = run_chromlat(command, pairs, work, name, seed, extra=("-res", "0.05"))
        scores[name + " local"] = spearman_over(run["distances"], truth, rows[near], cols[near])
        scores[name + " global"] = spearman_over(run["distances"], truth, rows, cols)
        seconds[name] = run["seconds"]
    return scores, seconds


def one_job(job, variants):
    kind, cell, seed = job
    with tempfile.TemporaryDirectory() as work:
        if kind == "sim":
            return simulated_cell(variants, cell, seed, work)
        if kind == "two":
            return two_stage_cell(variants, seed, work)
        return real_cell(variants, cell, seed, work, hide=kind == "hidden")


def cell_label(kind, cell):
    if kind == "sim":
        beads, zeros, sigma = cell
        return f"simulated N={beads} {round(100 * zeros)}% zeros" + (f" sigma={sigma}" if sigma else "")
    if kind == "two":
        return f"two stages N={TWO_STAGE[0]} {round(100 * TWO_STAGE[1])}% zeros (-res 0.05)"
    return f"{cell[0]} {'hidden 10%' if kind == 'hidden' else 'all pairs'}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--variant", action="append", required=True,
                        help="NAME=COMMAND, the chromlat binary and any options, e.g. new=build/chromlat")
    parser.add_argument("--seeds", type=int, nargs="+", default=[1, 2, 3])
    parser.add_argument("--real-seeds", type=int, nargs="+", default=list(range(1, 21)),
                        help="seeds of the real maps, whose scores rest on some 150 hidden pairs a seed")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--only", choices=["sim", "real", "two"], action="append")
    options = parser.parse_args()
    variants = [(text.split("=", 1)[0], shlex.split(text.split("=", 1)[1])) for text in options.variant]
    kinds = options.only or ["sim", "real", "two"]
    cells = []
    if "sim" in kinds:
        cells += [("sim", cell) for cell in SIMULATED]
    if "real" in kinds:
        cells += [(kind, cell) for cell in REAL for kind in (("all", "hidden") if cell[4] == "cooler" else ("hidden",))]
    if "two" in kinds:
        cells.append(("two", None))
    jobs = [(kind, cell, seed) for kind, cell in cells
            for seed in (options.seeds if kind in ("sim", "two") else options.real_seeds)]
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        results = list(pool.map(lambda job: one_job(job, variants), jobs))
    names = [name for name, _ in variants]
    columns = list(dict.fromkeys(key for scores, _ in results for key in scores))
    print(f"{'input':<48}" + "".join(f"{c:>16}" for c in columns) + "".join(f"{n + ' s':>10}" for n in names))
    for kind, cell in cells:
        mine = [r for job, r in zip(jobs, results) if job[:2] == (kind, cell)]
        line = f"{cell_label(kind, cell):<48}"
        for c in columns:
            values = [scores[c] for scores, _ in mine if c in scores]
            line += f"{np.median(values):>16.3f}" if values else f"{'':>16}"
        for n in names:
            line += f"{np.median([s[n] for _, s in mine]):>10.2f}"
        print(line, flush=True)
        if kind in ("all", "hidden"):
            line = f"{'  quartiles over ' + str(len(mine)) + ' seeds':<48}"
            for c in columns:
                values = [scores[c] for scores, _ in mine if c in scores]
                low, high = np.percentile(values, [25, 75]) if values else (np.nan, np.nan)
                line += f"{f'{low:.3f}-{high:.3f}':>16}" if values else f"{'':>16}"
            print(line, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
