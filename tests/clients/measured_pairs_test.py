"""The fit over measured and over filled pairs, read back: the report's two groups recomputed with
scipy from the cooler library's counts, the targets -targets wrote and the structure gemmi reads;
the ensemble table's columns against each run's report.

A pair is measured when both its bins have data and the map gives it a contact the fit saw (not a
pair left out by -holdout); every other pair with a target was filled by the completion.

Usage: /usr/bin/python3 measured_pairs_test.py CHROMLAT SOURCE_DIR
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
from scipy.stats import pearsonr, spearmanr

CHROMLAT, SOURCE = sys.argv[1], sys.argv[2]
SAMPLE = os.path.join(SOURCE, "examples", "sample.mcool")


def rows_of(path):
    with open(path, newline="") as file:
        return list(csv.DictReader(file, delimiter="\t"))


def json_of(path):
    with open(path) as file:
        return json.load(file)


def beads_of(path):
    structure = gemmi.read_structure(path)
    return np.array([[atom.pos.x, atom.pos.y, atom.pos.z] for residue in structure[0][0] for atom in residue])


def raw_counts(resolution):
    raw = cooler.Cooler(f"{SAMPLE}::/resolutions/{resolution}").matrix(balance=False).fetch("chr2")
    np.fill_diagonal(raw, 0)
    return raw


def group(distance, target, selected):
    d, t = distance[selected], target[selected]
    errors = np.abs(d - t) / t
    return {"pairs": int(selected.sum()), "spearman": spearmanr(d, t)[0], "pearson": pearsonr(d, t)[0],
            "median_relative_error": np.percentile(errors, 50), "p90_relative_error": np.percentile(errors, 90)}


class MeasuredAndFilled(unittest.TestCase):
    def run_chromlat(self, folder, resolution, *more):
        command = [CHROMLAT, "-contacts", f"{SAMPLE}::/resolutions/{resolution}", "-chrom", "chr2", "-seed", "3",
                   "-o", f"{folder}/m.txt", "-report", f"{folder}/m.json", "-cif", f"{folder}/m.cif", *more]
        done = subprocess.run(command, capture_output=True, text=True, timeout=240)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def expect_groups(self, scores, distance, targets, measured):
        upper = np.triu(targets > 0, 1)
        self.assertEqual(scores["restrained_pairs"], int(upper.sum()))
        for name, selected in (("measured", upper & measured), ("filled", upper & ~measured)):
            expected = group(distance, targets, selected)
            self.assertGreater(expected["pairs"], 2, name)
            self.assertEqual(scores[name]["pairs"], expected["pairs"], name)
            for key in ("spearman", "pearson", "median_relative_error", "p90_relative_error"):
                self.assertAlmostEqual(scores[name][key], expected[key], places=9, msg=f"{name} {key}")

    def test_groups_of_the_final_chain_against_the_map(self):
        cases = [("one stage", "500000", [], None), ("one stage, pairs held out", "500000", ["-holdout", "0.2"], None),
                 ("two stages, dense fine targets", "50000", ["-stages", "2"], "fine")]
        for name, resolution, more, stage in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                self.run_chromlat(folder, resolution, "-targets", f"{folder}/t.txt", *more)
                report = json_of(f"{folder}/m.json")
                scores = report["fit_scores"][stage or "single"]
                targets = np.loadtxt(f"{folder}/t.txt")
                masked = np.array([row["masked"] == "yes" for row in rows_of(f"{folder}/t.txt.beads.tsv")])
                measured = (raw_counts(resolution) > 0) & ~masked[:, None] & ~masked[None, :]
                if "-holdout" in more:
                    for row in rows_of(f"{folder}/m.held_out.tsv"):
                        measured[int(row["bin1"]), int(row["bin2"])] = False
                beads = beads_of(f"{folder}/m.cif")
                distance = np.linalg.norm(beads[:, None, :] - beads[None, :, :], axis=2)
                self.expect_groups(scores, distance, targets, measured)
                self.assertLessEqual(scores["measured"]["pairs"], report["counts"]["measured_pairs"])
                if stage == "fine":  # the local groups: pairs at most 10 beads apart
                    near = np.triu(np.ones_like(targets, dtype=bool), 1) & ~np.triu(np.ones_like(targets, dtype=bool), 11)
                    for key, selected in (("measured", measured), ("filled", ~measured)):
                        chosen = near & (targets > 0) & selected
                        self.assertAlmostEqual(scores[key]["local_spearman"],
                                               spearmanr(distance[chosen], targets[chosen])[0], places=9)

    def test_banded_fine_targets_count_the_measured_pairs_of_the_band(self):
        with tempfile.TemporaryDirectory() as folder:
            self.run_chromlat(folder, "50000", "-stages", "2")
            report = json_of(f"{folder}/m.json")
            width = report["plan"]["band_width"]
            self.assertEqual(report["plan"]["fine_targets"], "band")
            raw = raw_counts("50000")
            bins = cooler.Cooler(f"{SAMPLE}::/resolutions/50000").bins().fetch("chr2")
            has_data = np.isfinite(bins["weight"].to_numpy()) & (raw.sum(1) > 0)
            band = np.triu(np.ones_like(raw, dtype=bool), 1) & ~np.triu(np.ones_like(raw, dtype=bool), width + 1)
            measured = int((band & (raw > 0) & has_data[:, None] & has_data[None, :]).sum())
            fine = report["fit_scores"]["fine"]
            self.assertEqual(fine["measured"]["pairs"], measured)
            self.assertEqual(fine["measured"]["pairs"] + fine["filled"]["pairs"], fine["restrained_pairs"])

    def test_ensemble_table_gives_each_run_its_groups(self):
        with tempfile.TemporaryDirectory() as folder:
            self.run_chromlat(folder, "500000", "-runs", "2", "-threads", "2")
            for row in rows_of(f"{folder}/m.ensemble.tsv"):
                scores = json_of(f"{folder}/m.{row['run']}.json")["fit_scores"]["single"]
                for name in ("measured", "filled"):
                    self.assertEqual(int(row[f"{name}_pairs"]), scores[name]["pairs"])
                    self.assertAlmostEqual(float(row[f"{name}_spearman"]), scores[name]["spearman"], places=5)
                self.assertGreater(scores["filled"]["pairs"], 0)

    def test_distances_without_completion_are_all_measured(self):
        with tempfile.TemporaryDirectory() as folder:
            command = [CHROMLAT, "-i", os.path.join(SOURCE, "examples", "example_matrix.txt"), "-seed", "7",
                       "-o", f"{folder}/m.txt", "-report", f"{folder}/m.json"]
            done = subprocess.run(command, capture_output=True, text=True, timeout=240)
            self.assertEqual(done.returncode, 0, done.stdout)
            scores = json_of(f"{folder}/m.json")["fit_scores"]["single"]
            self.assertEqual(scores["measured"]["pairs"], scores["restrained_pairs"])
            self.assertEqual(scores["measured"]["spearman"], scores["spearman"])
            self.assertEqual(scores["filled"]["pairs"], 0)
            self.assertIsNone(scores["filled"]["spearman"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
