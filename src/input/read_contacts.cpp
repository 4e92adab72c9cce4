#include "input/read_contacts.h"

#include "input/contact_text_reader.h"
#include "input/cooler_reader.h"
#include "messages/fatal.h"

Contact_matrix read_contacts(const std::string& path, const std::string& chrom) {
    if (is_cooler_input(path))
        return read_cooler(path, chrom.empty() ? Genome_region{} : parse_region(chrom));
    if (!chrom.empty()) {
        fail_with_file(path, "is a text contact matrix; -chrom selects a chromosome of a cooler file only");
    }
    return read_contact_text(path);
}

bool contacts_name_their_bins(const std::string& path) { return is_cooler_input(path); }
