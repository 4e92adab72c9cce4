#!/usr/bin/python3
"""Writes small .hic files of format versions 8 and 9 from the format's published description,
for the reader's tests and as the seeds of its fuzzer. Both hold the same contacts:

  chromosomes ALL, chr1 (1000 bp) and 2 (450 bp); resolutions 100 and 50 bp;
  at 100 bp, chr1 holds the count i + 2j + 1 at bins i <= j with (i + j) % 3 == 0, in blocks of 4
  bins numbered as each version numbers them: the block of most records dense (float values,
  NaN where there is none), the others lists of rows (short values; in version 9 the columns as
  ints); at 50 bp the diagonal, count 1, one list of rows;
  a KR vector for chr1 at 100 bp: bin k holds k + 1, bin 3 NaN; a VC vector for 2.

Usage: make_synthetic_hic.py FOLDER  (writes synthetic.v8.hic and synthetic.v9.hic)
"""
import math
import os
import struct
import sys
import zlib

CHROMS = [("ALL", 1), ("chr1", 1000), ("2", 450)]
RESOLUTIONS = [100, 50]


def count(i, j):
    return i + 2 * j + 1 if (i + j) % 3 == 0 else 0


class Out:
    def __init__(self):
        self.data = bytearray()

    def i8(self, v): self.data += struct.pack("<b", v)
    def i16(self, v): self.data += struct.pack("<h", v)
    def i32(self, v): self.data += struct.pack("<i", v)
    def i64(self, v): self.data += struct.pack("<q", v)
    def f32(self, v): self.data += struct.pack("<f", v)
    def f64(self, v): self.data += struct.pack("<d", v)
    def s(self, text): self.data += text.encode() + b"\0"
    def at(self): return len(self.data)


def block_header(out, version, cells, float_values, representation):
    out.i32(len(cells))
    out.i32(min(x for x, _ in cells))  # binXOffset
    out.i32(min(y for _, y in cells))  # binYOffset
    out.i8(1 if float_values else 0)
    if version >= 9:
        out.i8(1)  # int x positions and counts: the wide form
        out.i8(0)  # short y positions and counts
    out.i8(representation)


def rows_block(version, cells, wide_x):
    """cells: {(x, y): value} as a list of rows by y, short values."""
    out = Out()
    block_header(out, version, cells, False, 1)
    x0 = min(x for x, _ in cells)
    y0 = min(y for _, y in cells)
    ys = sorted({y for _, y in cells})
    out.i16(len(ys))
    for y in ys:
        row = sorted(x for x, yy in cells if yy == y)
        out.i16(y - y0)
        (out.i32 if wide_x else out.i16)(len(row))
        for x in row:
            (out.i32 if wide_x else out.i16)(x - x0)
            out.i16(int(cells[(x, y)]))
    return zlib.compress(bytes(out.data))


def dense_block(version, cells, x0, y0, width, height):
    out = Out()
    block_header(out, version, cells, True, 2)
    out.i32(width * height)
    out.i16(width)
    for k in range(width * height):
        x, y = x0 + k % width, y0 + k // width
        out.f32(cells.get((x, y), math.nan))
    return zlib.compress(bytes(out.data))


BLOCK_BINS = 4
BLOCK_COLUMNS = 3


