#!/usr/bin/python3
"""Writes the text contact fixtures of tests/data/text with cooler: the forms real pipelines hand
over, each beside what cooler itself makes of the same contacts. They come from a small cooler of
the first 1.5 Mb of chr2 and chrX of examples/sample.cool (30 bins of 50 kb each).

  ensembl.bg2         cooler dump --join of it renamed as Ensembl names chromosomes (2, X)
  ensembl_header.bg2  the same with --header
  chrX_ids.pairs      cooler dump -r chrX of it (bin ids across the whole genome: from 30)
  chrX.bg2            cooler dump --join -r chrX of it, the same pixels by position
  reads.pairs         4DN pairs of read pairs drawn with a fixed seed from its pixels (one read
                      pair per contact, positions inside the bins)
  reads.50kb.bg2      cooler cload pairs of reads.pairs at 50 kb, dumped with --join

Run from the repository root: /usr/bin/python3 tests/data/make_text_fixtures.py
"""
import os
import random
import subprocess
import sys
import tempfile

import cooler

SAMPLE = "examples/sample.cool"
OUT = "tests/data/text"
ENSEMBL = {"chr2": "2", "chrX": "X"}
BIN = 50000
SPAN = 1500000


def dump(args, path):
    with open(path, "w") as out:
        subprocess.run(["cooler", "dump"] + args, stdout=out, check=True)


def small_cooler(work, names):
    """The first SPAN of chr2 and chrX of the sample, its chromosomes named by names."""
    clr = cooler.Cooler(SAMPLE)
    bins = clr.bins()[:][["chrom", "start", "end"]]
    keep = bins["chrom"].isin(list(ENSEMBL)) & (bins["start"] < SPAN)
    ids = {old: new for new, old in enumerate(bins.index[keep])}
    small = bins[keep].reset_index(drop=True)
    small["chrom"] = small["chrom"].astype(str).map(names)
    pixels = clr.pixels()[:]
    pixels = pixels[pixels["bin1_id"].isin(ids) & pixels["bin2_id"].isin(ids)].copy()
    pixels["bin1_id"] = pixels["bin1_id"].map(ids)
    pixels["bin2_id"] = pixels["bin2_id"].map(ids)
    path = os.path.join(work, "small_%s.cool" % "_".join(sorted(names.values())))
    cooler.create_cooler(path, small, pixels.reset_index(drop=True), ordered=True)
    return path


def write_reads(path, source, rng):
    clr = cooler.Cooler(source)
    lines = ["## pairs format v1.0", "#shape: upper triangle"]
    lines += ["#chromsize: %s %d" % (name, SPAN) for name in ENSEMBL]
    lines.append("#columns: readID chr1 pos1 chr2 pos2 strand1 strand2")
    reads = 0
    for chrom in ("chrX", "chr2"):
        pixels = clr.matrix(balance=False, as_pixels=True, join=True).fetch(chrom)
        for row in pixels.itertuples():
            for _ in range(int(row.count)):
                pos1 = rng.randrange(row.start1, row.end1) + 1
                pos2 = rng.randrange(row.start2, row.end2) + 1
                reads += 1
                lines.append("read%d\t%s\t%d\t%s\t%d\t+\t-" % (reads, chrom, pos1, chrom, pos2))
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        ensembl = small_cooler(work, ENSEMBL)
        ucsc = small_cooler(work, {k: k for k in ENSEMBL})
        dump(["--join", ensembl], os.path.join(OUT, "ensembl.bg2"))
        dump(["--join", "--header", ensembl], os.path.join(OUT, "ensembl_header.bg2"))
        dump(["-r", "chrX", ucsc], os.path.join(OUT, "chrX_ids.pairs"))
        dump(["--join", "-r", "chrX", ucsc], os.path.join(OUT, "chrX.bg2"))
        reads = os.path.join(OUT, "reads.pairs")
        write_reads(reads, ucsc, random.Random(34))
        sizes = os.path.join(work, "sizes")
        with open(sizes, "w") as out:
            out.write("".join("%s\t%d\n" % (name, SPAN) for name in ENSEMBL))
        binned = os.path.join(work, "reads.cool")
        subprocess.run(["cooler", "cload", "pairs", "--chunksize", "100000", "-c1", "2", "-p1", "3", "-c2", "4", "-p2", "5",
                        sizes + ":%d" % BIN, reads, binned], check=True)
        dump(["--join", binned], os.path.join(OUT, "reads.50kb.bg2"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
