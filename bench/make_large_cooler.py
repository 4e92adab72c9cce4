#!/usr/bin/python3
"""Writes a cooler of one 5000-bin chromosome with 10 million pixels, for timing the reader.

Usage: /usr/bin/python3 bench/make_large_cooler.py OUT.cool [BINS PIXELS BIN_SIZE]
       build/bench/contact_targets_bench --cooler OUT.cool chr1
BINS, PIXELS and BIN_SIZE default to 5000, 10,000,000 and 10,000; the cooler is balanced with
cooler's own iterative correction, so that its weight column is the one real files carry.
For a chromosome 1 at 10 kb: OUT.cool 25000 22000000 10000 (written in a few minutes).
Write them under /tmp: they are hundreds of megabytes.
"""
import sys

import cooler
import numpy as np
import pandas as pd

BINS = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
PIXELS = int(sys.argv[3]) if len(sys.argv) > 3 else 10_000_000
BIN_SIZE = int(sys.argv[4]) if len(sys.argv) > 4 else 10_000


def pixel_chunks(rng):
    """Row by row, an even share of each row of the upper triangle, PIXELS in all."""
    keep = PIXELS / (BINS * (BINS + 1) // 2)
    rows = []
    for first in range(BINS):
        width = BINS - first
        wanted = int(round(keep * width))
        second = first + np.sort(rng.choice(width, size=min(width, wanted), replace=False))
        counts = rng.poisson(50.0 / (1.0 + second - first)) + 1
        rows.append(pd.DataFrame({"bin1_id": first, "bin2_id": second, "count": counts}))
        if len(rows) == 250:
            yield pd.concat(rows, ignore_index=True)
            rows = []
    if rows:
        yield pd.concat(rows, ignore_index=True)


def main():
    rng = np.random.default_rng(5000)
    starts = np.arange(BINS) * BIN_SIZE
    bins = pd.DataFrame({"chrom": "chr1", "start": starts, "end": starts + BIN_SIZE})
    cooler.create_cooler(sys.argv[1], bins, pixel_chunks(rng), ordered=True, dtypes={"count": "int32"})
    cooler.balance_cooler(cooler.Cooler(sys.argv[1]), store=True, chunksize=PIXELS // 8 + 1)
    print(sys.argv[1], cooler.Cooler(sys.argv[1]).info["nnz"], "pixels")


if __name__ == "__main__":
    main()
