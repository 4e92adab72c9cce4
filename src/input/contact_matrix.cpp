/*
 * Makes a square matrix of zero counts, without bins or weights.
 */
#include "chromlat/input/contact_matrix.h"

Contact_matrix make_contact_matrix(std::size_t size) {
    Contact_matrix matrix;
    matrix.size = size;
    matrix.counts.assign(size * size, 0.0);
    return matrix;
}
