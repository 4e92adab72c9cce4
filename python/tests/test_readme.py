"""The README's notebook example, run as it stands: a cooler region in, a matplotlib picture out."""

import os
import re
import subprocess
import sys

from PIL import Image
import gemmi


def test_readme_example_runs(tmp_path):
    source = os.environ["CHROMLAT_SOURCE_DIR"]
    with open(os.path.join(source, "README.md")) as readme:
        example = re.search(r"## Python\n.*?```python\n(.*?)```", readme.read(), re.S).group(1)
    os.symlink(os.path.join(source, "examples"), tmp_path / "examples")
    environment = dict(os.environ, MPLBACKEND="Agg")
    ran = subprocess.run([sys.executable, "-c", example], cwd=tmp_path, env=environment, capture_output=True,
                         text=True)
    assert ran.returncode == 0, ran.stderr
    assert "'spearman'" in ran.stdout
    with Image.open(tmp_path / "chr2.png") as picture:
        assert picture.format == "PNG" and picture.size[0] > 100
    rows = (tmp_path / "chr2.tsv").read_text().splitlines()[1:]
    assert len(rows) == 60 and rows[0].startswith("chr2\t0\t100000\t")
    assert sum(1 for _ in gemmi.read_structure(str(tmp_path / "chr2.pdb"))[0][0]) == 60


def test_quick_start_viewer_line_opens_the_structure(tmp_path):
    """The quick start's PyMOL line as written, in PyMOL's command-line mode on a structure like the demo's."""
    source = os.environ["CHROMLAT_SOURCE_DIR"]
    with open(os.path.join(source, "README.md")) as readme:
        quick_start = re.search(r"## Quick start\n.*?```sh\n(.*?)```", readme.read(), re.S).group(1)
    viewer = [line.split("#")[0].split() for line in quick_start.splitlines() if "pymol" in line]
    assert len(viewer) == 1 and viewer[0][-1] == "build/demo/out.pdb", viewer
    made = subprocess.run([os.environ["CHROMLAT_PROGRAM"], "-i", os.path.join(source, "examples", "example_matrix.txt"),
                           "-o", "out.txt", "-pdb", "out.pdb", "-seed", "7"], cwd=tmp_path, capture_output=True)
    assert made.returncode == 0, made.stdout
    command = viewer[0][:-1] + ["-cq", str(tmp_path / "out.pdb"), "-d", 'print("atoms", cmd.count_atoms("all"))']
    shown = subprocess.run(command, cwd=tmp_path, capture_output=True, text=True, timeout=120)
    assert shown.returncode == 0, shown.stderr
    assert "atoms 60" in shown.stdout, shown.stdout
