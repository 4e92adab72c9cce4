"""Writes index.html: one card per chromosome, in the order of summary.tsv.

A modelled chromosome's card holds an interactive 3D view of its best model (3Dmol.js, copied
next to the page; beads coloured along the chain, bins without data a gap: faint grey beads on a
dashed line), its picture
linked to the full size, its numbers and links to its files; a skipped one's card says why.
The coordinates are written into the page, so that it opens from the file system without a
server. Runs under Snakemake's `script:` directive.
"""
import html
import json
import os
import sys
import urllib.parse

import gemmi

sys.path.insert(0, snakemake.scriptdir)
from chromosome_data import data_warning  # noqa: E402

VIEWER_SCRIPT = "3Dmol/3Dmol-min.js"
FILE_LINKS = [("best.pdb", "PDB"), ("best.cif", "mmCIF"), ("best.json", "report"), ("table.tsv", "table"),
              ("beads.tsv", "bead table"), ("best.txt", "coordinates"), ("ensemble.cif", "ensemble"),
              ("chromlat.log", "console")]

STYLE = """
body{font-family:sans-serif;margin:1em 2em;color:#222}
.cards{display:flex;flex-wrap:wrap;gap:1em}
.card{width:380px;border:1px solid #ccc;border-radius:6px;padding:0.6em 0.8em;box-sizing:border-box}
.card h2{margin:0.1em 0 0.4em;font-size:1.2em}
.view{position:relative;width:356px;height:300px;border:1px solid #eee}
.card img{width:356px;display:block;margin-top:0.5em}
.card p{margin:0.4em 0;font-size:0.9em}
.skipped{background:#f6f6f6;color:#555}
.status{font-weight:bold}
.warning{color:#a40;font-weight:bold}
"""

VIEWER_CODE = """
"use strict";
const MASKED_GREY = 0xb4b4b4;
const GAP_RADIUS = 0.12, GAP_DASH = 0.4;  // lattice units: bonds are 2 to 3.2 long

// Blue at the first bead, through green, to red at the last.
function chainColour(t) {
  const hue = (1 - t) * 240, light = 0.45, chroma = 0.8 * (1 - Math.abs(2 * light - 1));
  const x = chroma * (1 - Math.abs(((hue / 60) % 2) - 1)), m = light - chroma / 2;
  const [r, g, b] = hue < 60 ? [chroma, x, 0] : hue < 120 ? [x, chroma, 0] : hue < 180 ? [0, chroma, x]
                  : [0, x, chroma];
  return (Math.round((r + m) * 255) << 16) | (Math.round((g + m) * 255) << 8) | Math.round((b + m) * 255);
}

// Bonds between two beads with data are sticks; a bond to a bead without data is left out of the
// chain and drawn as a faint dashed line instead, and such a bead as a small faint sphere: a gap.
function chainAtoms(model, masked) {
  const beads = model.residues.length, atoms = [];
  const solid = (i, j) => j >= 0 && j < beads && !masked.has(model.residues[i]) && !masked.has(model.residues[j]);
  for (let i = 0; i < beads; ++i) {
    const bonds = [i - 1, i + 1].filter(j => solid(i, j));
    const resi = model.residues[i];
    atoms.push({elem: "C", atom: "CA", resn: "MET", chain: "A", resi: resi, serial: i + 1, index: i,
                hetflag: false, x: model.xyz[3 * i], y: model.xyz[3 * i + 1], z: model.xyz[3 * i + 2],
                bonds: bonds, bondOrder: bonds.map(() => 1),
                color: masked.has(resi) ? MASKED_GREY : chainColour(beads > 1 ? i / (beads - 1) : 0)});
  }
  return atoms;
}

function addGapBonds(viewer, model, masked) {
  const point = i => ({x: model.xyz[3 * i], y: model.xyz[3 * i + 1], z: model.xyz[3 * i + 2]});
  let shape = null, gapBonds = 0;  // no shape without a gap: an empty one would widen the zoom
  for (let i = 0; i + 1 < model.residues.length; ++i) {
    if (!masked.has(model.residues[i]) && !masked.has(model.residues[i + 1])) continue;
    shape = shape || viewer.addShape({color: MASKED_GREY});
    shape.addDashedCylinder({start: point(i), end: point(i + 1), radius: GAP_RADIUS, color: MASKED_GREY,
                             dashLength: GAP_DASH, gapLength: GAP_DASH});
    ++gapBonds;
  }
  return gapBonds;
}

function drawCard(card) {
  const model = JSON.parse(document.getElementById(card.dataset.model).textContent);
  const masked = new Set(model.masked);
  const view = card.querySelector(".view");
  const viewer = $3Dmol.createViewer(view, {backgroundColor: "white"});
  viewer.addModel().addAtoms(chainAtoms(model, masked));
  viewer.setStyle({}, {stick: {radius: 0.35}, sphere: {radius: 0.7}});
  if (masked.size > 0) viewer.setStyle({resi: [...masked]}, {sphere: {radius: GAP_RADIUS * 3, opacity: 0.6}});
  card.dataset.gapBonds = String(addGapBonds(viewer, model, masked));
  viewer.zoomTo();
  viewer.render();
  card.dataset.drawn = "yes";
}

function drawAll() {
  const cards = document.querySelectorAll(".card[data-model]");
  if (typeof $3Dmol === "undefined") {
    for (const card of cards)
      card.querySelector(".view").textContent = "No 3D view: 3Dmol.js was not found next to the page.";
    document.body.dataset.views = "unavailable";
    return;
  }
  for (const card of cards) drawCard(card);
  document.body.dataset.views = "drawn";
}

window.addEventListener("load", drawAll);
"""


