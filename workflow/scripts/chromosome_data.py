"""What a chromosome's bins hold, and whether they can give a model.

A chromosome is skipped, with its reason, when it has fewer bins than a chain needs (2, or 11 in
two stages), when fewer than `min_data_share` of its bins hold data, or when no two bins with
data share a contact. A bin holds data when it has a contact with another bin of the chromosome
and, when the cooler's weights are used, a finite weight: the bins chromlat does not mask.
"""
import cooler
import numpy as np

# A chain needs 2 beads; two stages need two coarse beads of 10 bins and one more bin.
SINGLE_STAGE_MINIMUM = 2
TWO_STAGE_MINIMUM = 11


def bins_with_data(clr, chrom, balance):
    """Per bin of chrom: whether it holds data; and the pairs of such bins that were measured."""
    offset = clr.offset(chrom)
    size = clr.extent(chrom)[1] - offset
    pixels = clr.matrix(balance=False, as_pixels=True).fetch(chrom)
    pixels = pixels[(pixels["bin1_id"] != pixels["bin2_id"]) & (pixels["count"] > 0)]
    first = pixels["bin1_id"].to_numpy() - offset
    second = pixels["bin2_id"].to_numpy() - offset
    has_data = np.zeros(size, dtype=bool)
    has_data[first] = True
    has_data[second] = True
    bins = clr.bins().fetch(chrom)
    if balance and "weight" in bins.columns:
        has_data &= np.isfinite(bins["weight"].to_numpy())
    measured = int(np.count_nonzero(has_data[first] & has_data[second]))
    return has_data, measured


def status_of(bins, with_data, measured, stages, min_share):
    """'modelled', or 'skipped: ' and why."""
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
    has_data, measured = bins_with_data(cooler.Cooler(uri), chrom, balance)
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
