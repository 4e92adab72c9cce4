"""Writes a small valid cooler and copies of it spoiled one way each, for the reader's refusals.

Usage: make_bad_coolers.py FOLDER

FOLDER/good.cool holds one chromosome chr1 of 30 bins of 1 kb, every pixel of the upper
triangle (counts 1 + bin1 + bin2) and a weight column of ones. Each FOLDER/NAME.cool differs
from it as the function NAME below says; heap_loop.cool and chunk_rank_zero.cool have bytes of
their HDF5 structure changed, which drive the HDF5 library (1.10) into an endless allocation and a
division by zero.
"""
import re
import shutil
import struct
import sys

import cooler
import h5py
import numpy as np
import pandas as pd

BINS = 30
WIDTH = 1000


def write_good(path):
    bins = pd.DataFrame({"chrom": ["chr1"] * BINS, "start": np.arange(BINS) * WIDTH,
                         "end": np.arange(1, BINS + 1) * WIDTH, "weight": np.ones(BINS)})
    bin1, bin2 = np.triu_indices(BINS)
    pixels = pd.DataFrame({"bin1_id": bin1, "bin2_id": bin2, "count": 1 + bin1 + bin2})
    cooler.create_cooler(path, bins, pixels, columns=["count"], dtypes={"count": np.int32})


def replace(f, name, values):
    """A dataset written anew with other values (and so perhaps another length or type)."""
    del f[name]
    f.create_dataset(name, data=values)


def unwritten(f, name, length, dtype):
    """A dataset that claims length elements, none of them written."""
    del f[name]
    f.create_dataset(name, shape=(length,), dtype=dtype, chunks=(1 << 16,), maxshape=(None,))


def zero_width(f):
    f["bins/end"][:] = f["bins/start"][:]


def wide(f, name, at, value):
    """One element of a bin table set to a value that needs 64 bits."""
    values = f[name][:].astype(np.int64)
    values[at] = value
    replace(f, name, values)


def huge_bins(f):
    wide(f, "bins/start", 0, -(2 ** 62))
    wide(f, "bins/end", 0, 2 ** 62)


def bins_beyond_length(f):
    wide(f, "bins/end", 29, 2 ** 62)


def bins_going_back(f):
    f["bins/start"][7] = 3 * WIDTH


def bin2_huge(f):
    f["pixels/bin2_id"][3] = 10 ** 12


def bin2_negative(f):
    f["pixels/bin2_id"][3] = -5


def offset_short(f):
    f["indexes/bin1_offset"][BINS] = f["indexes/bin1_offset"][BINS] - 10


def length_zero(f):
    f["chroms/length"][0] = 0


def negative_weight(f):
    f["bins/weight"][4] = -0.5


def unsorted_pixels(f):
    f["pixels/bin2_id"][1:3] = [2, 1]


def duplicate_pixel(f):
    f["pixels/bin2_id"][2] = 1


def ends_shorter(f):
    replace(f, "bins/end", f["bins/end"][:-1])


def unwritten_lengths(f):
    unwritten(f, "chroms/length", 2 ** 30, np.int64)


def huge_names(f):
    del f["chroms/name"]
    f.create_dataset("chroms/name", shape=(1,), dtype="S%d" % 2 ** 30)


def unwritten_pixels(f, length=2 ** 31):
    for name in ("bin1_id", "bin2_id", "count"):
        unwritten(f, "pixels/" + name, length, f["pixels/" + name].dtype)
    f["indexes/bin1_offset"][BINS] = length


def unwritten_pixels_2_40(f):
    unwritten_pixels(f, 2 ** 40)


def bin_size_array(f):
    f.attrs["bin-size"] = np.full(1000, WIDTH)


def bin_size_pair(f):
    f.attrs["bin-size"] = np.full(2, WIDTH)


def bin_size_float(f):
    f.attrs["bin-size"] = float(WIDTH)


