#!/usr/bin/env python3
"""Writes the bundled example inputs from known chains.

example_chain.txt / example_matrix.txt: a 60-bead self-avoiding lattice walk and the exact
Euclidean distances between its beads, so that a perfect reconstruction exists.

two_stage_fine_chain.txt / two_stage_fine_matrix.txt / two_stage_coarse_matrix.txt: an 80-bead
high-resolution walk and, for every tenth bead, the coarse 500 kb matrix (fine distances divided
by the default anchor scale 1.8) for a two-stage run.

Run from anywhere: python3 examples/make_examples.py
"""
import itertools
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
# Bond vectors of squared length 4, 5, 6, 9 or 10, the spacing the tool itself uses.
STEPS = [v for v in itertools.product(range(-3, 4), repeat=3) if sum(c * c for c in v) in (4, 5, 6, 9, 10)]


def lattice_walk(beads, rng):
    """A self-avoiding walk: every pair at least 2 apart, never exactly 2*sqrt(2)."""
    while True:
        chain = [(0, 0, 0)]
        while len(chain) < beads:
            options = []
            for step in STEPS:
                site = tuple(a + b for a, b in zip(chain[-1], step))
                squares = [sum((a - b) ** 2 for a, b in zip(site, other)) for other in chain]
                if min(squares) >= 4 and 8 not in squares:
                    options.append(site)
            if not options:
                break
            chain.append(rng.choice(options))
        if len(chain) == beads:
            return chain


def distances(chain, scale=1.0):
    return [[math.dist(a, b) / scale for b in chain] for a in chain]


def write_matrix(name, matrix):
    with open(os.path.join(HERE, name), "w") as out:
        for row in matrix:
            out.write(" ".join(f"{value:.6f}" for value in row) + "\n")


def write_chain(name, chain):
    with open(os.path.join(HERE, name), "w") as out:
        for bead in chain:
            out.write(" ".join(str(c) for c in bead) + "\n")


def main():
    rng = random.Random(20261221)
    chain = lattice_walk(60, rng)
    write_chain("example_chain.txt", chain)
    write_matrix("example_matrix.txt", distances(chain))

    fine = lattice_walk(80, rng)
    write_chain("two_stage_fine_chain.txt", fine)
    write_matrix("two_stage_fine_matrix.txt", distances(fine))
    write_matrix("two_stage_coarse_matrix.txt", distances(fine[::10], scale=1.8))


if __name__ == "__main__":
    main()
