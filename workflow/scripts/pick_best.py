"""Copies the best run of a chromosome's ensemble to best.* and writes its summary row.

The best run is the one chromlat marks in model.ensemble.tsv; a one-run job writes no
table, so its single run is the best. Runs under Snakemake's `script:` directive.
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


def best_run_and_spearman():
    if runs == 1:
        with open(run_file("json", 1)) as report:
            return 1, json.load(report)["fit"]["spearman"]
    with open(os.path.join(runs_dir, "model.ensemble.tsv"), newline="") as table:
        for row in csv.DictReader(table, delimiter="\t"):
            if row["best"] == "1":
                return int(row["run"]), float(row["spearman"])
    raise ValueError(f"{runs_dir}/model.ensemble.tsv marks no best run")


def job_seconds():
    with open(snakemake.input.job_time, newline="") as times:
        return float(next(csv.DictReader(times, delimiter="\t"))["s"])


best, spearman = best_run_and_spearman()
shutil.copyfile(run_file("txt", best), snakemake.output.structure)
shutil.copyfile(run_file("pdb", best), snakemake.output.pdb)
shutil.copyfile(run_file("json", best), snakemake.output.report)
shutil.copyfile(run_file("png", best), snakemake.output.png)
with open(snakemake.output.structure) as structure:
    beads = sum(1 for line in structure if line.strip())
with open(snakemake.output.row, "w") as row:
    row.write(f"{chrom}\t{beads}\t{best}\t{spearman:.6g}\t{job_seconds():.3f}\n")
