"""Writes the page that shows every chromosome's best structure next to its summary row."""
import csv
import html
import os

out_dir = os.path.dirname(snakemake.output[0])
with open(snakemake.input.summary, newline="") as table:
    rows = {row["chromosome"]: row for row in csv.DictReader(table, delimiter="\t")}

cards = []
for chrom, png in zip(snakemake.params.chromosomes, snakemake.input.pngs):
    row = rows[chrom]
    source = html.escape(os.path.relpath(png, out_dir))
    cards.append(
        f'<figure><img src="{source}" alt="{html.escape(chrom)}">'
        f"<figcaption>{html.escape(chrom)}: {row['beads']} beads, best run {row['best_run']}, "
        f"Spearman {row['spearman']}, {row['wall_seconds']} s</figcaption></figure>")

with open(snakemake.output[0], "w") as page:
    page.write(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
        f"<title>chromlat models of {html.escape(snakemake.params.title)}</title>"
        "<style>body{font-family:sans-serif}figure{display:inline-block;margin:1em}"
        "img{max-width:480px}</style></head><body>\n"
        f"<h1>chromlat models of {html.escape(snakemake.params.title)}</h1>\n"
        + "\n".join(cards) + "\n</body></html>\n")
