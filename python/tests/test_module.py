"""The chromlat module against the program: same seed, same bits; refusals as the program words them."""

import json
import os
import subprocess
import threading
import time

import cooler
import numpy as np
import pytest

import chromlat

PROGRAM = os.environ["CHROMLAT_PROGRAM"]
SOURCE = os.environ["CHROMLAT_SOURCE_DIR"]
MATRIX = os.path.join(SOURCE, "examples", "example_matrix.txt")
COARSE = os.path.join(SOURCE, "examples", "two_stage_coarse_matrix.txt")
FINE = os.path.join(SOURCE, "examples", "two_stage_fine_matrix.txt")
COOLER = os.path.join(SOURCE, "examples", "sample.cool")
MCOOL = os.path.join(SOURCE, "examples", "sample.mcool")


def program(*arguments, cwd):
    return subprocess.run([PROGRAM, *arguments], cwd=cwd, capture_output=True, text=True)


def table_of(path):
    """The bead table's rows: (chrom, start, end, masked) and the coordinates, read exactly."""
    with open(path) as table:
        header = table.readline().rstrip("\n").split("\t")
        assert header == ["chrom", "start", "end", "x", "y", "z", "masked", "fit_error"]
        rows = [line.rstrip("\n").split("\t") for line in table]
    beads = [(r[0], int(r[1]), int(r[2]), r[6] == "yes") for r in rows]
    coordinates = np.array([[float(r[3]), float(r[4]), float(r[5])] for r in rows])
    return beads, coordinates


def model_beads(model):
    return [(str(b["chrom"]), int(b["start"]), int(b["end"]), bool(b["masked"])) for b in model.beads]


def chr2_counts():
    return cooler.Cooler(COOLER).matrix(balance=False).fetch("chr2")


# (command line of the program, the module's call); each run's table is compared bit for bit.
CASES = {
    "distances": (["-i", MATRIX, "-seed", "7"],
                  lambda: chromlat.from_distances(np.loadtxt(MATRIX), seed=7)),
    "distances, two stages": (["-i", FINE, "-i2", COARSE, "-res", "0.05", "-seed", "11"],
                              lambda: chromlat.from_distances(np.loadtxt(FINE), i2=np.loadtxt(COARSE),
                                                              res=0.05, seed=11)),
    "distances from the file": (["-i", COARSE, "-seed", "12", "-exclude", "1"],
                                lambda: chromlat.from_distances(COARSE, seed=12, exclude=1)),
    "cooler chr2": (["-contacts", COOLER, "-chrom", "chr2", "-seed", "3"],
                    lambda: chromlat.from_contacts(COOLER, chrom="chr2", seed=3)),
    "mcool region, options": (["-contacts", MCOOL + "::/resolutions/100000", "-chrom", "chr2:0-6,000,000",
                               "-seed", "5", "-t", "5", "-balance", "0", "-stages", "1"],
                              lambda: chromlat.from_contacts(MCOOL + "::/resolutions/100000",
                                                             chrom="chr2:0-6,000,000", seed=5, t=5.0,
                                                             balance=0, stages=1)),
    "cooler.Cooler": (["-contacts", COOLER, "-chrom", "chr2", "-seed", "4", "-stages", "1"],
                      lambda: chromlat.from_contacts(cooler.Cooler(COOLER), chrom="chr2", seed=4, stages=1)),
    "count matrix, as a dense text matrix": (["-contacts", "counts.txt", "-res", "0.05", "-seed", "6"],
                                             lambda: chromlat.from_contacts(chr2_counts(), res=0.05, seed=6)),
    "ensemble on threads": (["-i", MATRIX, "-seed", "20", "-runs", "3", "-threads", "2"],
                            lambda: chromlat.from_distances(np.loadtxt(MATRIX), seed=20, runs=3, threads=2)),
}