def block_number(version, x, y):
    """Where a record of an intrachromosomal matrix is kept: version 8 by rows and columns of the
    grid, version 9 along the diagonal and, in blocks doubling in size, away from it."""
    if version < 9:
        return (y // BLOCK_BINS) * BLOCK_COLUMNS + x // BLOCK_BINS
    along = (x + y) // 2 // BLOCK_BINS
    away = int(math.log2(1 + abs(x - y) / math.sqrt(2) / BLOCK_BINS))
    return away * BLOCK_COLUMNS + along


def grouped_blocks(version, cells):
    groups = {}
    for (x, y), value in cells.items():
        groups.setdefault(block_number(version, x, y), {})[(x, y)] = value
    largest = max(groups, key=lambda n: len(groups[n]))
    out = []
    for number in sorted(groups):
        group = groups[number]
        if number == largest:
            xs = [x for x, _ in group]
            ys = [y for _, y in group]
            data = dense_block(version, group, min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
        else:
            data = rows_block(version, group, version >= 9)
        out.append((number, data))
    return out


def chr1_blocks(version):
    cells = {(i, j): count(i, j) for j in range(10) for i in range(j + 1) if count(i, j)}
    return grouped_blocks(version, cells)


def write(path, version):
    out = Out()
    out.data += b"HIC\0"
    out.i32(version)
    footer_slot = out.at()
    out.i64(0)
    out.s("synthetic")
    nvi_slot = out.at()
    if version >= 9:
        out.i64(0)
        out.i64(0)
    out.i32(1)
    out.s("software")
    out.s("chromlat tests")
    out.i32(len(CHROMS))
    for name, length in CHROMS:
        out.s(name)
        (out.i64 if version >= 9 else out.i32)(length)
    out.i32(len(RESOLUTIONS))
    for size in RESOLUTIONS:
        out.i32(size)
    out.i32(0)  # fragment resolutions
    blocks = {100: chr1_blocks(version), 50: grouped_blocks(version, {(k, k): 1 for k in range(9)})}
    placed = {}
    for size, compressed in blocks.items():
        placed[size] = []
        for number, data in compressed:
            placed[size].append((number, out.at(), len(data)))
            out.data += data
    matrix_at = out.at()
    out.i32(1)
    out.i32(1)
    out.i32(len(RESOLUTIONS))
    for index, size in enumerate(RESOLUTIONS):
        out.s("BP")
        out.i32(index)
        out.f32(0.0)
        out.i32(0)
        out.f32(0.0)
        out.f32(0.0)
        out.i32(size)
        out.i32(BLOCK_BINS)
        out.i32(BLOCK_COLUMNS)
        out.i32(len(placed[size]))
        for number, position, length in placed[size]:
            out.i32(number)
            out.i64(position)
            out.i32(length)
    matrix_size = out.at() - matrix_at
    vectors = []
    value = out.f32 if version >= 9 else out.f64
    for kind, chrom, values in (("KR", 1, [math.nan if k == 3 else k + 1.0 for k in range(10)]),
                                ("VC", 2, [1.0] * 5)):
        position = out.at()
        (out.i64 if version >= 9 else out.i32)(len(values))
        for v in values:
            value(v)
        vectors.append((kind, chrom, position, out.at() - position))
    footer_at = out.at()
    expected_slot = out.at()
    (out.i64 if version >= 9 else out.i32)(0)
    after_slot = out.at()
    out.i32(1)
    out.s("1_1")
    out.i64(matrix_at)
    out.i32(matrix_size)
    out.i32(0)  # expected value vectors
    expected_bytes = out.at() - after_slot
    out.i32(0)  # normalized expected value vectors
    nvi_at = out.at()
    out.i32(len(vectors))
    for kind, chrom, position, length in vectors:
        out.s(kind)
        out.i32(chrom)
        out.s("BP")
        out.i32(100)
        out.i64(position)
        (out.i64 if version >= 9 else out.i32)(length)
    nvi_length = out.at() - nvi_at
    struct.pack_into("<q", out.data, footer_slot, footer_at)
    struct.pack_into("<q" if version >= 9 else "<i", out.data, expected_slot, expected_bytes)
    if version >= 9:
        struct.pack_into("<qq", out.data, nvi_slot, nvi_at, nvi_length)
    with open(path, "wb") as f:
        f.write(out.data)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for version in (8, 9):
        write(os.path.join(folder, "synthetic.v%d.hic" % version), version)
    return 0


if __name__ == "__main__":
    sys.exit(main())
