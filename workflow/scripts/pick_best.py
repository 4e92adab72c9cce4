"""Copies the best run of a chromosome's ensemble to best.* and writes its summary row.

The best run is the one chromlat marks in model.ensemble.tsv; a one-run job writes no
table, and its single run is the best. Runs under Snakemake's `script:` directive.
"""
import csv
import json
import os
import shutil

runs_dir = snakemake.input.runs
runs = int(snakemake.params.runs)
chrom = snakemake.wildcards.chrom


def run_file(extension, run):
    """The file chromlat wrote for this run: model.ext alone, model.k.ext in an ensemble."""
    name = f"model.{extension}" if runs == 1 else f"model.{run}.{extension}"
    return os.path.join(runs_dir, name)


def best_run():
    if runs == 1:
        return 1
    with open(os.path.join(runs_dir, "model.ensemble.tsv"), newline="") as table:
        for row in csv.DictReader(table, delimiter="\t"):
            if row["best"] == "1":
                return int(row["run"])
    raise ValueError(f"{runs_dir}/model.ensemble.tsv marks no best run")


def job_seconds():
    with open(snakemake.input.job_time, newline="") as times:
        return float(next(csv.DictReader(times, delimiter="\t"))["s"])


best = best_run()
for extension, target in [("txt", snakemake.output.structure), ("pdb", snakemake.output.pdb),
                          ("json", snakemake.output.report), ("png", snakemake.output.png)]:
    shutil.copyfile(run_file(extension, best), target)
with open(snakemake.output.report) as report_file:
    report = json.load(report_file)
final_stage = report["stages"][-1]  # the chain written: the fine one in two stages
spearman = report["fit_scores"][final_stage["name"]]["spearman"]
with open(snakemake.output.row, "w") as row:
    row.write(f"{chrom}\t{final_stage['beads']}\t{best}\t{spearman:.6f}\t{job_seconds():.3f}\n")
