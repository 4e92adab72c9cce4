"""One chromosome's job: what its bins hold (chromosome_data.py), then the chromlat ensemble when
they can give a model.

The chromosome's folder gets status.json (the counts, the status and, for a model, its best run,
scores and files), the best run's files and runs/ with every run's; chromlat's console goes to
the job's log and, once done, to chromlat.log in the folder. Runs under Snakemake's `script:`
directive.
"""
import csv
import json
import os
import shlex
import shutil
import subprocess
import sys
import time

import gemmi

sys.path.insert(0, snakemake.scriptdir)
from chromosome_data import inspect  # noqa: E402
from pick_best import best_run, copy_best_files  # noqa: E402

# PDB's 4-digit residue numbers: chromlat refuses a PDB of a longer chain.
PDB_LAST_RESIDUE = 9999
# Every run superposed on the medoid (-ensemble), and its RMSD table beside it.
ENSEMBLE_FILE = "ensemble.cif"
ENSEMBLE_RMSD = "ensemble.rmsd.tsv"
# The fit scores of the final chain kept in status.json, as the report names them.
SCORES = ["spearman", "pearson", "median_relative_error", "p90_relative_error", "bond_range_fraction",
          "local_spearman"]
# The pair groups the report scores apart: pairs whose targets rest on contacts, and those the
# completion filled.
PAIR_GROUPS = ["measured", "filled"]


def best_file_names(params, bins):
    names = ["best.txt", "best.cif", "best.json", "best.png"]
    if params.ensemble:
        names.append(ENSEMBLE_FILE)
    if bins <= PDB_LAST_RESIDUE:
        names.append("best.pdb")
    if params.targets:
        names.append("beads.tsv")
    if params.table:
        names.append("table.tsv")
    return names


def chromlat_stages(params, bins):
    """The stages of a chromosome: as the config gives them, else chromlat's rule, by the bin size and,
    below it, by the chain's length."""
    if params.stages != "auto":
        return params.stages
    return 2 if round(params.res * 1e6) < params.two_stage_below and bins >= params.two_stage_from_bins else 1


def chromlat_command(params, chrom, runs_dir, threads, names, stages):
    out = os.path.join(runs_dir, "model")
    command = [params.chromlat, "-contacts", params.uri, "-chrom", chrom, "-res", str(params.res),
               "-alpha", str(params.alpha), "-balance", str(params.balance), "-exclude", str(params.exclude),
               "-runs", str(params.runs), "-threads", str(threads), "-seed", str(params.seed),
               "-o", out + ".txt", "-cif", out + ".cif", "-report", out + ".json", "-png", out + ".png"]
    if "best.pdb" in names:
        command += ["-pdb", out + ".pdb"]
    if params.stages_option:
        command += ["-stages", str(stages)]
    if params.refine != "auto":
        command += ["-refine", params.refine]
    if params.targets:
        command += ["-targets", os.path.join(runs_dir, "targets.txt")]
    if params.table:
        command += ["-table", out + ".tsv"]
    if params.holdout > 0:
        command += ["-holdout", str(params.holdout)]
    if params.ensemble:
        command += ["-ensemble", os.path.join(runs_dir, ENSEMBLE_FILE)]
    return command + list(params.extra_args)


def run_chromlat(command, log_path, chrom):
    with open(log_path, "a") as log:
        log.write(" ".join(shlex.quote(word) for word in command) + "\n")
        log.flush()
        ran = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT)
    if ran.returncode != 0:
        with open(log_path) as log:
            last = log.read().strip().splitlines()[-1:]
        raise RuntimeError(f"chromlat failed on {chrom} (exit status {ran.returncode}): "
                           f"{last[0] if last else 'no output'}; see {log_path}")


def best_model(params, folder, status):
    """Runs the ensemble, copies the best run's files and adds what they hold to status."""
    runs_dir = os.path.join(folder, "runs")
    os.makedirs(runs_dir)
    names = best_file_names(params, status["bins"])
    command = chromlat_command(params, status["chromosome"], runs_dir, snakemake.threads, names, status["stages"])
    run_chromlat(command, snakemake.log[0], status["chromosome"])
    best = best_run(runs_dir, params.runs)
    copy_best_files(runs_dir, params.runs, best, folder, names)
    with open(os.path.join(folder, "best.json")) as report_file:
        report = json.load(report_file)
    final_stage = report["stages"][-1]  # the chain written: the fine one in two stages
    scores = report["fit_scores"][final_stage["name"]]
    status.update({"command": command, "stages": len(report["stages"]), "beads": final_stage["beads"],
                   "best_run": best, "scores": {name: scores.get(name) for name in SCORES},
                   "pair_groups": {group: scores[group] for group in PAIR_GROUPS if group in scores},
                   "files": sorted(names + ["chromlat.log"])})
    if "held_out" in report:
        status["held_out"] = report["held_out"]
    if "contact_decay" in report:
        status["contact_decay"] = {k: report["contact_decay"][k] for k in ("data_slope", "model_slope", "alpha")}
    if params.ensemble:
        status["ensemble"] = ensemble_spread(runs_dir, folder)


def ensemble_spread(runs_dir, folder):
    """How alike the runs are: the medoid, the clusters, the median pairwise RMSD and the mean bead spread."""
    shutil.copyfile(os.path.join(runs_dir, ENSEMBLE_FILE), os.path.join(folder, ENSEMBLE_FILE))
    with open(os.path.join(runs_dir, "model.ensemble.tsv"), newline="") as table:
        rows = list(csv.DictReader(table, delimiter="\t"))
    with open(os.path.join(runs_dir, ENSEMBLE_RMSD), newline="") as table:
        rmsd = [[float(v) for v in row[1:]] for row in list(csv.reader(table, delimiter="\t"))[1:]]
    pairs = sorted(rmsd[i][j] for i in range(len(rmsd)) for j in range(i + 1, len(rmsd)))
    middle = len(pairs) // 2
    median = pairs[middle] if len(pairs) % 2 else (pairs[middle - 1] + pairs[middle]) / 2
    structure = gemmi.read_structure(os.path.join(folder, ENSEMBLE_FILE))
    spread = [atom.b_iso for residue in structure[0][0] for atom in residue]
    return {"runs": len(rows), "medoid_run": next(int(r["run"]) for r in rows if r["medoid"] == "1"),
            "clusters": len({r["cluster"] for r in rows}), "median_rmsd": median,
            "mean_bead_spread": sum(spread) / len(spread)}


def main():
    start = time.monotonic()
    chrom = snakemake.params.chrom
    folder = snakemake.output[0]
    os.makedirs(folder, exist_ok=True)
    params = snakemake.params
    status = inspect(params.uri, chrom, params.balance != "0", lambda bins: chromlat_stages(params, bins),
                     params.min_data_share)
    status["folder"] = os.path.basename(folder)
    with open(snakemake.log[0], "w") as log:
        log.write(f"{chrom}: {status['bins']} bins, {status['masked_bins']} without data; {status['status']}\n")
    if status["status"] == "modelled":
        best_model(params, folder, status)
        shutil.copyfile(snakemake.log[0], os.path.join(folder, "chromlat.log"))
    status["seconds"] = round(time.monotonic() - start, 3)
    with open(os.path.join(folder, "status.json"), "w") as out:
        json.dump(status, out, indent=1)
        out.write("\n")


main()
