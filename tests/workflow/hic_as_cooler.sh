#!/usr/bin/env bash
# The cis records of every chromosome of a .hic file at one resolution as hic-straw reads them,
# loaded by cooler into a cooler whose bins are the file's: the reference the workflow's results
# from the .hic file are checked against (check_results.py).
# Usage: tests/workflow/hic_as_cooler.sh FILE.hic RESOLUTION OUT.cool
set -euo pipefail
hic=$(realpath "$1"); resolution=$2; out=$3
straw="$(dirname "$0")/../clients/hic/straw_records.mjs"
work=$(mktemp -d)
node "$straw" "$hic" meta | /usr/bin/python3 -c '
import json, sys
for name, size in json.load(sys.stdin)["chromosomes"]:
    if name != "ALL":
        print(f"{name}\t{size}")' > "$work/sizes"
while IFS=$'\t' read -r chrom size; do
  node "$straw" "$hic" bg2 NONE "$chrom" "$resolution"
done < "$work/sizes" > "$work/records.bg2"
cooler load -f bg2 "$work/sizes:$resolution" "$work/records.bg2" "$out" 2>/dev/null
rm -rf "$work"
