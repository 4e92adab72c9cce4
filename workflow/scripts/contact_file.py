"""What the workflow reads of the contact file before any job, and the checks of the configuration
that name what they refuse: the cooler group of the resolution asked for (or the file's own), the
chromosomes stored there and a folder name for each that every file system and URL takes, and the
chromlat options `extra_args` may not give because every job sets them itself.

Read with h5py alone: the cooler library reads chromosome names as ASCII.
"""
import hashlib
import re
import shlex

import h5py
import numpy as np

import hic_file

# A chromosome's folder is its name when the name is short and plain; else a plain part of it and a
# hash of the whole, so that two names never share a folder.
PLAIN_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9_.+-]{0,99}")
HASH_DIGITS = 12
PLAIN_PART = 40
# Names of the output folder's own files and folders, which no chromosome's folder may take.
RESERVED = {"logs", "3Dmol", "summary.tsv", "index.html"}

# The chromlat options every job sets from the configuration or for its own files.
SET_BY_WORKFLOW = {
    "-contacts": "contacts", "-chrom": "chromosomes", "-res": "resolution", "-stages": "stages",
    "-alpha": "alpha", "-balance": "balance", "-refine": "refine", "-exclude": "exclude", "-runs": "runs",
    "-threads": "threads", "-seed": "seed", "-targets": "targets", "-i": None, "-i2": None, "-o": None,
    "-pdb": None, "-cif": None, "-report": None, "-png": None, "-table": None,
}


def bin_size_of(group, where):
    """The group's bin size in bp: its bin-size attribute or, as chromlat reads a cooler without one,
    the width of its first bin."""
    if "bin-size" in group.attrs:
        value = np.asarray(group.attrs["bin-size"])
        if value.shape == () and np.issubdtype(value.dtype, np.integer) and int(value) > 0:
            return int(value)
        raise ValueError(f"config: {where} has the bin-size {value!r}, not one number of base pairs")
    starts, ends = group["bins/start"], group["bins/end"]
    if len(starts) == 0:
        raise ValueError(f"config: {where} has no bins")
    return int(ends[0]) - int(starts[0])


def names_of(group):
    return [n.decode("utf-8", "replace") if isinstance(n, bytes) else str(n) for n in group["chroms/name"][:]]


def contact_group(path, resolution):
    """The cooler URI of the contacts, its bin size and the chromosomes stored there. resolution:
    a bin size in bp, or "auto" (a .cool's own bin size, the coarsest resolution of an .mcool). A
    Juicer .hic file is named so too (hic_file.py)."""
    if hic_file.is_hic(path):
        return hic_file.contact_group(path, resolution)
    with h5py.File(path, "r") as f:
        if "resolutions" in f:
            stored = sorted(int(r) for r in f["resolutions"])
            if not stored:
                raise ValueError(f"config: {path} lists no resolution under /resolutions")
            chosen = stored[-1] if resolution == "auto" else resolution
            if chosen not in stored:
                raise ValueError(f"config: {path} holds the resolutions {stored} (bp), not {resolution}")
            group, uri = f[f"/resolutions/{chosen}"], f"{path}::/resolutions/{chosen}"
        else:
            group, uri = f["/"], path
        size = bin_size_of(group, uri)
        if resolution != "auto" and size != resolution:
            raise ValueError(f"config: {uri} has bins of {size} bp, not {resolution}; leave resolution at auto "
                             f"to use them")
        return uri, size, names_of(group)


def resolution_of(value):
    """The `resolution` key: auto, or a whole number of base pairs."""
    text = str(value).strip().lower()
    if text == "auto":
        return "auto"
    if not re.fullmatch(r"[0-9]+", text) or int(text) == 0:
        raise ValueError(f"config: resolution must be auto or a bin size in base pairs (500000 for 500 kb), "
                         f"not {value!r}")
    return int(text)


def folder_name(chrom):
    if PLAIN_NAME.fullmatch(chrom) and chrom not in RESERVED:
        return chrom
    plain = re.sub(r"[^A-Za-z0-9_.+-]", "_", chrom)[:PLAIN_PART].strip("._")
    digest = hashlib.sha256(chrom.encode("utf-8", "surrogatepass")).hexdigest()[:HASH_DIGITS]
    return f"_{plain}_{digest}" if plain else f"_{digest}"


def chromosome_folders(chromosomes):
    """A folder per chromosome, in order; the same name twice is refused."""
    seen = set()
    for chrom in chromosomes:
        if chrom in seen:
            raise ValueError(f"config: the chromosome {chrom[:200]!r} is listed twice")
        seen.add(chrom)
    return [folder_name(chrom) for chrom in chromosomes]


def extra_arguments(text):
    """The words of `extra_args`; an option that every job sets itself is refused, naming its key."""
    try:
        words = shlex.split(str(text))
    except ValueError as error:
        raise ValueError(f"config: extra_args {text!r} cannot be split into words ({error})")
    for word in words:
        if word in SET_BY_WORKFLOW:
            key = SET_BY_WORKFLOW[word]
            instead = f"set the key {key} instead" if key else "the workflow names every job's files itself"
            raise ValueError(f"config: extra_args may not give {word}: every job sets it ({instead})")
    return words
