#!/usr/bin/python3
"""Writes a small whole-genome cooler for the workflow's test: the sample's 500 kb chromosomes
(chr1, chr2, chrX, balanced, with masked bins), a chrY of 10 bins of which only two hold data (as
in a female cell line; two more share a contact but have no weight) and a one-bin chrM, with the
cooler library.

With --awkward-names, the chromosomes a path or URL cannot take as they are: chr1 renamed
chr/slash, chr2 chrÜ (UTF-8, which the cooler library cannot decode), chrX a name of 3,000
characters, and no bin-size attribute (chromlat takes the first bin's width).

Usage: make_genome_fixture.py OUT.cool [SAMPLE.mcool] [--awkward-names]
"""
import sys

import cooler
import h5py
import numpy as np
import pandas as pd

BIN_SIZE = 500000
CHRY_BINS = 10
CHRM_LENGTH = 16569

AWKWARD_NAMES = {"chr1": "chr/slash", "chr2": "chrÜ", "chrX": "X" * 3000}

awkward = "--awkward-names" in sys.argv
arguments = [argument for argument in sys.argv[1:] if argument != "--awkward-names"]
out = arguments[0]
sample = cooler.Cooler(f"{arguments[1] if len(arguments) > 1 else 'examples/sample.mcool'}::/resolutions/{BIN_SIZE}")
bins = sample.bins()[:]
pixels = sample.pixels()[:]
first_y = len(bins)
chr_y = pd.DataFrame({"chrom": "chrY", "start": np.arange(CHRY_BINS) * BIN_SIZE,
                      "end": np.arange(1, CHRY_BINS + 1) * BIN_SIZE, "weight": np.nan})
chr_y.loc[[0, 1], "weight"] = 1.0
chr_m = pd.DataFrame({"chrom": ["chrM"], "start": [0], "end": [CHRM_LENGTH], "weight": [1.0]})
bins = pd.concat([bins, chr_y, chr_m], ignore_index=True)
# chrY: bins 1 and 2 share contacts; bins 3 and 4 too, but their weights are NaN (masked by balancing)
extra = pd.DataFrame({"bin1_id": [first_y, first_y, first_y + 1, first_y + 2, first_y + CHRY_BINS],
                      "bin2_id": [first_y, first_y + 1, first_y + 1, first_y + 3, first_y + CHRY_BINS],
                      "count": [40, 12, 35, 5, 90]})
pixels = pd.concat([pixels, extra], ignore_index=True)
chromsizes = pd.concat([sample.chromsizes, pd.Series({"chrY": CHRY_BINS * BIN_SIZE, "chrM": CHRM_LENGTH})])
bins["chrom"] = pd.Categorical(bins["chrom"].astype(str), categories=list(chromsizes.index), ordered=True)
cooler.create_cooler(out, bins, pixels, ordered=True, dtypes={"count": np.int32})

if awkward:
    with h5py.File(out, "r+") as f:
        names = [AWKWARD_NAMES.get(name.decode(), name.decode()).encode() for name in f["chroms/name"][:]]
        del f["chroms/name"]
        f.create_dataset("chroms/name", data=np.array(names, dtype=f"S{max(len(name) for name in names)}"))
        del f.attrs["bin-size"]