def bin_size_wrong(f):
    f.attrs["bin-size"] = 500 * WIDTH


def bin_size_huge(f):
    f.attrs["bin-size"] = 2 ** 62


def count_wide(f):
    """Counts of a 1540-byte integer type, which libhdf5 converts by reading past its buffers."""
    del f["pixels/count"]
    wide_type = h5py.h5t.STD_I64LE.copy()
    wide_type.set_size(1540)
    space = h5py.h5s.create_simple((BINS * (BINS + 1) // 2,))
    dataset = h5py.h5d.create(f.id, b"pixels/count", wide_type, space)
    values = np.zeros((BINS * (BINS + 1) // 2, 1540), np.uint8)
    values[:, 0] = 1
    dataset.write(h5py.h5s.ALL, h5py.h5s.ALL, values, wide_type)


def count_text(f):
    replace(f, "pixels/count", f["pixels/count"][:].astype("S4"))


def weight_long_double(f):
    replace(f, "bins/weight", f["bins/weight"][:].astype(np.longdouble))


SPOILED = [zero_width, huge_bins, bins_beyond_length, bins_going_back, bin2_huge, bin2_negative,
           offset_short, length_zero, negative_weight, unsorted_pixels, duplicate_pixel, ends_shorter,
           unwritten_lengths, huge_names, unwritten_pixels, unwritten_pixels_2_40, bin_size_array,
           bin_size_pair, bin_size_float, bin_size_wrong, bin_size_huge, count_wide, count_text,
           weight_long_double]


def heap_loop(path):
    """The root group's local heap with a free list whose block names itself as the next one."""
    data = bytearray(open(path, "rb").read())
    assert data[8] == 0, "superblock version 0 expected"
    heap = struct.unpack_from("<Q", data, 88)[0]  # the root symbol table entry's heap address
    assert data[heap:heap + 4] == b"HEAP"
    free, segment = struct.unpack_from("<QQ", data, heap + 16)
    struct.pack_into("<Q", data, segment + free, free)
    open(path, "wb").write(data)


def chunk_rank_zero(path):
    """The first chunked layout message (version 3) with a dimensionality of 0."""
    data = bytearray(open(path, "rb").read())
    layout = re.search(rb"\x03\x02\x02.{8}\x01\x00\x00\x00", data, re.S).start()
    data[layout + 2] = 0
    open(path, "wb").write(data)


def write_duplicate_names(path):
    """Two chromosomes, both named chr1."""
    chroms = ["chr1"] * (BINS // 2) + ["chr2"] * (BINS // 2)
    starts = np.tile(np.arange(BINS // 2) * WIDTH, 2)
    bins = pd.DataFrame({"chrom": chroms, "start": starts, "end": starts + WIDTH})
    bin1, bin2 = np.triu_indices(BINS)
    pixels = pd.DataFrame({"bin1_id": bin1, "bin2_id": bin2, "count": 1 + bin1 + bin2})
    cooler.create_cooler(path, bins, pixels)
    with h5py.File(path, "r+") as f:
        f["chroms/name"][1] = b"chr1"


def main(folder):
    good = folder + "/good.cool"
    write_good(good)
    for spoil in SPOILED:
        path = "%s/%s.cool" % (folder, spoil.__name__)
        shutil.copy(good, path)
        with h5py.File(path, "r+") as f:
            spoil(f)
    for spoil in (heap_loop, chunk_rank_zero):
        path = "%s/%s.cool" % (folder, spoil.__name__)
        shutil.copy(good, path)
        spoil(path)
    write_duplicate_names(folder + "/duplicate_names.cool")
    with h5py.File(folder + "/empty_resolutions.mcool", "w") as f:
        f.create_group("resolutions")
    with h5py.File(folder + "/resolutions_dataset.mcool", "w") as f:
        f["resolutions"] = np.arange(3)


if __name__ == "__main__":
    main(sys.argv[1])
