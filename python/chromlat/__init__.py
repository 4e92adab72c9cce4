"""chromlat from Python: 3D chromosome models from Hi-C, by the program's own engine in this process.

    model = chromlat.from_contacts("sample.mcool::/resolutions/500000", chrom="chr2", seed=1)
    model.coordinates        # beads x 3, float64
    model.write(pdb="chr2.pdb")

Options are the command line's without the dash (t=10, res=0.05, runs=8, threads=4, ...), checked as
the command line checks them; a refusal raises chromlat.Error with the program's message.
"""

import json
import os
import sys
import tempfile

import numpy as np

from . import _chromlat

__all__ = ["Error", "Model", "from_contacts", "from_distances", "option_names"]

Error = _chromlat.Error
Error.__module__ = __name__
Error.__doc__ = "A run or a file refused, with the program's message (a ValueError)."

# Options the functions set themselves: the input, and the files a run writes only when asked.
_INPUT_OPTIONS = ("i", "contacts")
_DISCARDED = os.devnull


def option_names():
    """The command line's options that take a value, without the dash."""
    return list(_chromlat.option_names())


def _option_value(name, value):
    if isinstance(value, (bool, np.bool_)):
        return "1" if value else "0"
    if isinstance(value, (float, np.floating)):
        return repr(float(value))  # the shortest text that reads back as the same double
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    if isinstance(value, (str, os.PathLike)):
        return os.fspath(value)
    raise Error(f"the value of option {name} is neither a number nor a text: {value!r}")


def _arguments(options):
    known = set(_chromlat.option_names())
    arguments = ["chromlat"]
    for name, value in options.items():
        if name not in known:
            raise Error(f"unknown option -{name}")
        if name in _INPUT_OPTIONS:
            raise Error(f"-{name} is given by the function's first argument")
        if value is not None:
            arguments += [f"-{name}", _option_value(name, value)]
    # Nothing is written unless asked for: the coordinate file a run always writes goes nowhere.
    if options.get("o") is None:
        arguments += ["-o", _DISCARDED]
    return arguments


def _write_matrix(matrix, path, what):
    array = np.asarray(matrix, dtype=np.float64)
    if array.ndim != 2 or array.shape[0] != array.shape[1] or array.shape[0] == 0:
        raise Error(f"the {what} array must be a square N x N matrix, not of shape {array.shape}")
    if not np.all(np.isfinite(array)):
        raise Error(f"the {what} array holds a value that is not a finite number")
    np.savetxt(path, array, fmt="%.17g", delimiter=" ")


class Model:
    """One structure, or with runs > 1 the best of an ensemble (runs holds every one)."""

    def __init__(self, structure, transcript, runs=None, names=None):
        self._structure = structure
        self._names = names or {}
        self.log = transcript  # what the program printed
        self.runs = runs if runs is not None else [self]

    @property
    def run(self):
        """The run's number in its ensemble, from 1."""
        return self._structure.run

    @property
    def coordinates(self):
        """The final chain's bead coordinates in lattice units, beads x 3 (float64), as the -o file carries them."""
        return self._structure.coordinates

    @property
    def beads(self):
        """Per bead: chrom, start, end (base pairs; without bins "." and the bead's place) and masked."""
        chroms, starts, ends, masked = self._structure.beads
        width = max([1] + [len(c) for c in chroms])
        table = np.empty(len(chroms), dtype=[("chrom", f"U{width}"), ("start", "i8"), ("end", "i8"),
                                             ("masked", "?")])
        table["chrom"], table["start"], table["end"], table["masked"] = chroms, starts, ends, masked
        return table

    @property
    def report(self):
        """The JSON run report, as -report writes it, as a dict."""
        return _renamed(json.loads(self._structure.report_text), self._names)

    @property
    def warnings(self):
        """The program's warning lines, "Warning: " left out."""
        return [line[len("Warning: "):] for line in self.log.splitlines() if line.startswith("Warning: ")]

    @property
    def seed(self):
        return self.report["seed"]

    def write(self, *, pdb=None, cif=None, table=None, report=None, png=None):
        """Writes the files named, as the options of the same names write them."""
        files = [(f"-{name}", os.fspath(path)) for name, path in
                 (("pdb", pdb), ("cif", cif), ("table", table), ("report", report), ("png", png))
                 if path is not None]
        try:
            self._structure.write(files)
        except Error as refusal:
            raise Error(_renamed(str(refusal), self._names)) from None

    def __repr__(self):
        shape = self.coordinates.shape
        ensemble = f", run {self.run} of {len(self.runs)}" if len(self.runs) > 1 else ""
        return f"<chromlat.Model: {shape[0]} beads, seed {self.seed}{ensemble}>"


