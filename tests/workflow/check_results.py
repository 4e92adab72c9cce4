#!/usr/bin/python3
"""Checks what the genome-wide workflow left in its output folder.

Usage: check_results.py RESULTS CONTACTS RESOLUTION RUNS [CHROM,CHROM...]
Every chromosome asked for (all of the contact file's by default) has one summary row with its bead count (its bins, read
with the cooler library), a best run between 1 and RUNS, a Spearman correlation in [-1, 1] and
a positive wall time; its best structure parses with Biopython and gemmi with one atom per bead,
its report parses as JSON with the same Spearman, its picture is a PNG, and the page shows it.
"""
import csv
import json
import math
import os
import sys
import warnings

import cooler
import gemmi
from Bio.PDB import PDBParser
from PIL import Image

results, contacts, resolution, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
uri = f"{contacts}::/resolutions/{resolution}" if cooler.fileops.is_multires_file(contacts) else contacts
bins = cooler.Cooler(uri).bins()[:]
expected_beads = bins.groupby("chrom", observed=True).size().to_dict()
if len(sys.argv) > 5:
    expected_beads = {chrom: expected_beads.get(chrom) for chrom in sys.argv[5].split(",")}
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


with open(os.path.join(results, "summary.tsv"), newline="") as table:
    reader = csv.DictReader(table, delimiter="\t")
    check(reader.fieldnames == ["chromosome", "beads", "best_run", "spearman", "wall_seconds"],
          f"summary header {reader.fieldnames}")
    rows = list(reader)
check([r["chromosome"] for r in rows] == list(expected_beads), f"summary chromosomes {[r['chromosome'] for r in rows]}")
page = open(os.path.join(results, "index.html")).read()

for row in rows:
    chrom = row["chromosome"]
    beads = int(row["beads"])
    spearman = float(row["spearman"])
    check(beads == expected_beads.get(chrom), f"{chrom}: {beads} beads, the file has {expected_beads.get(chrom)} bins")
    check(1 <= int(row["best_run"]) <= runs, f"{chrom}: best run {row['best_run']}")
    check(-1.0 <= spearman <= 1.0, f"{chrom}: Spearman {spearman}")
    check(float(row["wall_seconds"]) > 0.0, f"{chrom}: wall time {row['wall_seconds']}")
    folder = os.path.join(results, chrom)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        atoms = list(PDBParser(QUIET=False).get_structure(chrom, os.path.join(folder, "best.pdb")).get_atoms())
    check(len(atoms) == beads, f"{chrom}: Biopython reads {len(atoms)} atoms")
    structure = gemmi.read_structure(os.path.join(folder, "best.pdb"))
    check(sum(1 for _ in structure[0].all()) == beads, f"{chrom}: gemmi reads another atom count")
    with open(os.path.join(folder, "best.json")) as report_file:
        report = json.load(report_file)
    stage_names = [stage["name"] for stage in report["stages"]]
    check(stage_names in (["single"], ["coarse", "fine"]), f"{chrom}: report stages {stage_names}")
    check("last_step_cost" in report and "final_cost" not in report, f"{chrom}: report costs {list(report)}")
    final = report["stages"][-1]["name"]
    check(math.isclose(report["fit_scores"][final]["spearman"], spearman, abs_tol=1e-6),
          f"{chrom}: report Spearman differs from the summary")
    if runs > 1:
        with open(os.path.join(folder, "runs", "model.ensemble.tsv"), newline="") as ensemble:
            header = next(csv.reader(ensemble, delimiter="\t"))
        check("total_cost" in header and "final_cost" not in header, f"{chrom}: ensemble table header {header}")
    with Image.open(os.path.join(folder, "best.png")) as picture:
        check(picture.format == "PNG" and picture.size[0] > 0, f"{chrom}: best.png is no PNG")
    check(f'src="{chrom}/best.png"' in page, f"{chrom}: the page does not show its picture")

for failure in failures:
    print("workflow check:", failure)
print(f"workflow check: {len(rows)} chromosomes, {'FAILED' if failures else 'all good'}")
sys.exit(1 if failures else 0)
