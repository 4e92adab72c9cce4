#!/usr/bin/python3
"""Quality of models built from sparse contacts, against the polymer they were drawn from.

Simulates a random walk of unit-length steps confined in a sphere, draws contacts
c_ij ~ Poisson(beta * d_ij^-3) with beta set so that the wanted share of pairs has no contact,
writes them as a pair list, and runs the whole `chromlat -contacts` flow on it. Reports the
Spearman correlation between the model's distances and the true ones, beside classical MDS on
the same input (gaps filled by shortest paths over all measured distances), and the model built
from other completions of the same targets, handed to chromlat with -i.

Usage: /usr/bin/python3 bench/contacts_quality.py [--beads 400] [--zeros 0.78] [--seeds 1 2 3]
       [--binary build/chromlat] [--no-alternatives]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
import scipy.sparse as sparse
import scipy.sparse.csgraph as csgraph
import scipy.stats as stats

HERE = os.path.dirname(os.path.abspath(__file__))
# The sample coolers and this benchmark simulate the same kind of polymer.
sys.path.insert(0, os.path.join(HERE, "..", "examples"))
from make_sample_cooler import confined_walk  # noqa: E402


def pair_distances(points):
    return np.linalg.norm(points[:, None, :] - points[None, :, :], axis=2)


def draw_contacts(truth, zeros, rng):
    n = len(truth)
    upper = np.triu_indices(n, 1)
    d = np.maximum(truth[upper], 0.5)
    low, high = 1e-3, 1e6  # beta: share of zero-count pairs is exp(-beta d^-3) on average
    for _ in range(100):
        beta = np.sqrt(low * high)
        if np.mean(np.exp(-beta * d ** -3.0)) > zeros:
            low = beta
        else:
            high = beta
    counts = np.zeros((n, n))
    counts[upper] = rng.poisson(beta * d ** -3.0)
    return counts + counts.T


def spearman(a, b):
    upper = np.triu_indices(len(a), 1)
    return stats.spearmanr(a[upper], b[upper]).correlation


def classical_mds(targets):
    n = len(targets)
    centring = np.eye(n) - 1.0 / n
    gram = -0.5 * centring @ (targets ** 2) @ centring
    values, vectors = np.linalg.eigh(gram)
    return vectors[:, -3:] * np.sqrt(np.maximum(values[-3:], 0.0))


def measured_targets(counts):
    """d = c^(-1/3) where c > 0, scaled so that the median adjacent target is 2.5; 0 elsewhere."""
    with np.errstate(divide="ignore"):
        targets = np.where(counts > 0, counts ** (-1.0 / 3.0), 0.0)
    adjacent = np.diag(targets, 1)
    return targets * 2.5 / np.median(adjacent[adjacent > 0])


def with_backbone(graph, targets):
    """Consecutive beads joined by their target, or the median adjacent one without, as chromlat does."""
    adjacent = np.diag(targets, 1)
    for i in range(len(targets) - 1):
        graph[i, i + 1] = graph[i + 1, i] = adjacent[i] if adjacent[i] > 0 else np.median(adjacent[adjacent > 0])
    return graph


def all_pairs_paths(targets):
    return csgraph.shortest_path(sparse.csr_matrix(with_backbone(targets.copy(), targets)), directed=False)


def nearest_graph(targets, k):
    keep = np.zeros_like(targets)
    for i in range(len(targets)):
        known = np.flatnonzero(targets[i] > 0)
        nearest = known[np.lexsort((np.abs(known - i), targets[i, known]))[:k]]
        keep[i, nearest] = targets[i, nearest]
    return with_backbone(np.maximum(keep, keep.T), targets)


def alternatives(targets):
    """Other completions of the measured targets, each a complete matrix for -i."""
    measured = targets > 0
    every = all_pairs_paths(targets)
    table = {"no completion (zero targets unrestrained)": targets,
             "shortest paths over all measured pairs, measured kept": np.where(measured, targets, every)}
    for k in (3, 6, 20):
        paths = csgraph.shortest_path(sparse.csr_matrix(nearest_graph(targets, k)), directed=False)
        table[f"shortest paths over {k} nearest, every pair"] = paths
    mds = pair_distances(classical_mds(every))
    table["classical MDS distances for the gaps"] = np.where(measured, targets, mds * np.median(targets[measured]) /
                                                             np.median(mds[measured]))
    return table


def write_pairs(path, counts):
    i, j = np.nonzero(np.triu(counts))
    with open(path, "w") as out:
        for a, b in zip(i, j):
            out.write(f"{a} {b} {int(counts[a, b])}\n")


def write_matrix(path, matrix):
    np.savetxt(path, matrix, fmt="%.6f")


def model_spearman(binary, arguments, truth, work):
    output = os.path.join(work, "model.txt")
    started = time.perf_counter()
    run = subprocess.run([binary, *arguments, "-o", output, "-seed", "1"], stdout=subprocess.PIPE, text=True)
    if run.returncode != 0:
        sys.exit(f"chromlat {' '.join(arguments)} failed:\n{run.stdout[-2000:]}")
    seconds = time.perf_counter() - started
    return spearman(pair_distances(np.loadtxt(output)), truth), seconds


def run_seed(seed, options, work):
    rng = np.random.default_rng(seed)
    points = confined_walk(options.beads, rng)
    truth = pair_distances(points)
    counts = draw_contacts(truth, options.zeros, rng)
    zero_share = np.mean(counts[np.triu_indices(options.beads, 1)] == 0)
    pairs = os.path.join(work, "contacts.txt")
    write_pairs(pairs, counts)
    row = {"seed": seed, "zeros": zero_share}
    row["model"], row["seconds"] = model_spearman(options.binary, ["-contacts", pairs, "-balance", options.balance], truth, work)
    targets = measured_targets(counts)
    every = all_pairs_paths(targets)
    row["mds"] = spearman(pair_distances(classical_mds(every)), truth)
    row["alternatives"] = {}
    if options.alternatives:
        for name, matrix in alternatives(targets).items():
            path = os.path.join(work, "targets.txt")
            write_matrix(path, matrix)
            row["alternatives"][name] = model_spearman(options.binary, ["-i", path], truth, work)[0]
    return row


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--beads", type=int, default=400)
    parser.add_argument("--zeros", type=float, default=0.78)
    parser.add_argument("--seeds", type=int, nargs="+", default=[1, 2, 3])
    parser.add_argument("--binary", default=os.path.join(HERE, "..", "build", "chromlat"))
    parser.add_argument("--balance", default="0",
                        help="chromlat's -balance; 0 by default, as the simulated contacts carry no bin bias")
    parser.add_argument("--no-alternatives", dest="alternatives", action="store_false")
    options = parser.parse_args()
    rows = []
    with tempfile.TemporaryDirectory() as work:
        for seed in options.seeds:
            rows.append(run_seed(seed, options, work))
    print(f"{'seed':>6} {'zero pairs':>10} {'model':>8} {'MDS':>8} {'run s':>7}")
    for row in rows:
        print(f"{row['seed']:>6} {row['zeros']:>10.3f} {row['model']:>8.3f} {row['mds']:>8.3f} {row['seconds']:>7.2f}")
    print(f"{'median':>6} {'':>10} {np.median([r['model'] for r in rows]):>8.3f} "
          f"{np.median([r['mds'] for r in rows]):>8.3f}")
    if options.alternatives:
        print("\nmodel Spearman by completion (median over seeds)")
        print(f"  {'chromlat -contacts (its completion: measured kept from 5 contacts, paths elsewhere)':<66} "
              f"{np.median([r['model'] for r in rows]):.3f}")
        for name in rows[0]["alternatives"]:
            print(f"  {name:<66} {np.median([r['alternatives'][name] for r in rows]):.3f}")
    return 0 if np.median([r["model"] for r in rows]) >= 0.90 else 1


if __name__ == "__main__":
    sys.exit(main())