def chain_of(folder):
    """Bead coordinates (flat x, y, z) and residue numbers of the best model, read from its mmCIF."""
    structure = gemmi.read_structure(os.path.join(folder, "best.cif"))
    xyz, residues = [], []
    for residue in structure[0][0]:
        position = residue[0].pos
        xyz += [round(position.x, 3), round(position.y, 3), round(position.z, 3)]
        residues.append(residue.seqid.num)
    return {"xyz": [int(v) if v == int(v) else v for v in xyz], "residues": residues}


def number_text(value, digits=3):
    return "NA" if value is None else f"{value:.{digits}f}"


def details(status):
    bins = f"{status['bins']} bin" + ("" if status["bins"] == 1 else "s")
    text = f"{bins}, {status['masked_bins']} without data"
    if status["pairs"] > 0:
        text += f"; {100.0 * status['measured_pairs'] / status['pairs']:.1f}% of pairs measured"
    if status["status"] != "modelled":
        return text
    scores = status["scores"]
    stages = "1 stage" if status["stages"] == 1 else f"{status['stages']} stages"
    text += f"; {stages}, {status['beads']} beads; best run {status['best_run']}: "
    groups = status.get("pair_groups")
    if groups:
        text += (f"Spearman over {groups['measured']['pairs']} measured pairs "
                 f"{number_text(groups['measured']['spearman'])}, over {groups['filled']['pairs']} pairs "
                 f"filled by the completion {number_text(groups['filled']['spearman'])}, over all "
                 f"{number_text(scores['spearman'])}; Pearson {number_text(scores['pearson'])}")
    else:
        text += f"Spearman {number_text(scores['spearman'])}, Pearson {number_text(scores['pearson'])}"
    if scores.get("local_spearman") is not None:
        text += f", local Spearman {number_text(scores['local_spearman'])}"
    return text + f"; {status['seconds']:.1f} s"


