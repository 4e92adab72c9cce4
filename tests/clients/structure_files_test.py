"""The files of -pdb, -cif, -report, -png, -table and -targets read back by the programs people
open them with: Biopython, gemmi, PyMOL, json, csv and Pillow, their genomic fields against the
bins table of the cooler library.

Usage: /usr/bin/python3 structure_files_test.py CHROMLAT SOURCE_DIR
"""
import csv
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest
import warnings

import cooler
import gemmi
import numpy as np
import pymol2
from Bio.PDB import MMCIFParser, PDBParser
from PIL import Image
from scipy.stats import spearmanr

CHROMLAT, SOURCE = sys.argv[1], sys.argv[2]
EXAMPLES = os.path.join(SOURCE, "examples")
PICTURE_SIZE = (1400, 700)
PICTURE_SIZE_WITH_DECAY = (2100, 700)  # contacts add the panel of the contact decay


def run(folder, args):
    outputs = {kind: os.path.join(folder, "model." + kind) for kind in ("pdb", "cif", "json", "png", "tsv")}
    outputs["targets"] = os.path.join(folder, "targets.txt")
    command = [CHROMLAT, *args, "-o", os.path.join(folder, "model.txt"), "-seed", "7",
               "-pdb", outputs["pdb"], "-cif", outputs["cif"], "-report", outputs["json"], "-png", outputs["png"],
               "-table", outputs["tsv"], "-targets", outputs["targets"]]
    done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    return outputs


def lines_of(path):
    with open(path) as file:
        return file.read().splitlines()


def text_coordinates(path, two_stage):
    rows = [line.split() for line in lines_of(path) if line.strip()]
    return np.array([[float(v) for v in (row[1:] if two_stage else row)] for row in rows])


