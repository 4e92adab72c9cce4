#!/usr/bin/python3
"""Prints a region of a cooler as the cooler library reads it, for the reader's tests.

Usage: cooler_reference.py URI REGION
Output: one line per bin "chrom start end weight id" (weight "none" without a weight column,
"nan" for a masked bin, else repr of the float; id the bin's row in the bins table), a line
"matrix", then the raw counts,
one row per line.
"""
import sys

import cooler
import numpy as np


def main():
    uri, region = sys.argv[1], sys.argv[2]
    clr = cooler.Cooler(uri)
    bins = clr.bins().fetch(region)
    for row in bins.itertuples():
        weight = "none" if "weight" not in bins.columns else ("nan" if np.isnan(row.weight) else repr(float(row.weight)))
        print(row.chrom, row.start, row.end, weight, row.Index)
    print("matrix")
    for row in clr.matrix(balance=False).fetch(region):
        print(" ".join(str(int(v)) for v in row))


if __name__ == "__main__":
    main()
