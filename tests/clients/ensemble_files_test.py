"""The -ensemble files read back by gemmi and Biopython: K superposed models, an RMSD table equal to
the least RMSD over rotations and mirrors that numpy finds, the spread in the B-factors and the
clusters scipy's average linkage finds at the stated cut.

Usage: /usr/bin/python3 ensemble_files_test.py CHROMLAT SOURCE_DIR
"""
import csv
import os
import subprocess
import sys
import tempfile
import unittest
import warnings

import gemmi
import numpy as np
from Bio.PDB import PDBParser
from scipy.cluster.hierarchy import fcluster, linkage
from scipy.spatial.distance import squareform

CHROMLAT, SOURCE = sys.argv[1], sys.argv[2]
SAMPLE = os.path.join(SOURCE, "examples", "sample.mcool")
RUNS = 5


def least_rmsd(a, b):
    """Kabsch over O(3): the better of the best rotation and the best rotation with a mirror."""
    a, b = a - a.mean(0), b - b.mean(0)
    u, _, vt = np.linalg.svd(a.T @ b)
    sign = np.sign(np.linalg.det(u @ vt))
    fits = [a @ (u @ np.diag([1.0, 1.0, s]) @ vt) for s in (sign, -sign)]  # proper, improper
    return min(np.sqrt(((fit - b) ** 2).sum(1).mean()) for fit in fits)


def models_of(path):
    structure = gemmi.read_structure(path)
    return [np.array([[atom.pos.x, atom.pos.y, atom.pos.z] for residue in model[0] for atom in residue])
            for model in structure], structure


def table_rows(path):
    with open(path, newline="") as file:
        return list(csv.DictReader(file, delimiter="\t"))


class EnsembleFiles(unittest.TestCase):
    cases = [("single stage, mmCIF", ["-contacts", SAMPLE + "::/resolutions/500000", "-chrom", "chr2"], "e.cif"),
             ("two stages, PDB", ["-contacts", SAMPLE + "::/resolutions/50000", "-chrom", "chr2"], "e.pdb")]

    def run_case(self, folder, args, ensemble):
        command = [CHROMLAT, *args, "-o", os.path.join(folder, "m.txt"), "-cif", os.path.join(folder, "m.cif"),
                   "-seed", "3", "-runs", str(RUNS), "-threads", "2", "-ensemble", os.path.join(folder, ensemble)]
        done = subprocess.run(command, capture_output=True, text=True, timeout=240)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return done.stdout

    def test_models_table_spread_and_clusters(self):
        for name, args, ensemble in self.cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                console = self.run_case(folder, args, ensemble)
                path = os.path.join(folder, ensemble)
                models, structure = models_of(path)
                runs = [models_of(os.path.join(folder, f"m.{k}.cif"))[0][0] for k in range(1, RUNS + 1)]
                self.assertEqual(len(models), RUNS)
                self.assertTrue(all(len(m) == len(runs[0]) for m in models))
                table = np.loadtxt(path[:-4] + ".rmsd.tsv", delimiter="\t", skiprows=1)[:, 1:]
                rows = table_rows(os.path.join(folder, "m.ensemble.tsv"))
                medoid = [int(row["medoid"]) for row in rows].index(1)
                self.assertEqual(medoid, int(np.argmin(table.sum(1))))
                self.assertIn(f"superposed on run {medoid + 1} (the medoid", console)
                for i in range(RUNS):
                    # Each model is its run moved rigidly; the table holds the least RMSD of the runs.
                    moved, raw = models[i], runs[i]
                    gaps = np.linalg.norm(moved[:, None] - moved[None], axis=2)
                    raw_gaps = np.linalg.norm(raw[:, None] - raw[None], axis=2)
                    self.assertLess(np.abs(gaps - raw_gaps).max(), 2e-3 if ensemble.endswith("pdb") else 1e-9)
                    placed = np.sqrt(((moved - models[medoid]) ** 2).sum(1).mean())
                    self.assertAlmostEqual(placed, table[i, medoid], delta=2e-3)
                    self.assertAlmostEqual(float(rows[i]["rmsd_to_medoid"]), table[i, medoid], places=5)
                    for j in range(RUNS):
                        self.assertAlmostEqual(table[i, j], least_rmsd(raw, runs[j]), places=9)
                        self.assertAlmostEqual(table[i, j], least_rmsd(moved, models[j]), delta=2e-3)
                if ensemble.endswith("cif"):
                    np.testing.assert_array_equal(runs[medoid], models[medoid])  # the medoid stays put
                spread = np.sqrt(((np.array(models) - np.mean(models, 0)) ** 2).sum(2).mean(0))
                b_factors = np.array([atom.b_iso for residue in structure[0][0] for atom in residue])
                np.testing.assert_allclose(b_factors, np.minimum(spread, 999.99), atol=6e-3)
                self.check_clusters(rows, table, runs)
                if ensemble.endswith("pdb"):
                    with warnings.catch_warnings():
                        warnings.simplefilter("error")
                        parsed = PDBParser(PERMISSIVE=False, QUIET=True).get_structure("e", path)
                    self.assertEqual(len(list(parsed)), RUNS)

    def check_clusters(self, rows, table, runs):
        gyration = np.mean([np.sqrt(((r - r.mean(0)) ** 2).sum(1).mean()) for r in runs])
        cut = 0.5 * gyration
        expected = fcluster(linkage(squareform(table, checks=False), "average"), cut, "distance")
        found = [int(row["cluster"]) for row in rows]
        self.assertEqual(len(set(found)), len(set(expected)))
        for i in range(RUNS):
            for j in range(RUNS):
                self.assertEqual(found[i] == found[j], expected[i] == expected[j])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
