#!/usr/bin/python3
"""Wall time of default contact runs, each build against a reference build, at every size.

Sizes: yeast chrIV (154 bins, cooler, one stage), simulated pair lists of quality_study.py (N = 400
at 78 % zeros, N = 1,000 at 95 %; one stage) and N = 2,000 at 90 % with -res 0.05 (two stages, the
dense fine matrix), and a 5,000-bin cooler at 10 kb (two stages, banded fine targets; written by
make_large_cooler.py with 2 million pixels). The builds run in turns, seeds 1..R, each case in the
same order for every build; the table gives each build's median seconds and its ratio to the first
build's (on a shared machine the ratio, not the seconds, is what to read).

Usage: /usr/bin/python3 bench/default_time.py --variant before=OLD/chromlat --variant new=build/chromlat
       [--repeat 3] [--only yeast sim400 sim1000 two2000 cooler5000]
"""
import argparse
import os
import shlex
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import quality_study as qs  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "examples"))
from make_sample_cooler import confined_walk  # noqa: E402

CASES = ["yeast", "sim400", "sim1000", "two2000", "cooler5000"]
SIMULATED = {"sim400": (400, 0.78, ()), "sim1000": (1000, 0.95, ()), "two2000": (2000, 0.90, ("-res", "0.05"))}
LARGE_COOLER = ("5000", "2000000", "10000")  # bins, pixels, bin size


def inputs(case, work):
    """The contact file of the case and the options that select it."""
    if case == "yeast":
        return os.path.join(qs.DATA, "yeast.10kb.cool"), ("-chrom", "chrIV")
    if case == "cooler5000":
        path = os.path.join(work, "large.cool")
        subprocess.run([sys.executable, os.path.join(HERE, "make_large_cooler.py"), path, *LARGE_COOLER],
                       check=True, stdout=subprocess.DEVNULL)
        return path, ("-chrom", "chr1")
    beads, zeros, extra = SIMULATED[case]
    rng = np.random.default_rng(4000 + beads)
    counts = qs.draw_contacts(qs.pair_distances(confined_walk(beads, rng)), zeros, 0.0, rng)
    path = os.path.join(work, f"{case}.txt")
    qs.write_pairs(path, counts)
    return path, extra


def timed(command, path, extra, seed, work):
    arguments = [*command, "-contacts", path, *extra, "-o", os.path.join(work, "out.txt"), "-seed", str(seed)]
    started = time.perf_counter()
    subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--variant", action="append", required=True, help="NAME=COMMAND; the first is the reference")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--only", nargs="+", choices=CASES, default=CASES)
    options = parser.parse_args()
    variants = [(text.split("=", 1)[0], shlex.split(text.split("=", 1)[1])) for text in options.variant]
    print(f"{'case':<12}" + "".join(f"{name + ' s':>12}" for name, _ in variants)
          + "".join(f"{name + ' ratio':>14}" for name, _ in variants[1:]))
    with tempfile.TemporaryDirectory() as work:
        for case in options.only:
            path, extra = inputs(case, work)
            seconds = {name: [] for name, _ in variants}
            for seed in range(1, options.repeat + 1):
                for name, command in variants:
                    seconds[name].append(timed(command, path, extra, seed, work))
            medians = [np.median(seconds[name]) for name, _ in variants]
            ratios = [np.median(np.array(seconds[name]) / np.array(seconds[variants[0][0]])) for name, _ in variants[1:]]
            print(f"{case:<12}" + "".join(f"{m:>12.2f}" for m in medians) + "".join(f"{r:>14.2f}" for r in ratios),
                  flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
