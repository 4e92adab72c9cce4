"""The module as cmake --install lays it out: imported from the prefix alone."""

import os
import subprocess
import sys

import numpy as np

import chromlat

CALLER = """
import sys, numpy as np, chromlat
model = chromlat.from_distances(np.loadtxt(sys.argv[1]), seed=8, t=2)
print(chromlat.__file__)
np.save(sys.argv[2], model.coordinates)
"""


def test_installed_module_imports_from_the_prefix(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", os.environ["CHROMLAT_BUILD_DIR"], "--prefix", str(prefix)],
                   check=True, capture_output=True)
    package_dir = prefix / os.environ["CHROMLAT_PYTHON_DIR"]
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    environment["PYTHONPATH"] = str(package_dir)
    matrix = os.path.join(os.environ["CHROMLAT_SOURCE_DIR"], "examples", "example_matrix.txt")
    ran = subprocess.run([sys.executable, "-c", CALLER, matrix, str(tmp_path / "xyz.npy")], cwd=tmp_path,
                         env=environment, capture_output=True, text=True)
    assert ran.returncode == 0, ran.stderr
    assert ran.stdout == f"{package_dir / 'chromlat' / '__init__.py'}\n"
    here = chromlat.from_distances(np.loadtxt(matrix), seed=8, t=2)
    assert np.array_equal(np.load(tmp_path / "xyz.npy"), here.coordinates)
