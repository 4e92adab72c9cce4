"""The best run of a chromosome's ensemble, and its files copied to best.*.

The best run is the one chromlat marks in model.ensemble.tsv; a one-run job writes no
table, and its single run is the best.
"""
import csv
import os
import shutil

# Each file of the best run (chromlat writes model.EXT, or model.K.EXT in an ensemble) and its copy.
BEST_FILES = [("txt", "best.txt"), ("pdb", "best.pdb"), ("cif", "best.cif"), ("json", "best.json"),
              ("png", "best.png"), ("tsv", "table.tsv")]


def run_file(runs_dir, runs, extension, run):
    """The file chromlat wrote for this run: model.ext alone, model.k.ext in an ensemble."""
    name = f"model.{extension}" if runs == 1 else f"model.{run}.{extension}"
    return os.path.join(runs_dir, name)


def best_run(runs_dir, runs):
    if runs == 1:
        return 1
    with open(os.path.join(runs_dir, "model.ensemble.tsv"), newline="") as table:
        for row in csv.DictReader(table, delimiter="\t"):
            if row["best"] == "1":
                return int(row["run"])
    raise ValueError(f"{runs_dir}/model.ensemble.tsv marks no best run")


def copy_best_files(runs_dir, runs, best, folder, names):
    """Copies the named files of the best run (and beads.tsv, the bead table of -targets) into folder."""
    for extension, name in BEST_FILES + [(None, "beads.tsv")]:
        if name not in names:
            continue
        source = os.path.join(runs_dir, "targets.txt.beads.tsv") if extension is None else \
            run_file(runs_dir, runs, extension, best)
        shutil.copyfile(source, os.path.join(folder, name))
