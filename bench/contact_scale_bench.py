#!/usr/bin/python3
"""Wall time and peak memory of two-stage runs from large coolers, banded against dense fine targets.

Cases (the coolers are written by bench/make_large_cooler.py into --work when missing, a few
minutes for the largest; they are hundreds of megabytes, so keep them out of the repository), each
run with -o -cif -png -report -table, as issue 24 asks:
  5,000 bins at 50 kb, also -pdb: the default (banded) run and the dense run (-targets keeps the
      dense fine matrix) side by side, with their ratio;
  25,000 bins at 10 kb (chromosome 1), on --threads and on 1 thread, and its copy without the
      weight column (balanced by the iterative correction) on --threads;
  50,000 bins at 5 kb, on --threads.
Each run is measured once per --repeat and the median printed; peak memory is the run's
maximum resident set (getrusage of the child). Dense runs above 5,000 bins hold tens of
gigabytes and are not made. The phases of a run (reading, completion, cooling, ...) are in the
wall_time_seconds of its report, out.json in --work.

Measured with --repeat 3 on 15 shared cores under a load of 3 to 5 (targets in brackets):
5,000 bins 1.6 s, 55 MB (4 s, 300 MB); 25,000 bins 15.6 s, 288 MB on 8 threads (90 s, 2 GB) and
19.4 s on 1 (3 min); 50,000 bins 46.9 s, 670 MB on 8 threads (5 min, 4 GB). Without weights, under a
load of 36 to 43: 25,000 bins 64.7 s, 395 MB on 8 threads beside 64.5 s, 300 MB balanced (90 s, 2 GB).

Usage: /usr/bin/python3 bench/contact_scale_bench.py [--binary build/chromlat] [--work /tmp/chromlat_scale]
       [--threads 8] [--repeat 1] [--only 5000|25000|50000]
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
COOLERS = {5000: (10_000_000, 50_000), 25000: (22_000_000, 10_000), 50000: (45_000_000, 5_000)}


def cooler_path(work, bins):
    path = os.path.join(work, f"chr1_{bins}.cool")
    if not os.path.exists(path):
        pixels, bin_size = COOLERS[bins]
        subprocess.run([sys.executable, os.path.join(HERE, "make_large_cooler.py"), path, str(bins), str(pixels),
                        str(bin_size)], check=True, stdout=subprocess.DEVNULL)
    return path


def unbalanced_path(path):
    """A copy of the cooler at path without its weight column, made once beside it."""
    copy = path.replace(".cool", "_unbalanced.cool")
    if not os.path.exists(copy):
        import h5py
        shutil.copy(path, copy)
        with h5py.File(copy, "r+") as handle:
            del handle["bins/weight"]
    return copy


def measure(command):
    """Seconds and peak resident megabytes of one run."""
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        raise SystemExit(f"failed: {' '.join(command)}")
    return time.monotonic() - start, usage.ru_maxrss / 1024.0


def run_case(options, name, bins, extra, unbalanced=False):
    path = cooler_path(options.work, bins)
    if unbalanced:
        path = unbalanced_path(path)
    out = os.path.join(options.work, "out")
    command = [options.binary, "-contacts", path, "-chrom", "chr1", "-seed", "1", "-o", out + ".txt",
               "-cif", out + ".cif", "-png", out + ".png", "-report", out + ".json", "-table", out + ".tsv", *extra]
    runs = [measure(command) for _ in range(options.repeat)]
    seconds = statistics.median(r[0] for r in runs)
    megabytes = statistics.median(r[1] for r in runs)
    print(f"{name:44s} {seconds:8.1f} s {megabytes:9.0f} MB", flush=True)
    return seconds, megabytes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=os.path.join(HERE, "..", "build", "chromlat"))
    parser.add_argument("--work", default="/tmp/chromlat_scale")
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--only", type=int, choices=sorted(COOLERS))
    options = parser.parse_args()
    os.makedirs(options.work, exist_ok=True)
    resource.setrlimit(resource.RLIMIT_AS, (14_000_000 * 1024, 14_000_000 * 1024))  # a shared machine
    threads = ["-threads", str(options.threads)]
    if options.only in (None, 5000):
        pdb = ["-pdb", os.path.join(options.work, "out.pdb")]
        banded = run_case(options, "5,000 bins at 50 kb, banded", 5000, threads + pdb)
        dense = run_case(options, "5,000 bins at 50 kb, dense (-targets)", 5000,
                         threads + pdb + ["-targets", os.path.join(options.work, "targets.txt")])
        print(f"{'  banded / dense':44s} {banded[0] / dense[0]:8.2f}   {banded[1] / dense[1]:9.2f}")
    if options.only in (None, 25000):
        run_case(options, f"25,000 bins at 10 kb, {options.threads} threads", 25000, threads)
        run_case(options, "25,000 bins at 10 kb, 1 thread", 25000, ["-threads", "1"])
        run_case(options, f"25,000 bins at 10 kb without weights, {options.threads} threads", 25000, threads,
                 unbalanced=True)
    if options.only in (None, 50000):
        run_case(options, f"50,000 bins at 5 kb, {options.threads} threads", 50000, threads)


if __name__ == "__main__":
    main()