def trust_lines(status):
    """What says how far to trust the model: the pairs it never saw, how alike its runs are, the decay."""
    lines = []
    held = status.get("held_out")
    if held:
        beats = "beats both" if held["model_beats_both"] else "does not beat both"
        lines.append(f"Held out {held['pairs']} pairs ({100 * held['share']:g}%): model {number_text(held['spearman'])}, "
                     f"genomic distance {number_text(held['genomic_distance'])}, smoothed map "
                     f"{number_text(held['smoothed_map'])}; the model {beats}")
    spread = status.get("ensemble")
    if spread:
        clusters = f"{spread['clusters']} cluster" + ("" if spread["clusters"] == 1 else "s")
        lines.append(f"Ensemble of {spread['runs']} runs on run {spread['medoid_run']} (medoid): median RMSD "
                     f"{number_text(spread['median_rmsd'], 2)}, mean bead spread "
                     f"{number_text(spread['mean_bead_spread'], 2)} lattice units, {clusters}")
    decay = status.get("contact_decay")
    if decay:
        lines.append(f"Contact decay P(s), right panel of the picture: slope data {number_text(decay['data_slope'], 2)}, "
                     f"model {number_text(decay['model_slope'], 2)}")
    return "".join(f'<p class="trust">{html.escape(line)}</p>' for line in lines)


def warning_line(status):
    warning = data_warning(status["bins"], status["masked_bins"])
    return f'<p class="warning">{html.escape(warning)}</p>' if warning else ""


def card(status, index):
    chrom = html.escape(status["chromosome"])
    folder = html.escape(urllib.parse.quote(status["folder"]), quote=True)
    if status["status"] != "modelled":
        return (f'<article class="card skipped" id="card-{index}"><h2>{chrom}</h2>'
                f'<p class="status">{html.escape(status["status"])}</p><p>{html.escape(details(status))}</p>'
                f'<p class="files"><a href="{folder}/status.json">status</a></p></article>')
    links = " · ".join(f'<a href="{folder}/{name}">{label}</a>' for name, label in FILE_LINKS
                       if name in status["files"])
    return (f'<article class="card" id="card-{index}" data-model="model-{index}"><h2>{chrom}</h2>'
            f'<div class="view" title="drag to rotate, scroll to zoom"></div>'
            f'<a href="{folder}/best.png"><img src="{folder}/best.png" '
            f'alt="{chrom}: the best model on its principal axes and its distance maps"></a>'
            f'<p>{html.escape(details(status))}</p>{warning_line(status)}{trust_lines(status)}'
            f'<p class="files">{links} · '
            f'<a href="{folder}/status.json">status</a></p></article>')


def model_data(status, index, folder):
    chain = chain_of(folder)
    chain["masked"] = status["masked_residues"]
    text = json.dumps(chain, separators=(",", ":")).replace("</", "<\\/")
    return f'<script type="application/json" id="model-{index}">{text}</script>'


def page(statuses, folders, title, with_viewer):
    cards, models = [], []
    for index, (status, folder) in enumerate(zip(statuses, folders)):
        cards.append(card(status, index))
        if status["status"] == "modelled":
            models.append(model_data(status, index, folder))
    modelled = sum(status["status"] == "modelled" for status in statuses)
    viewer = f'<script src="{VIEWER_SCRIPT}"></script>' if with_viewer else ""
    title = html.escape(title)
    return ("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            f"<title>chromlat models of {title}</title><style>{STYLE}</style>{viewer}</head><body>\n"
            f"<h1>chromlat models of {title}</h1>\n"
            f"<p>{modelled} of {len(statuses)} chromosomes modelled (<a href=\"summary.tsv\">summary.tsv</a>). "
            "Drag a view to rotate it, scroll to zoom. Beads are coloured along the chain from blue (its "
            "first bin) to red (its last); bins without data are a gap in the chain: small faint grey beads "
            "on a dashed grey line, placed between the beads with data that flank them.</p>\n"
            "<section class=\"cards\">\n" + "\n".join(cards) + "\n</section>\n" + "\n".join(models) +
            f"\n<script>{VIEWER_CODE}</script>\n</body></html>\n")


def main():
    folders = list(snakemake.input.cards)
    statuses = []
    for folder in folders:
        with open(os.path.join(folder, "status.json")) as status_file:
            statuses.append(json.load(status_file))
    with_viewer = len(snakemake.input.viewer) > 0
    if not with_viewer:
        print(f"Warning: {snakemake.params.viewer} not found; the page shows no 3D views (see the README)")
    with open(snakemake.output[0], "w") as out:
        out.write(page(statuses, folders, snakemake.params.title, with_viewer))


main()
