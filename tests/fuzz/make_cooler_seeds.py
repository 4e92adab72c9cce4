"""Writes the seeds of the cooler fuzzer: small valid coolers, written with h5py in the layout of
the cooler library (version 3, one chromosome or two, with and without weights) but with small
unchunked datasets, so that a mutation of a few bytes reaches the HDF5 structures as often as
the values; one in the newest file format, whose groups are smaller. Usage: make_cooler_seeds.py FOLDER
"""
import sys

import h5py
import numpy as np


def write(path, chroms, weights, chunked, libver="earliest"):
    names = [name for name, _ in chroms]
    bins, offsets = [], [0]
    for index, (_, lengths) in enumerate(chroms):
        starts = np.arange(0, lengths, 1000)
        bins += [(index, start, min(start + 1000, lengths)) for start in starts]
        offsets.append(len(bins))
    n = len(bins)
    bin1, bin2 = np.triu_indices(n)
    keep = bin2 - bin1 < 3
    bin1, bin2 = bin1[keep], bin2[keep]
    options = {"chunks": True, "compression": "gzip"} if chunked else {}
    with h5py.File(path, "w", libver=libver) as f:
        f.attrs["format"] = "HDF5::Cooler"
        f.attrs["format-version"] = 3
        f.attrs["bin-size"] = 1000
        f.create_dataset("chroms/name", data=np.array(names, dtype="S"), **options)
        f.create_dataset("chroms/length", data=np.array([length for _, length in chroms], dtype=np.int32), **options)
        f.create_dataset("bins/chrom", data=np.array([b[0] for b in bins], dtype=np.int32), **options)
        f.create_dataset("bins/start", data=np.array([b[1] for b in bins], dtype=np.int32), **options)
        f.create_dataset("bins/end", data=np.array([b[2] for b in bins], dtype=np.int32), **options)
        if weights:
            values = np.ones(n)
            values[1] = np.nan
            f.create_dataset("bins/weight", data=values, **options)
        f.create_dataset("pixels/bin1_id", data=bin1.astype(np.int64), **options)
        f.create_dataset("pixels/bin2_id", data=bin2.astype(np.int64), **options)
        f.create_dataset("pixels/count", data=(1 + bin1 + bin2).astype(np.int32), **options)
        f.create_dataset("indexes/chrom_offset", data=np.array(offsets, dtype=np.int64), **options)
        rows = np.searchsorted(bin1, np.arange(n + 1))
        f.create_dataset("indexes/bin1_offset", data=rows.astype(np.int64), **options)


def main(folder):
    write(folder + "/one_chrom", [("chr1", 6000)], weights=True, chunked=False)
    write(folder + "/two_chroms", [("chr1", 4000), ("chr2", 3500)], weights=False, chunked=False, libver="latest")
    write(folder + "/chunked", [("chr1", 5000)], weights=True, chunked=True)


if __name__ == "__main__":
    main(sys.argv[1])
