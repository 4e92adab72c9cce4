#!/usr/bin/python3
"""Wall time of each phase of two-stage runs from large coolers on 1 and on 8 threads, for one or more builds.

Each case is a default run from a cooler of bench/make_large_cooler.py (5,000, 25,000 and 50,000
bins in --work, written there when missing) with every output (-o -cif -png -report -table), seed 1.
The runs of all builds and thread counts are interleaved, --repeat times; the table gives the
median of each phase of the report's wall_time_seconds (fine_tuning is the refinement) and of the
whole run as the clock saw it. The same seed must give the same -o file on every thread count of
a build: the script stops when it does not. With --figure it draws the table as stacked bars.

Usage: /usr/bin/python3 bench/thread_scaling.py --build after=build/chromlat [--build before=OLD/chromlat]
       [--work /work/scale] [--bins 5000 25000 50000] [--threads 1 8] [--repeat 3] [--figure out.png]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from contact_scale_bench import cooler_path  # noqa: E402

PHASES = ["reading", "completion", "cooling", "expansion", "fine_tuning", "finish", "scoring", "writing"]


def run_once(binary, work, bins, threads):
    """The clock's seconds, the report's phases and the -o file of one run."""
    out = os.path.join(work, f"scaling_{os.getpid()}")
    command = [binary, "-contacts", os.path.join(work, f"chr1_{bins}.cool"), "-chrom", "chr1", "-seed", "1", "-threads", str(threads),
               "-o", out + ".txt", "-cif", out + ".cif", "-png", out + ".png", "-report", out + ".json",
               "-table", out + ".tsv"]
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    seconds = time.monotonic() - start
    with open(out + ".json") as report:
        phases = json.load(report)["wall_time_seconds"]
    with open(out + ".txt", "rb") as chain:
        coordinates = chain.read()
    for suffix in (".txt", ".cif", ".png", ".json", ".tsv"):
        os.remove(out + suffix)
    return seconds, phases, coordinates


def measure(options):
    """{(bins, build, threads): [(seconds, phases), ...]}, the runs interleaved."""
    results = {}
    for bins in options.bins:
        cooler_path(options.work, bins)  # written when missing
        for _ in range(options.repeat):
            for name, binary in options.build:
                chains = set()
                for threads in options.threads:
                    seconds, phases, chain = run_once(binary, options.work, bins, threads)
                    chains.add(chain)
                    results.setdefault((bins, name, threads), []).append((seconds, phases))
                    print(f"{bins} bins, {name}, {threads} threads: {seconds:.1f} s", file=sys.stderr, flush=True)
                if len(chains) != 1:
                    raise SystemExit(f"{name}: the -o file of {bins} bins differs between thread counts")
    return results


def medians(runs):
    whole = statistics.median(r[0] for r in runs)
    return whole, {phase: statistics.median(r[1].get(phase, 0.0) for r in runs) for phase in PHASES}


def print_table(results):
    shown = [p for p in PHASES if any(medians(runs)[1][p] >= 0.05 for runs in results.values())]
    print("| bins | build | threads | whole run (s) | " + " | ".join(shown) + " |")
    print("|---|---|---|---|" + "---|" * len(shown))
    for (bins, name, threads), runs in results.items():
        whole, phases = medians(runs)
        print(f"| {bins:,} | {name} | {threads} | {whole:.1f} | " +
              " | ".join(f"{phases[p]:.2f}" for p in shown) + " |")


def draw(results, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    keys = list(results)
    figure, axes = plt.subplots(figsize=(max(6, 0.8 * len(keys)), 4.5))
    bottoms = [0.0] * len(keys)
    for phase in PHASES:
        heights = [medians(results[k])[1][phase] for k in keys]
        axes.bar(range(len(keys)), heights, bottom=bottoms, label=phase)
        bottoms = [b + h for b, h in zip(bottoms, heights)]
    axes.set_xticks(range(len(keys)))
    axes.set_xticklabels([f"{b // 1000}k\n{n}\n{t} thr" for b, n, t in keys], fontsize=8)
    axes.set_ylabel("seconds (median)")
    axes.legend(fontsize=7)
    figure.tight_layout()
    figure.savefig(path, dpi=100)


def build_pair(text):
    name, _, binary = text.partition("=")
    if not binary:
        raise argparse.ArgumentTypeError("--build takes NAME=PATH")
    return name, binary


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=build_pair, action="append", required=True)
    parser.add_argument("--work", default="/tmp/chromlat_scale")
    parser.add_argument("--bins", type=int, nargs="+", default=[5000, 25000, 50000])
    parser.add_argument("--threads", type=int, nargs="+", default=[1, 8])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--figure")
    options = parser.parse_args()
    results = measure(options)
    print_table(results)
    if options.figure:
        draw(results, options.figure)


if __name__ == "__main__":
    main()