@pytest.mark.parametrize("case", CASES)
def test_same_seed_gives_the_command_lines_structures(case, tmp_path, capfd):
    arguments, call = CASES[case]
    np.savetxt(tmp_path / "counts.txt", chr2_counts(), fmt="%d")
    ran = program(*arguments, "-o", "out.txt", "-table", "out.tsv", cwd=tmp_path)
    assert ran.returncode == 0, ran.stdout
    capfd.readouterr()
    model = call()
    assert capfd.readouterr() == ("", "")  # nothing printed, not even by the library's console
    runs = len(model.runs)
    tables = ["out.tsv"] if runs == 1 else [f"out.{k}.tsv" for k in range(1, runs + 1)]
    for run, table in zip(model.runs, tables):
        beads, coordinates = table_of(tmp_path / table)
        assert run.coordinates.dtype == np.float64 and run.coordinates.shape == (len(beads), 3)
        assert np.array_equal(run.coordinates, coordinates)
        # the numbers of the -o file too (two stages: its index first)
        written = np.loadtxt(tmp_path / table.replace(".tsv", ".txt"), ndmin=2)[:, -3:]
        assert np.array_equal(run.coordinates, written)
        assert model_beads(run) == beads
        assert run.report["seed"] == int(arguments[arguments.index("-seed") + 1]) + run.run - 1
    if runs > 1:
        best = ran.stdout.split("Best run: ")[1].split(" ")[0]
        assert model.run == int(best)
        assert np.array_equal(model.coordinates, model.runs[int(best) - 1].coordinates)


def test_written_files_are_the_command_lines(tmp_path):
    ran = program("-contacts", COOLER, "-chrom", "chr2", "-seed", "3", "-o", "out.txt", "-table", "cli.tsv",
                  "-pdb", "cli.pdb", "-cif", "cli.cif", "-report", "cli.json", "-png", "cli.png", cwd=tmp_path)
    assert ran.returncode == 0, ran.stdout
    model = chromlat.from_contacts(COOLER, chrom="chr2", seed=3)
    model.write(table=tmp_path / "py.tsv", pdb=tmp_path / "py.pdb", cif=str(tmp_path / "py.cif"),
                report=tmp_path / "py.json", png=tmp_path / "py.png")
    for kind in ("tsv", "pdb", "cif", "png"):
        assert (tmp_path / f"py.{kind}").read_bytes() == (tmp_path / f"cli.{kind}").read_bytes(), kind
    written, reported = json.loads((tmp_path / "py.json").read_text()), json.loads((tmp_path / "cli.json").read_text())
    kept = model.report
    for report in (written, reported, kept):
        del report["wall_time_seconds"], report["command_line"]
    assert written == reported == kept
    assert model.log.startswith(ran.stdout.splitlines()[0] + "\n")

    import gemmi
    structure = gemmi.read_structure(str(tmp_path / "py.cif"))
    atoms = [atom for residue in structure[0][0] for atom in residue]
    assert len(atoms) == len(model.coordinates)
    assert np.allclose([[a.pos.x, a.pos.y, a.pos.z] for a in atoms], model.coordinates, atol=1e-3)


MATRIX_ARRAY = np.loadtxt(MATRIX)
REFUSALS = {
    "bad value, as the program": (lambda: chromlat.from_distances(MATRIX_ARRAY, seed=1, t=-1),
                                  ["-i", MATRIX, "-seed", "1", "-t", "-1"]),
    "bad ensemble, as the program": (lambda: chromlat.from_distances(MATRIX_ARRAY, seed=1, runs=0),
                                     ["-i", MATRIX, "-seed", "1", "-runs", "0"]),
    "bad seed, as the program": (lambda: chromlat.from_distances(MATRIX_ARRAY, seed="x"),
                                 ["-i", MATRIX, "-seed", "x"]),
    "missing file, as the program": (lambda: chromlat.from_contacts("no_such.cool", chrom="chr2"),
                                     ["-contacts", "no_such.cool", "-chrom", "chr2"]),
    "missing chromosome, as the program": (lambda: chromlat.from_contacts(COOLER, chrom="chrZ", seed=1),
                                           ["-contacts", COOLER, "-chrom", "chrZ", "-seed", "1"]),
    "unknown option": (lambda: chromlat.from_distances(MATRIX_ARRAY, seed=1, sed=2), "unknown option -sed"),
    "input given twice": (lambda: chromlat.from_distances(MATRIX_ARRAY, seed=1, contacts=COOLER),
                          "-contacts is given by the function's first argument"),
    "not square": (lambda: chromlat.from_distances(np.zeros((3, 4)), seed=1),
                   "the targets array must be a square N x N matrix, not of shape (3, 4)"),
    "not finite": (lambda: chromlat.from_contacts(np.full((4, 4), np.nan)),
                   "the contacts array holds a value that is not a finite number"),
    "array checked by the program": (lambda: chromlat.from_distances(np.ones((1, 1)), seed=1),
                                     "File :< <targets array> >"),
    "value of no kind": (lambda: chromlat.from_distances(MATRIX_ARRAY, seed=1, t=[1]),
                         "the value of option t is neither a number nor a text: [1]"),
}


