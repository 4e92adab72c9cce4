#!/usr/bin/python3
"""Wall time of the same run through the program and through the Python module, side by side.

Each case is run --repeat times in alternation, the program (a process writing -o to /dev/null) and
the module (from_contacts / from_distances in this process, its console captured), with the same
seed; the medians and their ratio (module / program) are printed, and the module's coordinates are
checked against the program's -table for the first seed. The program's time includes its start
(loading libhdf5 and the rest); the module's includes writing an array input to its scratch file.

Cases: the 60-bead example matrix; sample.cool chr2 in two stages (195 beads at 50 kb); yeast
chrIV from /work/shared/data (154 bins at 10 kb, one stage) and the same as an ensemble of 8 runs on
4 threads.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/python_module_bench.py [--binary build/chromlat]
       [--repeat 5] [--yeast /work/shared/data/yeast.10kb.cool]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import chromlat

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def cases(yeast):
    matrix = os.path.join(ROOT, "examples", "example_matrix.txt")
    cool = os.path.join(ROOT, "examples", "sample.cool")
    table = [
        ("example matrix, 60 beads", ["-i", matrix],
         lambda seed: chromlat.from_distances(np.loadtxt(matrix), seed=seed)),
        ("sample.cool chr2, two stages", ["-contacts", cool, "-chrom", "chr2"],
         lambda seed: chromlat.from_contacts(cool, chrom="chr2", seed=seed)),
    ]
    if os.path.exists(yeast):
        table += [
            ("yeast chrIV, 154 bins", ["-contacts", yeast, "-chrom", "chrIV"],
             lambda seed: chromlat.from_contacts(yeast, chrom="chrIV", seed=seed)),
            ("yeast chrIV, 8 runs on 4 threads", ["-contacts", yeast, "-chrom", "chrIV", "-runs", "8", "-threads", "4"],
             lambda seed: chromlat.from_contacts(yeast, chrom="chrIV", seed=seed, runs=8, threads=4)),
        ]
    return table


def timed(call):
    started = time.perf_counter()
    result = call()
    return time.perf_counter() - started, result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "chromlat"))
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--yeast", default="/work/shared/data/yeast.10kb.cool")
    options = parser.parse_args()
    print(f"{'case':36} {'program s':>10} {'module s':>10} {'ratio':>7}  same bits")
    with tempfile.TemporaryDirectory() as work:
        for name, arguments, call in cases(options.yeast):
            program, module, same = [], [], None
            for k in range(options.repeat):
                seed = 100 + k
                command = [options.binary, *arguments, "-seed", str(seed), "-o", os.devnull]
                if k == 0:
                    command += ["-table", os.path.join(work, "run.tsv")]
                seconds, ran = timed(lambda: subprocess.run(command, capture_output=True))
                assert ran.returncode == 0, ran.stdout
                program.append(seconds)
                seconds, model = timed(lambda: call(seed))
                module.append(seconds)
                if k == 0:
                    tables = sorted(f for f in os.listdir(work) if f.endswith(".tsv"))
                    table = np.loadtxt(os.path.join(work, tables[0]), skiprows=1, usecols=(3, 4, 5))
                    same = bool(np.array_equal(table, model.runs[0].coordinates))
                    for f in tables:
                        os.remove(os.path.join(work, f))
            a, b = statistics.median(program), statistics.median(module)
            print(f"{name:36} {a:10.3f} {b:10.3f} {b / a:7.2f}  {same}")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
