"""-holdout read back: the table of left-out pairs against the cooler library's balanced matrix and the
model's coordinates read by gemmi, and the report's four numbers recomputed from the table with scipy.

Usage: /usr/bin/python3 held_out_test.py CHROMLAT SOURCE_DIR
"""
import csv
import json
import os
import subprocess
import sys
import tempfile
import unittest

import cooler
import gemmi
import numpy as np
from scipy.stats import spearmanr

CHROMLAT, SOURCE = sys.argv[1], sys.argv[2]
SAMPLE = os.path.join(SOURCE, "examples", "sample.mcool")
SHARE = 0.2


def text_of(path):
    with open(path) as file:
        return file.read()


def table_of(path):
    with open(path, newline="") as file:
        rows = list(csv.DictReader(file, delimiter="\t"))
    return {key: np.array([float(row[key]) for row in rows]) for key in rows[0]}


def beads_of(path):
    structure = gemmi.read_structure(path)
    return np.array([[atom.pos.x, atom.pos.y, atom.pos.z] for residue in structure[0][0] for atom in residue])


class HeldOut(unittest.TestCase):
    cases = [("single stage", "500000", []), ("two stages", "50000", []), ("two stages, two runs", "50000", ["-runs", "2"])]

    def test_table_report_and_console_agree_with_the_map(self):
        for name, resolution, more in self.cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                uri = f"{SAMPLE}::/resolutions/{resolution}"
                command = [CHROMLAT, "-contacts", uri, "-chrom", "chr2", "-balance", "1", "-seed", "5",
                           "-holdout", str(SHARE), "-o", f"{folder}/m.txt", "-report", f"{folder}/m.json",
                           "-cif", f"{folder}/m.cif", *more]
                done = subprocess.run(command, capture_output=True, text=True, timeout=240)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                runs = [""] if not more else [".1", ".2"]
                tables = []
                for run in runs:
                    transcript = done.stdout if not more else text_of(f"{folder}/m{run}.log")
                    tables.append(self.check_run(uri, f"{folder}/m{run}", transcript))
                for table in tables[1:]:  # every run leaves out the same pairs
                    np.testing.assert_array_equal(table["bin1"], tables[0]["bin1"])
                    np.testing.assert_array_equal(table["bin2"], tables[0]["bin2"])

    def check_run(self, uri, stem, transcript):
        table = table_of(stem + ".held_out.tsv")
        report = json.loads(text_of(stem + ".json"))["held_out"]
        i, j = table["bin1"].astype(int), table["bin2"].astype(int)
        contact = table["balanced_contact"]
        self.assertEqual(report["pairs"], len(i))
        self.assertEqual(report["share"], SHARE)
        # The report's numbers are those of the table.
        self.assertAlmostEqual(report["spearman"], -spearmanr(table["model_distance"], contact)[0], places=12)
        self.assertAlmostEqual(report["genomic_distance"], -spearmanr(j - i, contact)[0], places=12)
        self.assertAlmostEqual(report["smoothed_map"], spearmanr(table["smoothed_map"], contact)[0], places=12)
        np.testing.assert_array_equal(table["genomic_distance"], j - i)
        beats = report["spearman"] > report["genomic_distance"] and report["spearman"] > report["smoothed_map"]
        self.assertEqual(report["model_beats_both"], beats)
        self.assertIn(f"Held out: {len(i)} measured pairs (20%) left out of the fit; -Spearman with their "
                      f"contacts: model distance {report['spearman']:.3f}, genomic distance "
                      f"{report['genomic_distance']:.3f}; Spearman of the smoothed map {report['smoothed_map']:.3f}",
                      transcript)
        # The table's pairs: measured, non-adjacent, of bins with data, about the share of them.
        clr = cooler.Cooler(uri)
        raw = clr.matrix(balance=False).fetch("chr2")
        balanced = clr.matrix(balance=True).fetch("chr2")
        np.fill_diagonal(raw, 0)
        has_data = np.isfinite(clr.bins().fetch("chr2")["weight"].to_numpy()) & (raw.sum(1) > 0)
        self.assertTrue(np.all(j >= i + 2) and np.all(has_data[i] & has_data[j]) and np.all(raw[i, j] > 0))
        np.testing.assert_allclose(contact, balanced[i, j], rtol=1e-9)
        upper = np.triu(np.ones_like(raw, dtype=bool), 2)
        measured = int((upper & (raw > 0) & has_data[:, None] & has_data[None, :]).sum())
        self.assertLess(abs(len(i) - SHARE * measured), 4 * np.sqrt(SHARE * measured))
        # The model distances are those of the structure written.
        beads = beads_of(stem + ".cif")
        np.testing.assert_allclose(table["model_distance"], np.linalg.norm(beads[i] - beads[j], axis=1), rtol=1e-9)
        # The smoothed map: the 3 x 3 mean of the map the fit saw.
        seen = np.where(has_data[:, None] & has_data[None, :], np.nan_to_num(balanced), np.nan)
        seen[i, j] = seen[j, i] = np.nan
        np.fill_diagonal(seen, np.nan)
        for a, b, value in zip(i, j, table["smoothed_map"]):
            window = seen[max(a - 1, 0):a + 2, max(b - 1, 0):b + 2]
            expected = np.nanmean(window) if np.isfinite(window).any() else 0.0
            self.assertAlmostEqual(value, expected, delta=1e-9 * max(1.0, abs(expected)))
        return table


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
