#!/usr/bin/python3
"""Checks what the genome-wide workflow left in its output folder.

Usage: check_results.py RESULTS CONTACTS RESOLUTION RUNS STAGES [CHROM,CHROM...] [CHROM=STATUS ...] [holdout=F]
Every chromosome asked for (all of the contact file's by default) has one summary row, in the
file's order, with its bins as the cooler library reads them, its bins without data (no contact
with another bin, or a NaN weight) and its share of measured pairs; its status is "modelled"
unless CHROM=STATUS says otherwise. A modelled chromosome's row has STAGES stages, one bead per
bin, a best run between 1 and RUNS, scores in range and a positive time; chromlat's console agrees
on the bins and masked bins; its PDB (Biopython, gemmi) and mmCIF (gemmi) hold one atom per bin,
numbered by bin; its report gives the summary's Spearman; its bead tables (beads.tsv, and table.tsv
when chromlat writes one) list the cooler's bins and mark the masked ones;
its picture is a PNG, and its card on the page shows the picture and links its files, and says how
its data decays against the model's; with RUNS above 1 its ensemble.cif holds RUNS models (gemmi) and
the card the ensemble's spread; with holdout=F its report and card give the held-out scores. A
skipped chromosome has no model files and a card that says why.
"""
import csv
import json
import math
import os
import re
import sys
import warnings

import cooler
import gemmi
import numpy as np
from Bio.PDB import PDBParser
from PIL import Image

COLUMNS = ["chromosome", "status", "bins", "masked_bins", "measured_pairs_share", "stages", "beads",
           "best_run", "spearman", "pearson", "median_relative_error", "p90_relative_error",
           "bond_range_fraction", "local_spearman", "seconds", "folder", "measured_spearman",
           "measured_spearman_pairs", "filled_spearman", "filled_spearman_pairs"]
CARD_LINKS = ["best.pdb", "best.cif", "best.json", "best.png"]
failures = []
HOLDOUT = 0.0  # the workflow's holdout key


def check(condition, message):
    if not condition:
        failures.append(message)


def cooler_counts(clr, chrom):
    """Bins, bins without data and measured pairs of chrom, as the cooler library reads them."""
    bins = clr.bins().fetch(chrom)
    matrix = clr.matrix(balance=False).fetch(chrom).astype(float)
    np.fill_diagonal(matrix, 0.0)
    has_data = matrix.sum(axis=1) > 0
    if "weight" in bins.columns:
        has_data &= np.isfinite(bins["weight"].to_numpy())
    measured = np.triu((matrix > 0) & np.outer(has_data, has_data), 1).sum()
    return bins, int((~has_data).sum()), int(measured)


def check_structures(chrom, folder, bins, masked):
    count = len(bins)
    residues = list(range(1, count + 1))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        atoms = list(PDBParser(QUIET=False).get_structure(chrom, os.path.join(folder, "best.pdb")).get_atoms())
    check(len(atoms) == count, f"{chrom}: Biopython reads {len(atoms)} atoms of best.pdb")
    for name in ("best.pdb", "best.cif"):
        structure = gemmi.read_structure(os.path.join(folder, name))
        numbers = [residue.seqid.num for residue in structure[0][0]]
        check(sum(1 for _ in structure[0].all()) == count, f"{chrom}: gemmi reads another atom count in {name}")
        check(numbers == residues, f"{chrom}: {name} residues are not the bins 1 to {count}")
    for name in ("beads.tsv", "table.tsv"):
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            continue  # beads.tsv only with targets, table.tsv only from a chromlat with -table
        with open(path, newline="") as table:
            beads = list(csv.DictReader(table, delimiter="\t"))
        check([(b["chrom"], int(b["start"]), int(b["end"])) for b in beads] ==
              list(zip(bins["chrom"].astype(str), bins["start"], bins["end"])),
              f"{chrom}: {name} does not list the cooler's bins")
        if beads and "masked" in beads[0]:
            check(sum(b["masked"] == "yes" for b in beads) == masked,
                  f"{chrom}: {name} marks another count of beads masked than {masked}")


def check_trust(chrom, folder, report, runs, page):
    with open(os.path.join(folder, "status.json")) as status_file:
        status = json.load(status_file)
    decay = report["contact_decay"]
    check(status["contact_decay"]["data_slope"] == decay["data_slope"], f"{chrom}: status.json decay differs")
    check(f"Contact decay P(s), right panel of the picture: slope data {decay['data_slope']:.2f}" in page,
          f"{chrom}: the card does not give the contact decay")
    if runs > 1:
        models = gemmi.read_structure(os.path.join(folder, "ensemble.cif"))
        check(len(models) == runs, f"{chrom}: ensemble.cif holds {len(models)} models, not {runs}")
        check(f"Ensemble of {runs} runs on run {status['ensemble']['medoid_run']} (medoid)" in page,
              f"{chrom}: the card does not give the ensemble's spread")
    if HOLDOUT > 0:
        held = report.get("held_out", {})
        check(held.get("share") == HOLDOUT and held.get("pairs", 0) > 0, f"{chrom}: report held_out {held}")
        check(f"Held out {held.get('pairs')} pairs ({100 * HOLDOUT:g}%): model" in page,
              f"{chrom}: the card does not give the held-out scores")
    else:
        check("held_out" not in report, f"{chrom}: held out pairs without holdout")


