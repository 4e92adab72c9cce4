"""Writes one small cooler per way of storing its pixel table, for the reader's chunk decoding.

Usage: make_chunked_coolers.py FOLDER

Each FOLDER/NAME.cool holds chr1 of 40 bins of 1 kb, a pixel for every pair whose bins sum to
no multiple of 3, counts 1 + bin1 * bin2, and a weight column of ones; the pixel table is
stored anew in chunks of 7 elements, as the entry NAME below says.
"""
import sys

import cooler
import h5py
import numpy as np
import pandas as pd

BINS = 40
WIDTH = 1000
STORAGE = {
    "shuffled_deflate": dict(compression="gzip", compression_opts=6, shuffle=True, chunks=(7,)),
    "deflate": dict(compression="gzip", shuffle=False, chunks=(7,)),
    "unfiltered": dict(chunks=(7,)),
    "checksummed": dict(compression="gzip", shuffle=True, fletcher32=True, chunks=(7,)),
    "float_counts": dict(compression="gzip", shuffle=True, chunks=(7,)),
}


def main():
    bins = pd.DataFrame({"chrom": "chr1", "start": np.arange(BINS) * WIDTH,
                         "end": np.arange(1, BINS + 1) * WIDTH, "weight": np.ones(BINS)})
    bin1, bin2 = np.triu_indices(BINS)
    keep = (bin1 + bin2) % 3 != 0
    for name, h5opts in STORAGE.items():
        counts = 1 + bin1[keep] * bin2[keep]
        dtype = np.float64 if name == "float_counts" else np.int32
        pixels = pd.DataFrame({"bin1_id": bin1[keep], "bin2_id": bin2[keep], "count": counts.astype(dtype)})
        path = f"{sys.argv[1]}/{name}.cool"
        cooler.create_cooler(path, bins, pixels, columns=["count"], dtypes={"count": dtype})
        with h5py.File(path, "r+") as f:
            for column in ("bin1_id", "bin2_id", "count"):
                values = f["pixels/" + column][:]
                del f["pixels/" + column]
                f.create_dataset("pixels/" + column, data=values, **h5opts)


if __name__ == "__main__":
    main()
