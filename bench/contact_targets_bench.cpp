// Contacts to targets at 1000 and 5000 bins: the wall time of conversion plus completion, and the
// peak memory of that step in copies of the N x N matrix of doubles. Each size runs in its own
// process, so that its peak is its own. With --cooler URI CHROM it times reading that chromosome
// of a cooler instead (bench/make_large_cooler.py writes one of 5000 bins and 10 million pixels).
// Usage: contact_targets_bench [N ...] | contact_targets_bench --cooler URI CHROM
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "chromlat/input/cooler_reader.h"
#include "chromlat/targets/contact_targets.h"

namespace {

constexpr double zero_share = 0.78;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Peak resident memory of this process so far, in bytes.
double peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        double kilobytes = 0;
        if (key == "VmHWM:" && status >> kilobytes) return kilobytes * 1024.0;
    }
    return 0.0;
}

// The beta of Poisson(beta d^-3) that leaves zero_share of the pairs without a contact on average;
// the upper triangle of rates holds d^-3.
double zero_share_scale(const Contact_matrix& rates) {
    double low = 1e-3, high = 1e6;
    for (int round = 0; round < 60; ++round) {
        const double beta = std::sqrt(low * high);
        double zeros = 0, pairs = 0;
        for (std::size_t i = 0; i < rates.size; i += 7)
            for (std::size_t j = i + 1; j < rates.size; ++j)
                zeros += std::exp(-beta * rates.at(i, j)), pairs += 1;
        (zeros / pairs > zero_share ? low : high) = beta;
    }
    return std::sqrt(low * high);
}

// Poisson contacts of a confined random walk, about zero_share of the pairs without any,
// with cooler-like weights of 1.
Contact_matrix simulated_contacts(std::size_t n) {
    std::mt19937_64 generator(n);
    std::normal_distribution<double> normal;
    const double radius = 1.2 * std::cbrt(static_cast<double>(n));
    std::vector<double> xs{0}, ys{0}, zs{0};
    while (xs.size() < n) {
        double dx = normal(generator), dy = normal(generator), dz = normal(generator);
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        const double x = xs.back() + dx / length, y = ys.back() + dy / length, z = zs.back() + dz / length;
        if (x * x + y * y + z * z > radius * radius) continue;
        xs.push_back(x), ys.push_back(y), zs.push_back(z);
    }
    Contact_matrix contacts = make_contact_matrix(n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            contacts.at(i, j) =
                std::pow(std::fmax(0.5, std::hypot(xs[i] - xs[j], ys[i] - ys[j], zs[i] - zs[j])), -3.0);
    const double beta = zero_share_scale(contacts);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            std::poisson_distribution<int> draw(beta * contacts.at(i, j));
            contacts.at(i, j) = contacts.at(j, i) = draw(generator);
        }
    }
    contacts.weights.assign(n, 1.0);
    contacts.bins.assign(n, Genome_bin{"chr1", 0, 1});
    return contacts;
}

void measure(std::size_t n) {
    Contact_matrix contacts = simulated_contacts(n);
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) zeros += contacts.at(i, j) == 0.0;
    const double before = peak_resident_bytes();
    const auto start = std::chrono::steady_clock::now();
    const Contact_targets targets = make_contact_targets(std::move(contacts), "simulated", Target_settings{});
    const double seconds = seconds_since(start);
    const double matrix_bytes = static_cast<double>(n) * static_cast<double>(n) * sizeof(double);
    std::printf("%8zu %10.3f %10.3f %12.2f %12.2f\n", n, 2.0 * static_cast<double>(zeros) / (n * (n - 1.0)),
                seconds, peak_resident_bytes() / matrix_bytes, before / matrix_bytes);
    (void)targets;
}

int time_cooler(const std::string& uri, const std::string& chrom) {
    const auto start = std::chrono::steady_clock::now();
    const Contact_matrix matrix = read_cooler(uri, parse_region(chrom));
    const double seconds = seconds_since(start);
    double total = 0;
    for (double count : matrix.counts) total += count;
    std::printf("read %s %s: %zu bins, %.0f contacts in %.3f s\n", uri.c_str(), chrom.c_str(), matrix.size,
                total, seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--cooler") return time_cooler(argv[2], argv[3]);
    std::vector<std::size_t> sizes;
    for (int k = 1; k < argc; ++k) sizes.push_back(std::strtoul(argv[k], nullptr, 10));
    if (sizes.empty()) sizes = {1000, 5000};
    std::printf("%8s %10s %10s %12s %12s\n", "beads", "zeros", "seconds", "peak/NxN", "input/NxN");
    for (std::size_t n : sizes) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            measure(n);
            std::fflush(stdout);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    return 0;
}
