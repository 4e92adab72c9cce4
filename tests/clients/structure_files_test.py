"""The files of -pdb, -cif, -report and -png read back by the programs people open them with:
Biopython, gemmi, PyMOL, json and Pillow.

Usage: /usr/bin/python3 structure_files_test.py CHROMLAT SOURCE_DIR
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest
import warnings

import gemmi
import numpy as np
import pymol2
from Bio.PDB import MMCIFParser, PDBParser
from PIL import Image
from scipy.stats import spearmanr

CHROMLAT, SOURCE = sys.argv[1], sys.argv[2]
EXAMPLES = os.path.join(SOURCE, "examples")
PICTURE_SIZE = (1400, 700)


def run(folder, args):
    outputs = {kind: os.path.join(folder, "model." + kind) for kind in ("pdb", "cif", "json", "png")}
    command = [CHROMLAT, *args, "-o", os.path.join(folder, "model.txt"), "-seed", "7",
               "-pdb", outputs["pdb"], "-cif", outputs["cif"], "-report", outputs["json"], "-png", outputs["png"]]
    done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    return outputs


def lines_of(path):
    with open(path) as file:
        return file.read().splitlines()


def text_coordinates(path, two_stage):
    rows = [line.split() for line in lines_of(path) if line.strip()]
    return np.array([[float(v) for v in (row[1:] if two_stage else row)] for row in rows])


def upper_targets(path):
    matrix = np.loadtxt(path)
    i, j = np.triu_indices(len(matrix), 1)
    keep = matrix[i, j] > 0
    return i[keep], j[keep], matrix[i, j][keep]


def conect_bonds(path):
    bonds = set()
    for line in lines_of(path):
        if line.startswith("CONECT"):
            serials = [int(line[k:k + 5]) for k in range(6, len(line), 5)]
            bonds.update(tuple(sorted((serials[0], other))) for other in serials[1:])
    return bonds


class Case:
    two_stage = False
    args = []
    target_file = ""
    spearman_tolerance = 0.0

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.files = run(cls.folder.name, cls.args)
        cls.coordinates = text_coordinates(os.path.join(cls.folder.name, "model.txt"), cls.two_stage)
        cls.beads = len(cls.coordinates)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_biopython_reads_the_pdb_strictly(self):
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            structure = PDBParser(PERMISSIVE=0).get_structure("model", self.files["pdb"])
        atoms = list(structure.get_atoms())
        self.assertEqual(len(atoms), self.beads)
        np.testing.assert_allclose([a.coord for a in atoms], self.coordinates, atol=5e-4)
        self.assertEqual([a.get_parent().id[1] for a in atoms], list(range(1, self.beads + 1)))
        self.assertTrue(all(a.occupancy == 1.0 and a.element == "C" for a in atoms))
        self.assertEqual(conect_bonds(self.files["pdb"]), {(k, k + 1) for k in range(1, self.beads)})

    def test_gemmi_reads_the_pdb_and_the_cif(self):
        for kind in ("pdb", "cif"):
            structure = gemmi.read_structure(self.files[kind])
            atoms = [atom for residue in structure[0]["A"] for atom in residue]
            self.assertEqual(len(atoms), self.beads, kind)
            positions = [[a.pos.x, a.pos.y, a.pos.z] for a in atoms]
            np.testing.assert_allclose(positions, self.coordinates, atol=5e-4 if kind == "pdb" else 1e-5)
        bonds = gemmi.read_structure(self.files["cif"]).connections
        self.assertEqual(len(bonds), self.beads - 1)
        self.assertEqual([(b.partner1.res_id.seqid.num, b.partner2.res_id.seqid.num) for b in bonds],
                         [(k, k + 1) for k in range(1, self.beads)])

    def test_biopython_reads_the_cif_with_the_b_factors_of_the_pdb(self):
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            cif = list(MMCIFParser().get_structure("model", self.files["cif"]).get_atoms())
            pdb = list(PDBParser(PERMISSIVE=0).get_structure("model", self.files["pdb"]).get_atoms())
        self.assertEqual(len(cif), self.beads)
        np.testing.assert_allclose([a.bfactor for a in cif], [a.bfactor for a in pdb], atol=0.005)

    def test_pymol_draws_the_pdb_with_one_bond_per_pair_of_neighbours(self):
        with pymol2.PyMOL() as session:
            session.cmd.load(self.files["pdb"], "beads")
            model = session.cmd.get_model("beads")
            self.assertEqual(len(model.atom), self.beads)
            np.testing.assert_allclose([a.coord for a in model.atom], self.coordinates, atol=5e-4)
            self.assertEqual(sorted(tuple(sorted(b.index)) for b in model.bond),
                             [(k, k + 1) for k in range(self.beads - 1)])
            # mmCIF: PyMOL reads the bonds too, and adds its own between beads that lie close.
            session.cmd.load(self.files["cif"], "beads_cif")
            bonds = {tuple(sorted(b.index)) for b in session.cmd.get_model("beads_cif").bond}
            self.assertEqual(session.cmd.count_atoms("beads_cif"), self.beads)
            self.assertTrue({(k, k + 1) for k in range(self.beads - 1)} <= bonds)

    def test_report_scores_equal_those_computed_from_the_text_output(self):
        report = json.loads("\n".join(lines_of(self.files["json"])))
        i, j, t = upper_targets(os.path.join(EXAMPLES, self.target_file))
        d = np.linalg.norm(self.coordinates[i] - self.coordinates[j], axis=1)
        final = report["fit_scores"]["fine" if self.two_stage else "coarse"]
        self.assertEqual(final["restrained_pairs"], len(t))
        self.assertAlmostEqual(final["spearman"], spearmanr(d, t)[0], delta=self.spearman_tolerance)
        median, p90 = np.percentile(np.abs(d - t) / t, [50, 90])
        self.assertAlmostEqual(final["median_relative_error"], median, delta=self.spearman_tolerance)
        self.assertAlmostEqual(final["p90_relative_error"], p90, delta=self.spearman_tolerance)
        self.assertEqual(report["seed"], 7)
        self.assertEqual([s["name"] for s in report["stages"]], ["coarse", "fine"] if self.two_stage else ["coarse"])
        self.assertEqual(report["stages"][-1]["beads"], self.beads)
        self.assertIn("writing", report["wall_time_seconds"])

    def test_picture_has_its_size_and_both_panels_drawn(self):
        picture = Image.open(self.files["png"])
        self.assertEqual(picture.size, PICTURE_SIZE)
        pixels = np.asarray(picture.convert("RGB")).astype(int)
        chain_panel = pixels[110:630, 70:590]
        distance_panel = pixels[110:630, 760:1280]
        for panel in (chain_panel, distance_panel):
            coloured = np.abs(panel - panel.mean(axis=2, keepdims=True)).sum(axis=2) > 60
            self.assertGreater(coloured.mean(), 0.01)
        self.assertGreater(len(np.unique(distance_panel.reshape(-1, 3), axis=0)), 20)


class SingleStage(Case, unittest.TestCase):
    args = ["-i", os.path.join(EXAMPLES, "example_matrix.txt")]
    target_file = "example_matrix.txt"
    spearman_tolerance = 1e-12  # the coarse chain's coordinates are whole numbers, printed exactly


class TwoStage(Case, unittest.TestCase):
    two_stage = True
    args = ["-res", "0.05", "-i2", os.path.join(EXAMPLES, "two_stage_coarse_matrix.txt"),
            "-i", os.path.join(EXAMPLES, "two_stage_fine_matrix.txt")]
    target_file = "two_stage_fine_matrix.txt"
    spearman_tolerance = 1e-4  # the text output rounds the fine coordinates to six digits


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