@pytest.mark.parametrize("case", REFUSALS)
def test_a_refusal_raises_the_programs_message(case, tmp_path, capfd):
    call, expected = REFUSALS[case]
    with pytest.raises(chromlat.Error) as refused:
        call()
    message = str(refused.value)
    assert isinstance(refused.value, ValueError)
    if isinstance(expected, list):
        ran = program(*expected, "-o", os.devnull, cwd=SOURCE)
        assert ran.returncode == 1
        assert message == ran.stdout.rstrip("\n").splitlines()[-1]
    else:
        assert message.startswith(expected) and (message == expected or expected.endswith(">"))
    assert capfd.readouterr() == ("", "")
    # The process goes on, and the next run is whole.
    assert chromlat.from_distances(MATRIX_ARRAY, seed=2, t=1).coordinates.shape == (60, 3)


def test_write_refuses_a_path_the_program_refuses(tmp_path):
    model = chromlat.from_distances(MATRIX_ARRAY, seed=1, t=1)
    existing = tmp_path / "kept.pdb"
    existing.write_text("kept\n")
    ran = program("-i", MATRIX, "-seed", "1", "-o", os.devnull, "-cif", str(tmp_path / "no" / "x.cif"),
                  cwd=tmp_path)
    with pytest.raises(chromlat.Error) as refused:
        model.write(pdb=existing, cif=tmp_path / "no" / "x.cif")
    assert str(refused.value) == ran.stdout.rstrip("\n").splitlines()[-1]
    assert existing.read_text() == "kept\n"


@pytest.mark.parametrize("runs", [1, 3])
def test_progress_goes_to_python_console(runs, capsys):
    # An ensemble's lines come from the threads of its runs.
    model = chromlat.from_distances(MATRIX_ARRAY, seed=4, t=1, runs=runs, threads=runs, progress=True)
    printed = capsys.readouterr().out
    assert printed == model.log
    assert "Random seed: 4\n" in printed and ("Best run: " in printed) == (runs > 1)


def test_warnings_are_the_programs(tmp_path):
    targets = MATRIX_ARRAY.copy()
    targets[3, 40] = targets[40, 3] = 0.0
    np.savetxt(tmp_path / "targets.txt", targets, fmt="%.17g")
    ran = program("-i", "targets.txt", "-seed", "1", "-t", "1", "-o", os.devnull, cwd=tmp_path)
    lines = [line[len("Warning: "):] for line in ran.stdout.splitlines() if line.startswith("Warning: ")]
    assert lines == ["File :< targets.txt >has 2 off-diagonal targets of zero or less, left out of the cost as unrestrained pairs."]
    model = chromlat.from_distances(targets, seed=1, t=1)
    assert model.warnings == [line.replace("targets.txt", "<targets array>") for line in lines]


def test_every_option_of_the_usage_text_is_a_keyword():
    usage = subprocess.run([PROGRAM, "-h"], capture_output=True, text=True).stdout
    rows = [line.split() for line in usage.splitlines() if line.startswith("  -")]
    listed = [row[0][1:] for row in rows if row[1] in ("path", "text", "real", "integer")]
    # the usage text lists them by group, the module in the option table's order
    assert len(listed) > 40 and sorted(chromlat.option_names()) == sorted(listed)


def test_the_run_releases_the_interpreter(monkeypatch):
    inside = []
    run = chromlat._chromlat.run

    def timed(*arguments):
        started = time.monotonic()
        try:
            return run(*arguments)
        finally:
            inside.append((started, time.monotonic()))

    monkeypatch.setattr(chromlat._chromlat, "run", timed)
    worker = threading.Thread(target=lambda: chromlat.from_distances(MATRIX_ARRAY, seed=9, runs=4))
    ticks = []
    worker.start()
    while worker.is_alive():
        ticks.append(time.monotonic())
    worker.join()
    (started, ended), = inside
    assert sum(started < tick < ended for tick in ticks) > 100
