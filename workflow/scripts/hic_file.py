"""What the workflow reads of a Juicer .hic file (format versions 8 and 9) before any job: its
chromosomes and base-pair resolutions from the header, and for one chromosome at one resolution
its records from the footer's master index and the matrix's zlib blocks, as the format's
published description lays them out. chromlat itself reads the file for the models; this reads
only what decides whether a chromosome can be modelled.
"""
import math
import struct
import zlib

import numpy as np

MAGIC = b"HIC\0"
VERSIONS = (8, 9)
WHOLE_GENOME = "ALL"  # Juicer's whole-genome view, no chromosome


def is_hic(path):
    try:
        with open(path, "rb") as f:
            return f.read(len(MAGIC)) == MAGIC
    except OSError:
        return False


class Reader:
    """Little-endian numbers and NUL-ended strings from a position of bytes; a read past the end is
    refused as a corrupt file."""

    def __init__(self, data, at, what):
        self.data, self.at, self.what = data, at, what

    def take(self, size):
        if size < 0 or self.at + size > len(self.data):
            raise ValueError(f"corrupt .hic file: {self.what} ends before its last field")
        piece = self.data[self.at:self.at + size]
        self.at += size
        return piece

    def number(self, code):
        return struct.unpack("<" + code, self.take(struct.calcsize(code)))[0]

    def string(self):
        end = self.data.find(b"\0", self.at)
        if end < 0:
            raise ValueError(f"corrupt .hic file: {self.what} ends in the middle of a string")
        text = self.data[self.at:end].decode("utf-8", "replace")
        self.at = end + 1
        return text


class HicFile:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        self.path = path
        header = Reader(self.data, 0, "the header")
        if header.take(4) != MAGIC:
            raise ValueError(f"{path} is not a .hic file")
        self.version = header.number("i")
        if self.version not in VERSIONS:
            raise ValueError(f"{path} is a .hic file of format version {self.version}; versions 8 and 9 are read")
        self.wide = self.version >= 9
        self.footer = header.number("q")
        header.string()  # the genome
        if self.wide:
            header.number("q")
            header.number("q")
        for _ in range(2 * header.number("i")):
            header.string()  # attributes
        self.chromosomes = []
        for _ in range(header.number("i")):
            name = header.string()
            self.chromosomes.append((name, header.number("q" if self.wide else "i")))
        self.resolutions = [header.number("i") for _ in range(header.number("i"))]

    def names(self):
        return [name for name, _ in self.chromosomes if name != WHOLE_GENOME]

    def matrix_entry(self, index):
        footer = Reader(self.data, self.footer, "the footer")
        footer.number("q" if self.wide else "i")
        for _ in range(footer.number("i")):
            key, position, size = footer.string(), footer.number("q"), footer.number("i")
            if key == f"{index}_{index}":
                return position, size
        return None

    def blocks(self, entry, bin_size):
        matrix = Reader(self.data, entry[0], "a matrix")
        matrix.number("i")
        matrix.number("i")
        for _ in range(matrix.number("i")):
            unit = matrix.string()
            matrix.take(20)
            size = matrix.number("i")
            matrix.take(8)
            count = matrix.number("i")
            index = [(matrix.number("i"), matrix.number("q"), matrix.number("i")) for _ in range(count)]
            if unit == "BP" and size == bin_size:
                return [(position, length) for _, position, length in index]
        return []

    def records(self, chrom, bin_size):
        """(x, y, value) of every record of chrom with itself at bin_size."""
        index = [name for name, _ in self.chromosomes].index(chrom)
        entry = self.matrix_entry(index)
        if entry is None:
            return
        for position, length in self.blocks(entry, bin_size):
            yield from self.block_records(zlib.decompress(self.data[position:position + length]))

    def block_records(self, data):
        block = Reader(data, 0, "a block")
        block.number("i")
        x0, y0 = block.number("i"), block.number("i")
        value_code = "f" if block.number("b") == 1 else "h"
        x_code = y_code = "h"
        if self.wide:
            x_code = "i" if block.number("b") == 1 else "h"
            y_code = "i" if block.number("b") == 1 else "h"
        representation = block.number("b")
        if representation == 1:
            for _ in range(block.number(y_code)):
                y = y0 + block.number(y_code)
                for _ in range(block.number(x_code)):
                    x = x0 + block.number(x_code)
                    yield x, y, block.number(value_code)
        elif representation == 2:
            values, width = block.number("i"), block.number("h")
            for k in range(values):
                value = block.number(value_code)
                if (value_code == "h" and value == -32768) or (value_code == "f" and math.isnan(value)):
                    continue
                yield x0 + k % width, y0 + k // width, value
        else:
            raise ValueError(f"corrupt .hic file: a block of the unknown representation {representation}")


def contact_group(path, resolution):
    """As contact_file.contact_group for a cooler: the URI of the resolution ("auto": the coarsest),
    its bin size and the chromosomes."""
    hic = HicFile(path)
    if not hic.resolutions:
        raise ValueError(f"config: {path} holds no base-pair resolution")
    chosen = max(hic.resolutions) if resolution == "auto" else resolution
    if chosen not in hic.resolutions:
        raise ValueError(f"config: {path} holds the resolutions {sorted(hic.resolutions)} (bp), not {resolution}")
    return f"{path}::/resolutions/{chosen}", chosen, hic.names()


def bins_with_data(uri, chrom):
    """Per bin of chrom: whether it has a contact with another of its bins; and the measured pairs of
    such bins. Records beyond the chromosome's last bin are left out, as chromlat leaves them."""
    path, _, group = uri.partition("::")
    hic = HicFile(path)
    bin_size = int(group.rsplit("/", 1)[-1]) if group else hic.resolutions[0]
    length = dict(hic.chromosomes)[chrom]
    bins = -(-length // bin_size)
    has_data = np.zeros(bins, dtype=bool)
    pairs = []
    for x, y, value in hic.records(chrom, bin_size):
        if x != y and value > 0 and x < bins and y < bins:
            has_data[x] = has_data[y] = True
            pairs.append((x, y))
    measured = sum(1 for x, y in set(pairs) if has_data[x] and has_data[y])
    return has_data, measured
