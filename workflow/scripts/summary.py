"""Writes summary.tsv: one row per chromosome, modelled or skipped, in the order asked for, from
each chromosome's status.json. Runs under Snakemake's `script:` directive.
"""
import json
import os

# The fit scores are named as the report names them; NA where a chromosome has none.
SCORES = ["spearman", "pearson", "median_relative_error", "p90_relative_error", "bond_range_fraction",
          "local_spearman"]
COLUMNS = ["chromosome", "status", "bins", "masked_bins", "measured_pairs_share", "stages", "beads",
           "best_run"] + SCORES + ["seconds", "folder"]


def number(value):
    return "NA" if value is None else f"{value:.6f}"


def row(status):
    values = {column: status.get(column, "NA") for column in COLUMNS}
    values["measured_pairs_share"] = number(status["measured_pairs"] / status["pairs"] if status["pairs"] else None)
    values["seconds"] = f"{status['seconds']:.3f}"
    scores = status.get("scores", {})
    for name in SCORES:
        values[name] = number(scores.get(name))
    return "\t".join(str(values[column]) for column in COLUMNS) + "\n"


with open(snakemake.output[0], "w") as table:
    table.write("\t".join(COLUMNS) + "\n")
    for folder in snakemake.input:
        with open(os.path.join(folder, "status.json")) as status_file:
            table.write(row(json.load(status_file)))