def tsv_rows(path):
    with open(path, newline="") as file:
        return list(csv.DictReader(file, delimiter="\t"))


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
    bins = None  # the cooler's bins of the beads, for contact input
    text_rtol = 0.0  # of the -o coordinates, written to six digits

    def masked(self):
        return [False] * self.beads if self.bins is None else list(self.bins.weight.isna())

    def final_targets(self):
        return self.files["targets"] if self.target_file is None else os.path.join(EXAMPLES, self.target_file)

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
        self.assertEqual([a.occupancy for a in atoms], [0.0 if m else 1.0 for m in self.masked()])
        self.assertTrue(all(a.element == "C" for a in atoms))
        self.assertEqual(conect_bonds(self.files["pdb"]), {(k, k + 1) for k in range(1, self.beads)})

    def test_gemmi_reads_the_pdb_and_the_cif(self):
        for kind in ("pdb", "cif"):
            structure = gemmi.read_structure(self.files[kind])
            atoms = [atom for residue in structure[0]["A"] for atom in residue]
            self.assertEqual(len(atoms), self.beads, kind)
            positions = [[a.pos.x, a.pos.y, a.pos.z] for a in atoms]
            np.testing.assert_allclose(positions, self.coordinates, rtol=self.text_rtol,
                                       atol=5e-4 if kind == "pdb" else 1e-5)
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
        i, j, t = upper_targets(self.final_targets())
        d = np.linalg.norm(self.coordinates[i] - self.coordinates[j], axis=1)
        final = report["fit_scores"]["fine" if self.two_stage else "single"]
        self.assertEqual(final["restrained_pairs"], len(t))
        self.assertAlmostEqual(final["spearman"], spearmanr(d, t)[0], delta=self.spearman_tolerance)
        median, p90 = np.percentile(np.abs(d - t) / t, [50, 90])
        self.assertAlmostEqual(final["median_relative_error"], median, delta=self.spearman_tolerance)
        self.assertAlmostEqual(final["p90_relative_error"], p90, delta=self.spearman_tolerance)
        self.assertEqual(report["seed"], 7)
        self.assertEqual([s["name"] for s in report["stages"]], ["coarse", "fine"] if self.two_stage else ["single"])
        self.assertEqual(list(report["fit_scores"]), [s["name"] for s in report["stages"]])
        self.assertEqual(report["parameters"]["stages"], 2 if self.two_stage else 1)
        plan = {k: report["plan"][k] for k in ("stages", "fine_targets", "fine_chain_finish", "threads")}
        self.assertEqual(plan, {"stages": 2 if self.two_stage else 1,
                                "fine_targets": "dense" if self.two_stage else "none",  # -targets keeps it whole
                                "fine_chain_finish": ("refinement" if self.bins is not None else "fine-tuning")
                                if self.two_stage else None,
                                "threads": 1})
        self.assertEqual(report["plan"]["targets"], "contacts" if self.bins is not None else "distances")
        self.assertEqual(report["counts"]["beads"], self.beads)
        self.assertEqual(report["stages"][-1]["beads"], self.beads)
        self.assertIn("writing", report["wall_time_seconds"])

    def test_picture_has_its_size_and_both_panels_drawn(self):
        picture = Image.open(self.files["png"])
        self.assertEqual(picture.size, PICTURE_SIZE_WITH_DECAY if self.bins is not None else PICTURE_SIZE)
        pixels = np.asarray(picture.convert("RGB")).astype(int)
        chain_panel = pixels[110:630, 70:590]
        distance_panel = pixels[110:630, 760:1280]
        for panel in (chain_panel, distance_panel):
            coloured = np.abs(panel - panel.mean(axis=2, keepdims=True)).sum(axis=2) > 60
            self.assertGreater(coloured.mean(), 0.01)
        self.assertGreater(len(np.unique(distance_panel.reshape(-1, 3), axis=0)), 20)


    def test_table_rows_hold_the_coordinates_masks_and_fit_errors_of_the_structure(self):
        rows = tsv_rows(self.files["tsv"])
        self.assertEqual(list(rows[0]), ["chrom", "start", "end", "x", "y", "z", "masked", "fit_error"])
        self.assertEqual(len(rows), self.beads)
        np.testing.assert_allclose([[float(r[c]) for c in "xyz"] for r in rows], self.coordinates, rtol=self.text_rtol, atol=5e-6)
        self.assertEqual([r["masked"] == "yes" for r in rows], self.masked())
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            pdb = list(PDBParser(PERMISSIVE=0).get_structure("model", self.files["pdb"]).get_atoms())
        errors = [0.0 if math.isnan(float(r["fit_error"])) else min(float(r["fit_error"]), 999.99) for r in rows]
        np.testing.assert_allclose(errors, [a.bfactor for a in pdb], atol=0.005)
        if self.bins is None:
            self.assertEqual([(r["chrom"], int(r["start"]), int(r["end"])) for r in rows],
                             [(".", k, k + 1) for k in range(self.beads)])
        else:
            self.assertEqual([(r["chrom"], int(r["start"]), int(r["end"])) for r in rows],
                             list(zip(self.bins.chrom, self.bins.start, self.bins.end)))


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


