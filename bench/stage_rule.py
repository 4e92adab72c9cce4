#!/usr/bin/python3
"""When do two stages pay? One stage against two over chain lengths, on simulated polymers.

For each length N and seed, a random walk confined in a sphere gives the truth and Poisson
contacts at the given share of zero pairs (quality_study.py's maps); chromlat models them as a
text pair list at 10 kb bins (-res 0.01) with -stages 1 and with -stages 2, and the table gives
medians over the seeds of the wall time and the Spearman of model against true distances, over all
pairs ("global") and over pairs at most 10 beads apart ("local").

Usage: /usr/bin/python3 bench/stage_rule.py [--binary build/chromlat] [--lengths 100 200 ...]
       [--zeros 0.9] [--seeds 1 2]
"""
import argparse
import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quality_study as study  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/chromlat")
    parser.add_argument("--lengths", type=int, nargs="+", default=[100, 200, 400, 800, 1600, 3200])
    parser.add_argument("--zeros", type=float, default=0.90)
    parser.add_argument("--seeds", type=int, nargs="+", default=[1, 2])
    args = parser.parse_args()
    print("| bins | one stage: s | two stages: s | one stage: global / local | two stages: global / local |")
    print("|---|---|---|---|---|")
    for beads in args.lengths:
        cells = {1: [], 2: []}
        for seed in args.seeds:
            rng = np.random.default_rng(9000 + 31 * beads + seed)
            truth = study.pair_distances(study.confined_walk(beads, rng))
            counts = study.draw_contacts(truth, args.zeros, 0.0, rng)
            rows, cols = np.triu_indices(beads, 1)
            near = cols - rows <= study.LOCAL_SEPARATION
            with tempfile.TemporaryDirectory() as work:
                pairs = os.path.join(work, "contacts.txt")
                study.write_pairs(pairs, counts)
                for stages in (1, 2):
                    run = study.run_chromlat([args.binary], pairs, work, f"s{stages}", seed,
                                             extra=("-res", "0.01", "-stages", str(stages)))
                    cells[stages].append((run["seconds"],
                                          study.spearman_over(run["distances"], truth, rows, cols),
                                          study.spearman_over(run["distances"], truth, rows[near], cols[near])))
        med = {s: np.median(np.array(v), axis=0) for s, v in cells.items()}
        print(f"| {beads} | {med[1][0]:.1f} | {med[2][0]:.1f} | {med[1][1]:.3f} / {med[1][2]:.3f} | "
              f"{med[2][1]:.3f} / {med[2][2]:.3f} |", flush=True)


if __name__ == "__main__":
    main()