def check_modelled(row, folder, bins, runs, stages, page):
    chrom, count, link = row["chromosome"], len(bins), row["folder"]
    check(int(row["stages"]) == stages, f"{chrom}: {row['stages']} stages, not {stages}")
    check(int(row["beads"]) == count, f"{chrom}: {row['beads']} beads, the file has {count} bins")
    check(1 <= int(row["best_run"]) <= runs, f"{chrom}: best run {row['best_run']}")
    check(-1.0 <= float(row["spearman"]) <= 1.0, f"{chrom}: Spearman {row['spearman']}")
    check(0.0 <= float(row["bond_range_fraction"]) <= 1.0, f"{chrom}: bond range {row['bond_range_fraction']}")
    check((row["local_spearman"] == "NA") == (stages == 1), f"{chrom}: local Spearman {row['local_spearman']}")
    check(float(row["seconds"]) > 0.0, f"{chrom}: {row['seconds']} seconds")
    console = open(os.path.join(folder, "chromlat.log")).read()
    check(re.search(rf"^Contacts: {count} bins, {row['masked_bins']} masked;", console, re.M) is not None,
          f"{chrom}: chromlat's Contacts line disagrees with {count} bins, {row['masked_bins']} masked")
    check_structures(chrom, folder, bins, int(row["masked_bins"]))
    with open(os.path.join(folder, "best.json")) as report_file:
        report = json.load(report_file)
    stage_names = [stage["name"] for stage in report["stages"]]
    check(stage_names in (["single"], ["coarse", "fine"]), f"{chrom}: report stages {stage_names}")
    check("last_step_cost" in report and "final_cost" not in report, f"{chrom}: report costs {list(report)}")
    final = report["stages"][-1]["name"]
    check(math.isclose(report["fit_scores"][final]["spearman"], float(row["spearman"]), abs_tol=1e-6),
          f"{chrom}: report Spearman differs from the summary")
    for group in ("measured", "filled"):
        scored = report["fit_scores"][final][group]
        check(int(row[f"{group}_spearman_pairs"]) == scored["pairs"], f"{chrom}: {group} pairs differ from the report")
        spearman = "NA" if scored["spearman"] is None else f"{scored['spearman']:.6f}"
        check(row[f"{group}_spearman"] == spearman, f"{chrom}: {group} Spearman differs from the report")
        check(f"over {scored['pairs']} {'measured pairs' if group == 'measured' else 'pairs filled by'}" in page,
              f"{chrom}: the card does not give the {group} pairs")
    if runs > 1:
        with open(os.path.join(folder, "runs", "model.ensemble.tsv"), newline="") as ensemble:
            header = next(csv.reader(ensemble, delimiter="\t"))
        check("total_cost" in header and "final_cost" not in header, f"{chrom}: ensemble table header {header}")
    check_trust(chrom, folder, report, runs, page)
    with Image.open(os.path.join(folder, "best.png")) as picture:
        check(picture.format == "PNG" and picture.size[0] > 0, f"{chrom}: best.png is no PNG")
    for name in CARD_LINKS + [name for name in ("table.tsv", "beads.tsv") if os.path.exists(os.path.join(folder, name))]:
        check(f'href="{link}/{name}"' in page, f"{chrom}: the page does not link {name}")
    check(f'src="{link}/best.png"' in page, f"{chrom}: the page does not show its picture")


def main():
    results, contacts, resolution, runs, stages = sys.argv[1:6]
    runs, stages = int(runs), int(stages)
    statuses = dict(arg.split("=", 1) for arg in sys.argv[6:] if "=" in arg)
    global HOLDOUT
    HOLDOUT = float(statuses.pop("holdout", 0))
    chosen = [arg for arg in sys.argv[6:] if "=" not in arg]
    uri = f"{contacts}::/resolutions/{resolution}" if cooler.fileops.is_multires_file(contacts) else contacts
    clr = cooler.Cooler(uri)
    chromosomes = chosen[0].split(",") if chosen else list(clr.chromnames)
    with open(os.path.join(results, "summary.tsv"), newline="") as table:
        reader = csv.DictReader(table, delimiter="\t")
        check(reader.fieldnames == COLUMNS, f"summary header {reader.fieldnames}")
        rows = list(reader)
    check([r["chromosome"] for r in rows] == chromosomes, f"summary chromosomes {[r['chromosome'] for r in rows]}")
    page = open(os.path.join(results, "index.html")).read()
    for row in rows:
        chrom = row["chromosome"]
        check(row["folder"] == chrom, f"{chrom}: a plain name in the folder {row['folder']!r}")
        folder = os.path.join(results, row["folder"])
        bins, without_data, measured = cooler_counts(clr, chrom)
        pairs = len(bins) * (len(bins) - 1) // 2
        check(int(row["bins"]) == len(bins), f"{chrom}: {row['bins']} bins, the file has {len(bins)}")
        check(int(row["masked_bins"]) == without_data, f"{chrom}: {row['masked_bins']} masked, not {without_data}")
        share = f"{measured / pairs:.6f}" if pairs else "NA"
        check(row["measured_pairs_share"] == share, f"{chrom}: measured share {row['measured_pairs_share']}, not {share}")
        expected = statuses.get(chrom, "modelled")
        check(row["status"] == expected, f"{chrom}: status {row['status']!r}, not {expected!r}")
        if row["status"] == "modelled":
            check_modelled(row, folder, bins, runs, stages, page)
        else:
            check(not os.path.exists(os.path.join(folder, "best.pdb")), f"{chrom}: skipped but has best.pdb")
            check(f"<h2>{chrom}</h2><p class=\"status\">{row['status']}</p>" in page,
                  f"{chrom}: the page has no card saying {row['status']}")
    for failure in failures:
        print("workflow check:", failure)
    print(f"workflow check: {len(rows)} chromosomes, {'FAILED' if failures else 'all good'}")
    sys.exit(1 if failures else 0)


main()
