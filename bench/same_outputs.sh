#!/bin/bash
# Whether two builds write the same files: a set of seeded runs (contacts from a cooler in one and
# two stages, dense and banded, BG2, 4DN pairs, .hic, -holdout, -alpha auto, ensembles with
# -ensemble, -i and -i2, two refusals), each writing every file, run by both programs; the files
# are compared byte for byte once the times are taken out (the report's wall_time_seconds and
# program path, the ensemble table's seconds, the order and seconds of the runs' console lines).
# Usage: bench/same_outputs.sh BEFORE AFTER   (paths of two chromlat programs)
# Prints "same outputs: N runs" and exits 0, or prints the differences and exits 1.
set -u
[ $# -eq 2 ] || { echo "usage: $0 BEFORE AFTER" >&2; exit 2; }
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

runs=(
  "cooler1|-contacts $src/examples/sample.mcool::/resolutions/500000 -chrom chr2 -seed 1"
  "cooler2|-contacts $src/examples/sample.mcool::/resolutions/50000 -chrom chr2 -seed 1 -threads 2"
  "dense2|-contacts $src/examples/sample.mcool::/resolutions/50000 -chrom chr2 -stages 2 -seed 3"
  "text|-contacts $src/tests/data/text/reads.50kb.bg2 -chrom chr2 -seed 2"
  "pairs|-contacts $src/tests/data/text/reads.pairs -chrom chrX -res 0.05 -seed 2"
  "hic|-contacts $src/tests/data/hic/hg19.2500kb.straw-test.hic -chrom 1 -weight KR -seed 4"
  "holdout|-contacts $src/examples/sample.mcool::/resolutions/500000 -chrom chrX -holdout 0.2 -seed 5"
  "holdout2|-contacts $src/examples/sample.mcool::/resolutions/50000 -chrom chrX -holdout 0.1 -stages 2 -seed 5"
  "ens|-contacts $src/examples/sample.mcool::/resolutions/500000 -chrom chr2 -seed 6 -runs 3 -threads 3 -ensemble ens_all.cif"
  "ens2|-contacts $src/examples/sample.mcool::/resolutions/50000 -chrom chr1 -seed 6 -runs 2 -threads 2 -stages 2 -ensemble ens2_all.pdb"
  "alpha|-contacts $src/examples/sample.mcool::/resolutions/500000 -chrom chr1 -alpha auto -seed 7"
  "dist1|-i $src/examples/example_matrix.txt -seed 7"
  "dist2|-res 0.05 -i2 $src/examples/two_stage_coarse_matrix.txt -i $src/examples/two_stage_fine_matrix.txt -seed 7"
  "distens|-i $src/examples/example_matrix.txt -seed 7 -runs 2 -threads 2 -ensemble distens_all.pdb"
  "refused|-contacts $src/examples/sample.mcool::/resolutions/500000 -chrom chrZZ -seed 1"
  "missing|-contacts /nonexistent.cool -seed 1"
)

run_all() {  # PROGRAM FOLDER
  mkdir -p "$2"
  for entry in "${runs[@]}"; do
    local name=${entry%%|*} args=${entry#*|}
    # shellcheck disable=SC2086 # the arguments are words
    (cd "$2" && "$1" $args -o "$name.txt" -pdb "$name.pdb" -cif "$name.cif" -table "$name.tsv" \
      -png "$name.png" -report "$name.json" -targets "$name.targets.txt" >"$name.log" 2>&1; echo $? >"$name.status")
  done
  # The banded fine targets need a run without -targets.
  (cd "$2" && "$1" -contacts "$src/examples/sample.mcool::/resolutions/50000" -chrom chr2 -stages 2 -seed 3 \
    -o band.txt -table band.tsv -report band.json -png band.png >band.log 2>&1; echo $? >band.status)
  /usr/bin/python3 - "$2" <<'PY'
import json, pathlib, re, sys
for path in pathlib.Path(sys.argv[1]).iterdir():
    if path.suffix == ".json":
        report = json.loads(path.read_text())
        report.pop("wall_time_seconds", None)
        if report.get("command_line"):
            report["command_line"][0] = "chromlat"
        path.write_text(json.dumps(report, indent=1, sort_keys=True))
    elif path.name.endswith(".ensemble.tsv"):
        rows = [line.split("\t") for line in path.read_text().splitlines()]
        path.write_text("\n".join("\t".join(row[:5] + row[6:]) for row in rows))
    elif path.suffix == ".log":
        lines = path.read_text().splitlines()
        runs = sorted(re.sub(r", [0-9.]+ s$", "", l) for l in lines if re.match(r"Run \d+ of \d+:", l))
        path.write_text("\n".join([l for l in lines if not re.match(r"Run \d+ of \d+:", l)] + runs))
PY
}

run_all "$(realpath "$1")" "$work/before"
run_all "$(realpath "$2")" "$work/after"
if diff -r "$work/before" "$work/after"; then
  echo "same outputs: $(( ${#runs[@]} + 1 )) runs, $(find "$work/after" -type f | wc -l) files"
  exit 0
fi
exit 1
