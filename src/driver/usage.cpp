#include "driver/usage.h"

#include <iomanip>

namespace {

struct Usage_row {
    const char* option;
    const char* value;
    const char* default_value;
    const char* summary;
};

const Usage_row usage_rows[] = {
    {"-i", "path", "none", "target distance matrix (required); the high-resolution one in two-stage mode"},
    {"-i2", "path", "int2", "low-resolution (500 kb) target distance matrix; required in two-stage mode"},
    {"-o", "path", "none1", "output coordinate file of either mode"},
    {"-o2", "path", "none2", "accepted and stored; not used"},
    {"-o3", "path", "none3", "accepted and stored; not used"},
    {"-l", "integer", "0", "accepted; the bead count always comes from the matrix"},
    {"-t", "real", "10", "starting temperature of the cooling schedule"},
    {"-rho", "real", "1", "stored parameter; no effect on the result"},
    {"-theta1", "real", "0.7", "stored parameter; no effect on the result"},
    {"-delta0", "real", "8", "stored parameter; no effect on the result"},
    {"-mu1", "real", "20", "stored parameter; no effect on the result"},
    {"-beta", "real", "1", "stored parameter; no effect on the result"},
    {"-tau", "real", "1", "stored parameter; no effect on the result"},
    {"-phi", "real", "0.1", "stored parameter; no effect on the result"},
    {"-d0", "integer", "5", "stored parameter; no effect on the result"},
    {"-mu2", "real", "2", "stored parameter; no effect on the result"},
    {"-cost", "integer", "0", "cost mode of the cooling; 1 uses the all-pairs cost and prints it per level"},
    {"-d1", "real", "8", "largest distance between a moved bead and its chain neighbours"},
    {"-res", "real", "0.5", "target resolution in Mb; below 0.25 selects the two-stage mode"},
    {"-e", "real", "0.18", "expansion index: anchors of the two-stage mode are scaled by 10 x this"},
    {"-t2", "real", "0.1", "fixed temperature of the two-stage fine-tuning"},
    {"-seed", "integer", "random", "seed of the run's random generator (0 to 4294967295)"},
};

}  // namespace

void print_usage(std::ostream& out) {
    out << "Usage: chromlat -i matrix.txt [-o output.txt] [option value]..." << std::endl;
    out << "Builds a 3D chromosome model from a target distance matrix by lattice simulated annealing."
        << std::endl;
    out << "Two-stage mode (-res below 0.25): -i2 gives the 500 kb matrix, -i the high-resolution one."
        << std::endl;
    out << std::endl;
    out << "Options (each takes the next argument as its value):" << std::endl;
    out << "  " << std::left << std::setw(10) << "option" << std::setw(10) << "value" << std::setw(10)
        << "default"
        << "what it does" << std::endl;
    for (const Usage_row& row : usage_rows) {
        out << "  " << std::left << std::setw(10) << row.option << std::setw(10) << row.value << std::setw(10)
            << row.default_value << row.summary << std::endl;
    }
    out << "  " << std::left << std::setw(30) << "-h, --help"
        << "print this text and exit" << std::endl;
    out << std::right;
}