def _renamed(value, names):
    """The scratch files of array inputs named by what they came from."""
    if isinstance(value, str):
        for path, name in names.items():
            value = value.replace(path, name)
        return value
    if isinstance(value, list):
        return [_renamed(v, names) for v in value]
    if isinstance(value, dict):
        return {k: _renamed(v, names) for k, v in value.items()}
    return value


def _run(arguments, progress, names):
    def echo(line):
        sys.stdout.write(_renamed(line, names))
        sys.stdout.flush()

    try:
        result = _chromlat.run(arguments, echo if progress else None)
    except Error as refusal:
        raise Error(_renamed(str(refusal), names)) from None
    transcript = _renamed(result.transcript, names)
    models = [Model(s, transcript, names=names) for s in result.structures]
    for model in models:
        model.runs = models
    if len(models) == 1:
        return models[0]
    best = models[result.best_run - 1]
    return Model(best._structure, transcript, runs=models, names=names)


def _with_arrays(arrays, run):
    """Runs with each array written to a scratch file in the -i format."""
    with tempfile.TemporaryDirectory(prefix="chromlat-") as scratch:
        names = {}
        paths = {}
        for option, (array, what) in arrays.items():
            path = os.path.join(scratch, f"{what}.txt")
            _write_matrix(array, path, what)
            paths[option] = path
            names[path] = f"<{what} array>"
        return run(paths, names)


def from_distances(targets, *, seed, progress=False, **options):
    """A model from an N x N matrix of target distances in lattice units (an array, or a file as
    -i reads it).

    In two stages (res below 0.25 or stages=2) targets is the high-resolution matrix and i2 the
    coarse one (an array or a path).
    """
    arrays = {}
    if isinstance(options.get("i2"), (np.ndarray, list)):
        arrays["i2"] = (options.pop("i2"), "coarse targets")
    given = {}
    if isinstance(targets, (str, os.PathLike)):
        given["i"] = os.fspath(targets)
    else:
        arrays["i"] = (targets, "targets")

    def run(paths, names):
        paths = {**given, **paths}
        extra = {k: v for k, v in paths.items() if k != "i"}
        arguments = _arguments({**options, **extra, "seed": seed})
        return _run(arguments[:1] + ["-i", paths["i"]] + arguments[1:], progress, names)

    return _with_arrays(arrays, run)


def from_contacts(source, *, chrom=None, seed=None, progress=False, **options):
    """A model from contact counts: a path or URI (a .hic or cooler file, file.mcool::/resolutions/N,
    BG2, pairs or text, as -contacts reads them), a cooler.Cooler, or an N x N numpy count matrix (its bin
    size is res, in Mb)."""
    if hasattr(source, "uri") and hasattr(source, "pixels"):  # a cooler.Cooler
        source = source.uri
    settings = {**options, "chrom": chrom, "seed": seed}

    def run(paths, names):
        arguments = _arguments(settings)
        return _run(arguments[:1] + ["-contacts", paths["contacts"]] + arguments[1:], progress, names)

    if isinstance(source, (str, os.PathLike)):
        return run({"contacts": os.fspath(source)}, {})
    if isinstance(source, np.ndarray) or isinstance(source, list):
        return _with_arrays({"contacts": (source, "contacts")}, run)
    raise Error(f"the contacts must be a path, a URI, a cooler.Cooler or a count matrix, not {type(source).__name__}")
