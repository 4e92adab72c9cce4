#!/usr/bin/python3
"""The workflow's decision whether a chromosome can be modelled, on a table of cases, and its
counts of bins with data on the small genome of make_genome_fixture.py, read with cooler.

Usage: chromosome_data_test.py SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(SOURCE, "workflow", "scripts"))
from chromosome_data import inspect, status_of  # noqa: E402

# bins, bins with data, measured pairs, stages, share needed -> status
STATUS_CASES = [
    (1, 1, 0, 1, 0.5, "skipped: 1 bin"),
    (0, 0, 0, 1, 0.5, "skipped: 0 bins"),
    (2, 2, 1, 1, 0.5, "modelled"),
    (10, 10, 45, 2, 0.5, "skipped: 10 bins; two stages need 11"),
    (1, 1, 0, 2, 0.5, "skipped: 1 bin"),
    (11, 11, 50, 2, 0.5, "modelled"),
    (30, 2, 1, 1, 0.5, "skipped: 28 of 30 bins without data"),
    (30, 15, 40, 1, 0.5, "modelled"),
    (30, 14, 40, 1, 0.5, "skipped: 16 of 30 bins without data"),
    (30, 2, 1, 1, 0.0, "modelled"),
    (30, 30, 0, 1, 0.5, "skipped: no contact between two bins with data"),
    (30, 30, 435, 1, 1.0, "modelled"),
]


class ChromosomeData(unittest.TestCase):
    def test_status_table(self):
        for bins, with_data, measured, stages, share, expected in STATUS_CASES:
            with self.subTest(bins=bins, with_data=with_data, stages=stages, share=share):
                self.assertEqual(status_of(bins, with_data, measured, stages, share), expected)

    def test_counts_of_the_small_genome(self):
        with tempfile.TemporaryDirectory() as folder:
            genome = os.path.join(folder, "genome.cool")
            subprocess.run(["/usr/bin/python3", os.path.join(SOURCE, "tests", "workflow", "make_genome_fixture.py"),
                            genome, os.path.join(SOURCE, "examples", "sample.mcool")], check=True)
            chr_y = inspect(genome, "chrY", True, 1, 0.5)
            self.assertEqual((chr_y["bins"], chr_y["masked_bins"], chr_y["pairs"], chr_y["measured_pairs"]),
                             (10, 8, 45, 1))
            self.assertEqual(chr_y["masked_residues"], list(range(3, 11)))
            self.assertEqual(chr_y["status"], "skipped: 8 of 10 bins without data")
            self.assertEqual(inspect(genome, "chrM", True, 1, 0.5)["status"], "skipped: 1 bin")
            # raw counts keep chrY's two bins that have contacts but no weight
            raw = inspect(genome, "chrY", False, 1, 0.5)
            self.assertEqual((raw["masked_bins"], raw["measured_pairs"]), (6, 2))
            self.assertEqual(raw["status"], "skipped: 6 of 10 bins without data")
            self.assertEqual(inspect(genome, "chr1", True, 1, 0.5)["masked_bins"], 2)
            self.assertEqual(inspect(genome, "chrX", True, 2, 0.5)["status"], "modelled")


if __name__ == "__main__":
    unittest.main()
