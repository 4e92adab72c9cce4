"""What a chromosome's bins hold, and whether they can give a model.

A chromosome is skipped, with its reason, when it has fewer bins than a chain needs (2, or 11 in
two stages), when fewer than `min_data_share` of its bins hold data, or when no two bins with
data share a contact. A bin holds data when it has a contact with another bin of the chromosome
and, when the cooler's weights are used, a finite weight: the bins chromlat does not mask.
"""
import h5py
import numpy as np

import hic_file
from contact_file import names_of

# A chain needs 2 beads; two stages need two coarse beads of 10 bins and one more bin.
SINGLE_STAGE_MINIMUM = 2
TWO_STAGE_MINIMUM = 11


def bins_with_data(uri, chrom, balance):
    """Per bin of chrom: whether it holds data; and the pairs of such bins that were measured. Read by
    the cooler's indexes with h5py, which keeps names the cooler library cannot decode; a .hic file
    by its records (hic_file.py), whose bins chromlat masks by contacts alone without -weight."""
    path, _, group_name = uri.partition("::")
    if hic_file.is_hic(path):
        return hic_file.bins_with_data(uri, chrom)
    with h5py.File(path, "r") as f:
        group = f[group_name or "/"]
        k = names_of(group).index(chrom)
        low, high = (int(offset) for offset in group["indexes/chrom_offset"][k:k + 2])
        first_pixel, end_pixel = (int(offset) for offset in group["indexes/bin1_offset"][[low, high]])
        bin1 = group["pixels/bin1_id"][first_pixel:end_pixel]
        bin2 = group["pixels/bin2_id"][first_pixel:end_pixel]
        count = group["pixels/count"][first_pixel:end_pixel]
        weight = group["bins/weight"][low:high] if balance and "weight" in group["bins"] else None
    cis = (bin2 < high) & (bin1 != bin2) & (count > 0)
    first, second = bin1[cis] - low, bin2[cis] - low
    has_data = np.zeros(high - low, dtype=bool)
    has_data[first] = True
    has_data[second] = True
    if weight is not None:
        has_data &= np.isfinite(weight)
    measured = int(np.count_nonzero(has_data[first] & has_data[second]))
    return has_data, measured


def data_warning(bins, masked):
    """For a model: a warning when half its bins or more hold no data, else an empty text."""
    if bins == 0 or 2 * masked < bins:
        return ""
    return f"{masked} of {bins} bins without data: the model rests on half the chromosome or less"


def status_of(bins, with_data, measured, stages, min_share):
    """'modelled', or 'skipped: ' and why. A share of bins with data of exactly min_share passes."""
    needed = TWO_STAGE_MINIMUM if stages == 2 else SINGLE_STAGE_MINIMUM
    if bins < needed:
        text = f"skipped: {bins} bin{'' if bins == 1 else 's'}"
        return text + ("; two stages need 11" if stages == 2 and bins >= SINGLE_STAGE_MINIMUM else "")
    if with_data < min_share * bins:
        return f"skipped: {bins - with_data} of {bins} bins without data"
    if measured == 0:
        return "skipped: no contact between two bins with data"
    return "modelled"


def inspect(uri, chrom, balance, stages, min_share):
    """What status.json says of chrom before any model: its counts, planned stages and status."""
    has_data, measured = bins_with_data(uri, chrom, balance)
    bins = len(has_data)
    with_data = int(np.count_nonzero(has_data))
    return {
        "chromosome": chrom,
        "bins": bins,
        "masked_bins": bins - with_data,
        # bead (and PDB residue) numbers: bin k of the chromosome is bead k + 1
        "masked_residues": [int(i) + 1 for i in np.flatnonzero(~has_data)],
        "pairs": bins * (bins - 1) // 2,
        "measured_pairs": measured,
        "stages": stages,
        "status": status_of(bins, with_data, measured, stages, min_share),
    }