class ContactsTwoStage(Case, unittest.TestCase):
    """A region of the sample cooler at 50 kb with masked bins (3.0 to 3.5 Mb), in two stages."""
    two_stage = True
    uri = os.path.join(EXAMPLES, "sample.mcool") + "::/resolutions/50000"
    region = "chr2:1000000-6000000"
    args = ["-contacts", uri, "-chrom", region, "-res", "0.05"]
    target_file = None  # the targets the run wrote
    spearman_tolerance = 1e-4
    text_rtol = 1e-5  # thirds of a lattice unit, which six digits round

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.bins = cooler.Cooler(cls.uri).bins().fetch(cls.region)

    def test_pdb_remarks_give_every_bead_its_bin_of_the_cooler(self):
        remarks = dict(line[11:].rstrip().split(": ", 1) for line in gemmi.read_structure(self.files["pdb"]).raw_remarks
                       if line.startswith("REMARK 250 ") and ": " in line)
        self.assertEqual(remarks["PROGRAM"].split()[0], "chromlat")
        self.assertEqual(remarks["CHROMOSOME"], "chr2")
        chrom, span = remarks["REGION"].split(":")
        start, end = (int(v) for v in span.split("-"))
        size = int(remarks["BIN SIZE"].split()[0])
        starts = [start + k * size for k in range(self.beads)]
        self.assertEqual(list(zip([chrom] * self.beads, starts, [min(s + size, end) for s in starts])),
                         list(zip(self.bins.chrom, self.bins.start, self.bins.end)))
        self.assertGreater(sum(self.masked()), 0)

    def test_cif_bead_rows_and_occupancies_equal_the_bins_table(self):
        block = gemmi.cif.read(self.files["cif"]).sole_block()
        table = block.find("_chromlat_bead.", ["id", "chrom", "start", "end", "bin_id", "masked"])
        self.assertEqual([(int(r[0]), r[1], int(r[2]), int(r[3]), int(r[4]), r[5] == "yes") for r in table],
                         list(zip(range(1, self.beads + 1), self.bins.chrom, self.bins.start, self.bins.end,
                                  self.bins.index, self.masked())))
        self.assertEqual(block.find_value("_chromlat_model.bin_size"), "50000")
        atoms = [atom for residue in gemmi.read_structure(self.files["cif"])[0]["A"] for atom in residue]
        self.assertEqual([a.occ for a in atoms], [0.0 if m else 1.0 for m in self.masked()])
        with pymol2.PyMOL() as session:
            session.cmd.load(self.files["cif"], "beads")
            self.assertEqual([a.q for a in session.cmd.get_model("beads").atom],
                             [0.0 if m else 1.0 for m in self.masked()])

    def test_bead_table_of_targets_equals_the_bins_table(self):
        rows = tsv_rows(self.files["targets"] + ".beads.tsv")
        self.assertEqual(list(rows[0]), ["bead", "chrom", "start", "end", "bin_id", "masked", "coarse_bead"])
        self.assertEqual([(int(r["bead"]), r["chrom"], int(r["start"]), int(r["end"]), int(r["bin_id"]),
                           r["masked"] == "yes", int(r["coarse_bead"])) for r in rows],
                         list(zip(range(1, self.beads + 1), self.bins.chrom, self.bins.start, self.bins.end,
                                  self.bins.index, self.masked(), [k // 10 + 1 for k in range(self.beads)])))

    def test_report_names_the_region_its_bins_and_the_parameters(self):
        with open(self.files["json"]) as file:
            report = json.load(file)
        self.assertEqual((report["chromosome"], report["region"], report["bin_size"]),
                         ("chr2", self.region, 50000))
        self.assertEqual(report["counts"]["bins"], len(self.bins))
        self.assertEqual(report["counts"]["masked_bins"], sum(self.masked()))
        self.assertEqual({k: report["parameters"][k] for k in ("res", "stages", "alpha", "balance", "complete")},
                         {"res": 0.05, "stages": 2, "alpha": report["contact_alpha"]["alpha"], "balance": "limited",
                          "complete": True})
        self.assertEqual({k: report["plan"][k] for k in ("fine_targets", "band_width", "completion", "exponent",
                                                          "balance", "holdout")},
                         {"fine_targets": "dense", "band_width": None, "completion": True,
                          "exponent": "number of stages", "balance": "limited", "holdout": None})
        self.assertNotIn("final_cost", report)
        self.assertIn("last_step_cost", report)

    def test_picture_marks_the_masked_columns_beside_the_map(self):
        pixels = np.asarray(Image.open(self.files["png"]).convert("RGB")).astype(int)
        band = pixels[101:108, 760:1280]  # the strip above the map
        marked = (np.abs(band - 140) < 10).all(axis=2).all(axis=0)
        expected = np.zeros(520, dtype=bool)
        for k in np.flatnonzero(self.masked()):
            expected[int(k * 520 / self.beads) + 1:int((k + 1) * 520 / self.beads) - 1] = True
        self.assertTrue(marked[expected].all())
        self.assertFalse(marked[:int(520 * 0.3)].any())

    def test_picture_positions_are_whole_mb_of_the_region(self):
        pixels = np.asarray(Image.open(self.files["png"]).convert("RGB")).astype(int)
        ticks = pixels[631:635, 750:1290].min(axis=(0, 2)) < 200  # the marks below the map, 630 its bottom
        for mb in range(1, 7):  # the region spans 1 to 6 Mb
            x = round(10 + (mb - 1) / 5 * 520)
            self.assertTrue(ticks[x - 1:x + 1].any(), mb)
            if mb < 6:
                self.assertFalse(ticks[x + 20:x + 84].any(), mb)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
