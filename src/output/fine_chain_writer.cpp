#include "output/fine_chain_writer.h"

void write_fine_chain(std::ostream&, const Double_list&) {}  // placeholder
