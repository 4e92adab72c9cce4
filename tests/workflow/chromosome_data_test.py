#!/usr/bin/python3
"""The workflow's decision whether a chromosome can be modelled, on a table of cases, and its
counts of bins with data on the small genome of make_genome_fixture.py; what the configuration
reads of the contact file, the chromosomes' folders and the extra_args it refuses, on tables of
cases and on the genome with names a path cannot take.

Usage: chromosome_data_test.py SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(SOURCE, "workflow", "scripts"))
from chromosome_data import data_warning, inspect, status_of  # noqa: E402
from contact_file import chromosome_folders, contact_group, extra_arguments, resolution_of  # noqa: E402

# bins, bins with data, measured pairs, stages, share needed -> status
STATUS_CASES = [
    (1, 1, 0, 1, 0.5, "skipped: 1 bin"),
    (0, 0, 0, 1, 0.5, "skipped: 0 bins"),
    (2, 2, 1, 1, 0.5, "modelled"),
    (10, 10, 45, 2, 0.5, "skipped: 10 bins; two stages need 11"),
    (1, 1, 0, 2, 0.5, "skipped: 1 bin"),
    (11, 11, 50, 2, 0.5, "modelled"),
    (30, 2, 1, 1, 0.5, "skipped: 28 of 30 bins without data"),
    (30, 15, 40, 1, 0.5, "modelled"),  # exactly half passes
    (24, 12, 40, 1, 0.5, "modelled"),
    (30, 14, 40, 1, 0.5, "skipped: 16 of 30 bins without data"),
    (30, 2, 1, 1, 0.0, "modelled"),
    (30, 30, 0, 1, 0.5, "skipped: no contact between two bins with data"),
    (30, 30, 435, 1, 1.0, "modelled"),
]


LONG = "X" * 3000
# name -> folder; None: a hashed folder of the plain part given
FOLDER_CASES = [
    ("chr1", "chr1"),
    ("scaffold_12.3+b", "scaffold_12.3+b"),
    ("chr/slash", "_chr_slash_"),
    ("chrÜ", "_chr_"),
    ("Ω", "_"),
    (LONG, "_" + "X" * 40 + "_"),
    ("logs", "_logs_"),
    ("3Dmol", "_3Dmol_"),
    ("index.html", "_index.html_"),
    (".hidden", "_hidden_"),
    ("..", "_"),
    ("a" * 101, "_" + "a" * 40 + "_"),
]

EXTRA_CASES = [
    ("", []),
    ("-t 20 -d1 6", ["-t", "20", "-d1", "6"]),
    ("-o x.txt", "config: extra_args may not give -o: every job sets it (the workflow names every job's files "
                 "itself)"),
    ("-t 5 -seed 3", "config: extra_args may not give -seed: every job sets it (set the key seed instead)"),
    ("-chrom chr2", "config: extra_args may not give -chrom: every job sets it (set the key chromosomes instead)"),
    ("-t '20", "config: extra_args \"-t '20\" cannot be split into words (No closing quotation)"),
]


class Configuration(unittest.TestCase):
    def test_folders(self):
        for name, folder in FOLDER_CASES:
            with self.subTest(name=name[:20]):
                [made] = chromosome_folders([name])
                if folder == name:
                    self.assertEqual(made, name)
                else:
                    self.assertTrue(made.startswith(folder), made)
                    self.assertRegex(made[len(folder):], r"^[0-9a-f]{12}$")
        folders = chromosome_folders([name for name, _ in FOLDER_CASES] + ["chr_slash", "chr?slash"])
        self.assertEqual(len(set(folders)), len(folders))
        with self.assertRaisesRegex(ValueError, "config: the chromosome 'chr2' is listed twice"):
            chromosome_folders(["chr2", "chr1", "chr2"])

    def test_extra_arguments(self):
        for text, expected in EXTRA_CASES:
            with self.subTest(text=text):
                if isinstance(expected, list):
                    self.assertEqual(extra_arguments(text), expected)
                else:
                    with self.assertRaises(ValueError) as refused:
                        extra_arguments(text)
                    self.assertEqual(str(refused.exception), expected)

    def test_resolution_key(self):
        self.assertEqual([resolution_of(v) for v in ["auto", " AUTO", 500000, "10000"]], ["auto", "auto", 500000, 10000])
        for value in [0, "0.5", "-5", "10kb"]:
            with self.subTest(value=value), self.assertRaisesRegex(ValueError, "config: resolution must be auto"):
                resolution_of(value)

    def test_contact_file(self):
        mcool = os.path.join(SOURCE, "examples", "sample.mcool")
        self.assertEqual(contact_group(mcool, "auto")[:2], (f"{mcool}::/resolutions/500000", 500000))
        self.assertEqual(contact_group(mcool, 50000), (f"{mcool}::/resolutions/50000", 50000, ["chr1", "chr2", "chrX"]))
        with self.assertRaisesRegex(ValueError, r"holds the resolutions \[50000, 100000, 250000, 500000\] \(bp\), not 7"):
            contact_group(mcool, 7)
        with tempfile.TemporaryDirectory() as folder:
            awkward = os.path.join(folder, "awkward.cool")
            plain = os.path.join(folder, "plain.cool")
            fixture = os.path.join(SOURCE, "tests", "workflow", "make_genome_fixture.py")
            subprocess.run(["/usr/bin/python3", fixture, awkward, mcool, "--awkward-names"], check=True)
            subprocess.run(["/usr/bin/python3", fixture, plain, mcool], check=True)
            # without bin-size, the first bin's width
            self.assertEqual(contact_group(awkward, "auto"), (awkward, 500000, ["chr/slash", "chrÜ", LONG, "chrY", "chrM"]))
            with self.assertRaisesRegex(ValueError, "has bins of 500000 bp, not 50000; leave resolution at auto"):
                contact_group(awkward, 50000)
            for name, renamed in [("chr1", "chr/slash"), ("chr2", "chrÜ"), ("chrX", LONG)]:
                with self.subTest(chrom=name):
                    counts = inspect(plain, name, True, 1, 0.5)
                    counts_renamed = inspect(awkward, renamed, True, 1, 0.5)
                    self.assertEqual(counts_renamed.pop("chromosome"), renamed)
                    counts.pop("chromosome")
                    self.assertEqual(counts_renamed, counts)


class ChromosomeData(unittest.TestCase):
    def test_half_masked_models_are_flagged(self):
        half = "12 of 24 bins without data: the model rests on half the chromosome or less"
        self.assertEqual([data_warning(24, m) for m in (11, 12, 13)],
                         ["", half, half.replace("12 of", "13 of")])
        self.assertEqual([data_warning(0, 0), data_warning(1, 0), data_warning(1, 1)],
                         ["", "", "1 of 1 bins without data: the model rests on half the chromosome or less"])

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

    def test_counts_of_hic_files(self):
        """The .hic files' bins with data as chromlat masks them ("Contacts: 100 bins, 8 masked" for
        chromosome 1 of the straw file), in both format versions, and the URI of a resolution."""
        data = os.path.join(SOURCE, "tests", "data", "hic")
        straw = os.path.join(data, "hg19.2500kb.straw-test.hic")
        uri, size, names = contact_group(straw, "auto")
        self.assertEqual((uri, size, len(names), names[0], names[-1]),
                         (straw + "::/resolutions/2500000", 2500000, 25, "1", "MT"))
        one = inspect(uri, "1", True, 1, 0.5)
        self.assertEqual((one["bins"], one["masked_bins"], one["status"]), (100, 8, "modelled"))
        self.assertEqual(inspect(uri, "MT", True, 1, 0.5)["status"], "skipped: 1 bin")
        for version in (8, 9):
            synthetic = os.path.join(data, f"synthetic.v{version}.hic")
            uri, size, names = contact_group(synthetic, 100)
            self.assertEqual((size, names), (100, ["chr1", "2"]))
            chr1 = inspect(uri, "chr1", True, 1, 0.5)
            # the pairs i < j of 10 bins with (i + j) % 3 == 0, none masked
            self.assertEqual((chr1["bins"], chr1["masked_bins"], chr1["measured_pairs"]), (10, 0, 15))
        with self.assertRaisesRegex(ValueError, r"holds the resolutions \[50, 100\] \(bp\), not 25"):
            contact_group(synthetic, 25)


if __name__ == "__main__":
    unittest.main()
