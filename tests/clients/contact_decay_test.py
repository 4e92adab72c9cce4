"""The contact decay P(s) of the report recomputed from the cooler library's balanced matrix (the data)
and from the coordinates gemmi reads (the model), and its panel drawn in the picture (Pillow).

Usage: /usr/bin/python3 contact_decay_test.py CHROMLAT SOURCE_DIR
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

import cooler
import gemmi
import numpy as np
from PIL import Image

CHROMLAT, SOURCE = sys.argv[1], sys.argv[2]
SAMPLE = os.path.join(SOURCE, "examples", "sample.mcool")
DECAY_PANEL = (slice(110, 630), slice(1480, 2000))  # rows, columns of the picture


def text_of(path):
    with open(path) as file:
        return file.read()


def run(folder, args):
    command = [CHROMLAT, *args, "-seed", "2", "-o", f"{folder}/m.txt", "-report", f"{folder}/m.json",
               "-cif", f"{folder}/m.cif", "-png", f"{folder}/m.png"]
    done = subprocess.run(command, capture_output=True, text=True, timeout=240)
    assert done.returncode == 0, done.stdout + done.stderr
    return json.loads(text_of(f"{folder}/m.json"))


def grouped(per_separation, points):
    values = [np.nanmean(per_separation[p["from"]:p["to"] + 1]) for p in points]
    return np.array(values) / values[0]


class ContactDecay(unittest.TestCase):
    def test_data_and_model_curves_and_the_panel(self):
        for resolution in ("500000", "50000"):
            with self.subTest(resolution), tempfile.TemporaryDirectory() as folder:
                uri = f"{SAMPLE}::/resolutions/{resolution}"
                report = run(folder, ["-contacts", uri, "-chrom", "chr2", "-balance", "1"])
                decay = report["contact_decay"]
                points = decay["points"]
                self.assertEqual(decay["alpha"], report["contact_alpha"]["alpha"])
                clr = cooler.Cooler(uri)
                raw = clr.matrix(balance=False).fetch("chr2").astype(float)
                np.fill_diagonal(raw, 0)
                has_data = np.isfinite(clr.bins().fetch("chr2")["weight"].to_numpy()) & (raw.sum(1) > 0)
                balanced = np.nan_to_num(clr.matrix(balance=True).fetch("chr2"))
                n = len(balanced)
                self.assertEqual((points[0]["from"], points[-1]["to"]), (1, n - 1))
                data = np.full(n, np.nan)
                for s in range(1, n):
                    i = np.arange(n - s)
                    keep = has_data[i] & has_data[i + s]
                    if keep.any():
                        data[s] = balanced[i[keep], i[keep] + s].mean()
                reported = np.array([np.nan if p["data"] is None else p["data"] for p in points])
                np.testing.assert_allclose(reported, grouped(data, points), rtol=1e-9)
                beads = np.array([[a.pos.x, a.pos.y, a.pos.z] for r in gemmi.read_structure(f"{folder}/m.cif")[0][0]
                                  for a in r])
                model = np.full(n, np.nan)
                for s in range(1, n):  # every pair: these chains are below the sampling limit
                    i = np.arange(n - s)
                    keep = has_data[i] & has_data[i + s]
                    d = np.linalg.norm(beads[i[keep]] - beads[i[keep] + s], axis=1)
                    if (d > 0).any():
                        model[s] = (d[d > 0] ** -decay["alpha"]).mean()
                np.testing.assert_allclose([p["model"] for p in points], grouped(model, points), rtol=1e-6)
                with Image.open(f"{folder}/m.png") as image:
                    picture = np.asarray(image.convert("RGB")).astype(int)
                self.assertEqual(picture.shape[:2], (700, 2100))
                panel = picture[DECAY_PANEL]
                blue = (panel[:, :, 2] - panel[:, :, 0] > 80).mean()
                dark = (panel.max(axis=2) < 60).mean()
                self.assertGreater(blue, 0.002)  # the model's curve
                self.assertGreater(dark, 0.002)  # the data's

    def test_distance_input_has_no_decay_and_keeps_its_picture(self):
        with tempfile.TemporaryDirectory() as folder:
            report = run(folder, ["-i", os.path.join(SOURCE, "examples", "example_matrix.txt")])
            self.assertNotIn("contact_decay", report)
            with Image.open(f"{folder}/m.png") as picture:
                self.assertEqual(picture.size, (1400, 700))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
