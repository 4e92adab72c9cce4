#!/usr/bin/python3
"""The coarse chain's embedded start against the random walk, on simulated globules with a known truth.

Each case is a cooler of a confined random walk with its truth (bench/make_globule_cooler.py, made
into --work when missing: a few minutes for 50,000 bins), modelled with every output (-o -cif -png
-report -table) on --threads by the binary as it runs by default (the embedded start) and with
-embed 0 (the random walk), the same seed, the variants interleaved --repeat times. Printed per case
and variant, medians: the whole run's wall time, the coarse cooling's (the report's "cooling", which
holds the embedding), its levels and steps, the coarse chain's Spearman against its own targets, and
Spearman against the truth over all pairs and over pairs at most 10 bins apart (sampled). With --plot
FILE, a PNG of both variants per case: coarse cooling time and global Spearman.

Usage: /usr/bin/python3 bench/embedded_start.py [--binary build/chromlat] [--work /tmp/chromlat_globules]
       [--cases 25000:10000 50000:5000] [--threads 8] [--repeat 3] [--seed 1] [--plot FILE.png]
"""
import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_globule_cooler import truth_scores  # noqa: E402

VARIANTS = {"embedded": [], "random": ["-embed", "0"]}


def globule(work, bins, bin_size):
    path = os.path.join(work, f"globule_{bins}.cool")
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(HERE, "make_globule_cooler.py"), "make", path, str(bins),
                        str(bin_size)], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path


def run(options, cooler_path, extra):
    out = os.path.join(options.work, "out")
    command = [options.binary, "-contacts", cooler_path, "-seed", str(options.seed), "-threads",
               str(options.threads), "-o", out + ".txt", "-cif", out + ".cif", "-png", out + ".png", "-report",
               out + ".json", "-table", out + ".tsv", *extra]
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    seconds = time.monotonic() - start
    with open(out + ".json") as handle:
        report = json.load(handle)
    coarse = report["stages"][0]
    overall, local = truth_scores(cooler_path, out + ".txt")
    return {"run s": seconds, "cooling s": report["wall_time_seconds"]["cooling"],
            "levels": coarse["temperature_levels"], "steps": coarse["steps"],
            "coarse fit": report["fit_scores"]["coarse"]["spearman"], "global": overall, "local": local}


def plot(path, table):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    figure, (left, right) = plt.subplots(1, 2, figsize=(9, 3.5))
    cases = sorted({case for case, _ in table})
    width = 0.38
    for k, variant in enumerate(VARIANTS):
        at = [i + (k - 0.5) * width for i in range(len(cases))]
        left.bar(at, [table[case, variant]["cooling s"] for case in cases], width, label=variant)
        right.bar(at, [table[case, variant]["global"] for case in cases], width, label=variant)
    for axis, title in ((left, "coarse cooling (s)"), (right, "Spearman vs truth, all pairs")):
        axis.set_xticks(range(len(cases)), [f"{case:,} bins" for case in cases])
        axis.set_title(title)
    right.set_ylim(0.9, 1.0)
    left.legend()
    figure.tight_layout()
    figure.savefig(path, dpi=100)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=os.path.join(HERE, "..", "build", "chromlat"))
    parser.add_argument("--work", default="/tmp/chromlat_globules")
    parser.add_argument("--cases", nargs="+", default=["25000:10000", "50000:5000"])
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--plot")
    options = parser.parse_args()
    os.makedirs(options.work, exist_ok=True)
    resource.setrlimit(resource.RLIMIT_AS, (14_000_000 * 1024, 14_000_000 * 1024))  # a shared machine
    table = {}
    print(f"{'case':>12} {'variant':>9} {'run s':>7} {'cooling s':>9} {'levels':>6} {'steps':>9} "
          f"{'coarse fit':>10} {'global':>7} {'local':>6}", flush=True)
    for case in options.cases:
        bins, bin_size = (int(v) for v in case.split(":"))
        path = globule(options.work, bins, bin_size)
        runs = {variant: [] for variant in VARIANTS}
        for _ in range(options.repeat):
            for variant, extra in VARIANTS.items():
                runs[variant].append(run(options, path, extra))
        for variant, measured in runs.items():
            median = {key: statistics.median(r[key] for r in measured) for key in measured[0]}
            table[bins, variant] = median
            print(f"{bins:>12,} {variant:>9} {median['run s']:7.1f} {median['cooling s']:9.1f} "
                  f"{median['levels']:6.0f} {median['steps']:9.0f} {median['coarse fit']:10.4f} "
                  f"{median['global']:7.3f} {median['local']:6.3f}", flush=True)
    if options.plot:
        plot(options.plot, table)


if __name__ == "__main__":
    main()
