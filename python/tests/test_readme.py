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
