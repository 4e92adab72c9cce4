"""Writes summary.tsv: one row per chromosome, modelled or skipped, in the order asked for, from
each chromosome's status.json; the fit of the measured and of the filled pairs in the last columns. Runs under Snakemake's `script:` directive.
"""
import json
import os

# The fit scores are named as the report names them; NA where a chromosome has none.
SCORES = ["spearman", "pearson", "median_relative_error", "p90_relative_error", "bond_range_fraction",
          "local_spearman"]
# Last, the Spearman over the measured pairs and over the filled ones, each with the count of its pairs
# (measured_pairs_share counts the map's measured pairs, those left out by a holdout too).
GROUP_COLUMNS = [f"{group}_spearman{what}" for group in ("measured", "filled") for what in ("", "_pairs")]
COLUMNS = ["chromosome", "status", "bins", "masked_bins", "measured_pairs_share", "stages", "beads",
           "best_run"] + SCORES + ["seconds", "folder"] + GROUP_COLUMNS


def number(value):
    return "NA" if value is None else f"{value:.6f}"


def row(status):
    values = {column: status.get(column, "NA") for column in COLUMNS}
    values["measured_pairs_share"] = number(status["measured_pairs"] / status["pairs"] if status["pairs"] else None)
    values["seconds"] = f"{status['seconds']:.3f}"
    scores = status.get("scores", {})
    for name in SCORES:
        values[name] = number(scores.get(name))
    groups = status.get("pair_groups", {})
    for group in ("measured", "filled"):
        values[f"{group}_spearman_pairs"] = groups[group]["pairs"] if group in groups else "NA"
        values[f"{group}_spearman"] = number(groups[group]["spearman"]) if group in groups else "NA"
    return "\t".join(str(values[column]) for column in COLUMNS) + "\n"


with open(snakemake.output[0], "w") as table:
    table.write("\t".join(COLUMNS) + "\n")
    for folder in snakemake.input:
        with open(os.path.join(folder, "status.json")) as status_file:
            table.write(row(json.load(status_file)))
