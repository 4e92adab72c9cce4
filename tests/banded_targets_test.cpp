#include "chromlat/targets/banded_targets.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chromlat/driver/options.h"
#include "chromlat/driver/run_memory.h"
#include "chromlat/driver/run_plan.h"
#include "chromlat/input/cooler_reader.h"
#include "chromlat/model/target_block.h"
#include "chromlat/targets/banded_balancing.h"
#include "chromlat/targets/contact_targets.h"
#include "support/capture.h"
#include "support/sanitizer.h"

namespace {

// Sparse contacts of a chain: counts falling off with the separation, some bins without weight,
// weights about 1. The counts are made distinct: between partners of equal count and equal
// separation on either side the dense path's choice is its sort's, not a rule.
Contact_matrix random_contacts(std::size_t bins, std::uint32_t seed, bool weighted) {
    std::mt19937 generator(seed);
    Contact_matrix contacts = make_contact_matrix(bins);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (std::size_t i = 0; i < bins; ++i)
        for (std::size_t j = i; j < bins; ++j) {
            const double expected = 40.0 / std::pow(1.0 + static_cast<double>(j - i), 1.2);
            std::poisson_distribution<int> draw(expected);
            const int count = draw(generator);
            contacts.at(i, j) = contacts.at(j, i) = count > 0 ? count + unit(generator) : 0.0;
        }
    contacts.from_cooler = true;
    contacts.bins.resize(bins);
    for (std::size_t i = 0; i < bins; ++i)
        contacts.bins[i] =
            Genome_bin{"chr1", static_cast<std::int64_t>(i) * 1000, static_cast<std::int64_t>(i + 1) * 1000};
    if (weighted) {
        contacts.weights.resize(bins);
        for (double& weight : contacts.weights) weight = unit(generator) < 0.05 ? NAN : 0.5 + unit(generator);
    }
    return contacts;
}

// The band path fed the upper triangle as a cooler holds it, pixel by pixel.
Contact_targets band_targets_of(const Contact_matrix& contacts, std::size_t width,
                                const Target_settings& settings) {
    Contact_matrix bins;
    bins.size = contacts.size;
    bins.bins = contacts.bins;
    bins.weights = contacts.weights;
    bins.from_cooler = true;
    Band_contacts gathered = start_band_contacts(bins, width, settings);
    for (std::size_t i = 0; i < contacts.size; ++i)
        for (std::size_t j = i; j < contacts.size; ++j)
            if (contacts.at(i, j) > 0.0) add_pixel(gathered, i, j, contacts.at(i, j));
    return finish_band_targets(std::move(gathered), "band.cool", settings);
}

// The band's targets are the dense path's: pair for pair within the band to fine_tolerance
// (relative; 0: equal), the coarse targets and P(s) up to the rounding of sums taken in another order.
void expect_same_targets(const Contact_targets& band, const Contact_targets& dense, std::size_t width,
                         double fine_tolerance) {
    EXPECT_EQ(band.masked_bins, dense.masked_bins);
    EXPECT_EQ(band.masked, dense.masked);
    EXPECT_EQ(band.alpha, dense.alpha);
    EXPECT_EQ(band.weights_missing, dense.weights_missing);
    EXPECT_EQ(balancing_text(band.balancing), balancing_text(dense.balancing));
    EXPECT_DOUBLE_EQ(band.zero_pair_fraction, dense.zero_pair_fraction);
    EXPECT_EQ(band.bins, dense.bins);
    EXPECT_EQ(band.coarse_bins, dense.coarse_bins);
    ASSERT_EQ(band.decay.size(), dense.decay.size());  // P(s) of the whole map, not of the band
    for (std::size_t k = 1; k < dense.decay.size(); ++k) {
        EXPECT_EQ(std::isnan(band.decay[k]), std::isnan(dense.decay[k])) << k;
        if (!std::isnan(dense.decay[k])) {
            EXPECT_NEAR(band.decay[k], dense.decay[k], 1e-12 * dense.decay[k]) << k;
        }
    }
    ASSERT_EQ(band.coarse_targets.size(), dense.coarse_targets.size());
    for (std::size_t a = 0; a < dense.coarse_targets.size(); ++a)
        for (std::size_t b = 0; b < dense.coarse_targets.size(); ++b)
            EXPECT_NEAR(band.coarse_targets[a][b], dense.coarse_targets[a][b],
                        1e-9 * dense.coarse_targets[a][b]);
    const Target_block block(band.fine_band);
    EXPECT_EQ(block.band_width(), width);
    const std::size_t size = dense.targets.size();
    for (std::size_t i = 0; i < size; ++i)
        for (std::size_t j = 0; j < size; ++j) {
            const bool held = (i > j ? i - j : j - i) <= width;
            const double expected = held ? dense.targets[i][j] : 0.0;
            EXPECT_NEAR(block.at(i, j), expected, fine_tolerance * expected) << i << " " << j;
            if (held) {
                EXPECT_NEAR(block.row(i)[j], expected, fine_tolerance * expected);
            }
        }
}

// The band path of a cooler without weights: the pixels kept, corrected, then banded.
Contact_targets corrected_band_targets_of(const Contact_matrix& contacts, std::size_t width,
                                          const Target_settings& settings) {
    Contact_matrix bins;
    bins.size = contacts.size;
    bins.bins = contacts.bins;
    bins.from_cooler = true;
    Kept_pixels pixels = start_kept_pixels(contacts.size, 0);
    for (std::size_t i = 0; i < contacts.size; ++i)
        for (std::size_t j = i; j < contacts.size; ++j)
            if (contacts.at(i, j) > 0.0) keep_pixel(pixels, i, j, contacts.at(i, j));
    return finish_band_targets(corrected_band_contacts(bins, std::move(pixels), width, settings), "band.cool",
                               settings);
}

// A cooler of a 9,000-bin chromosome at 10 kb: a dense fine matrix is 648 MB, and the dense path
// holds several; each bin has contacts with its next 11 bins and a few far ones.
void write_chromosome_cooler(const std::string& path) {
    const std::string code =
        "import cooler, numpy as np, pandas as pd\n"
        "n = 9000; rng = np.random.default_rng(1); s = np.arange(n) * 10000\n"
        "bins = pd.DataFrame({'chrom': 'chr1', 'start': s, 'end': s + 10000})\n"
        "i = np.repeat(np.arange(n), 12); j = i + np.tile(np.arange(12), n)\n"
        "far = np.sort(rng.integers(0, n, size=(4 * n, 2)), axis=1)\n"
        "b1 = np.concatenate([i, far[:, 0]]); b2 = np.concatenate([j, far[:, 1]]); keep = b2 < n\n"
        "p = pd.DataFrame({'bin1_id': b1[keep], 'bin2_id': b2[keep]}).drop_duplicates()\n"
        "p = p.sort_values(['bin1_id', 'bin2_id'])\n"
        "p['count'] = (100 / (1 + p.bin2_id - p.bin1_id)).astype(int) + 1\n"
        "cooler.create_cooler('" +
        path + "', bins, p)\n";
    const std::string script = path + ".py";
    write_file(script, code);
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
}

// A 300-bin cooler without weights (raw.cool) and its copy balanced by cooler without its filters
// but that of empty bins (balanced.cool): bins 30 and 31 have no pixel, bin 200 its diagonal count alone.
void write_unbalanced_coolers(const std::string& folder) {
    const std::string code =
        "import cooler, numpy as np, pandas as pd, shutil\n"
        "n = 300; rng = np.random.default_rng(2); s = np.arange(n) * 10000\n"
        "bins = pd.DataFrame({'chrom': 'chr1', 'start': s, 'end': s + 10000})\n"
        "i, j = np.triu_indices(n); d = j - i\n"
        "c = rng.poisson(30 * rng.uniform(0.3, 1.7, n)[i] / (1 + d) ** 1.1)\n"
        "empty = np.isin(i, [30, 31, 200]) | np.isin(j, [30, 31, 200])\n"
        "c[empty] = 0; c[(i == 200) & (j == 200)] = 9; keep = c > 0\n"
        "p = pd.DataFrame({'bin1_id': i[keep], 'bin2_id': j[keep], 'count': c[keep]})\n"
        "cooler.create_cooler('" +
        folder +
        "/raw.cool', bins, p)\n"
        "shutil.copy('" +
        folder + "/raw.cool', '" + folder +
        "/balanced.cool')\n"
        "cooler.balance_cooler(cooler.Cooler('" +
        folder +
        "/balanced.cool'), ignore_diags=1, mad_max=0, min_nnz=1, min_count=0,\n"
        "                      tol=1e-14, max_iters=5000, store=True)\n";
    const std::string script = folder + "/coolers.py";
    write_file(script, code);
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
}

}  // namespace

// The correction's weights are cooler balance's without its filters but that of the bins without a
// contact off the diagonal (--ignore-diags 1 --mad-max 0 --min-nnz 1), up to their scale, and NaN
// for the same bins.
TEST(BandedTargets, CorrectionWeightsAreThoseOfCoolerBalanceWithoutItsFilters) {
    const temp_dir folder;
    write_unbalanced_coolers(folder.path);
    Kept_pixels pixels;
    const Contact_matrix raw = read_cooler_pixels(folder.path + "/raw.cool", Genome_region{}, {});
    EXPECT_TRUE(raw.weights.empty());
    pixels = start_kept_pixels(raw.size, raw.row_pixels);
    read_cooler_pixels(
        folder.path + "/raw.cool", Genome_region{},
        [&pixels](std::size_t a, std::size_t b, double count) { keep_pixel(pixels, a, b, count); });
    EXPECT_EQ(raw.row_pixels, pixels.counts.size());
    const std::vector<double> ours = pixel_correction_weights(pixels, 3);
    const std::vector<double> theirs =
        read_cooler_pixels(folder.path + "/balanced.cool", Genome_region{}, {}).weights;
    ASSERT_EQ(ours.size(), theirs.size());
    const double scale = ours[0] / theirs[0];
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const bool masked = i == 30 || i == 31 || i == 200;
        EXPECT_EQ(std::isnan(ours[i]), masked) << i;
        EXPECT_EQ(std::isnan(theirs[i]), masked) << i;
        if (!masked) {
            EXPECT_NEAR(ours[i] / theirs[i], scale, 2e-5 * scale) << i;
        }
    }
}

// A two-stage run from the cooler without weights takes the band, says what balanced it, and
// writes the bins the correction masks (no contact off the diagonal) as masked in its table.
TEST(BandedTargets, ACoolerWithoutWeightsRunsOnTheBandWithItsEmptyBinsMasked) {
    const temp_dir folder;
    write_unbalanced_coolers(folder.path);
    const child_outcome run =
        run_chromlat_binary({"-contacts", "raw.cool", "-stages", "2", "-seed", "1", "-rsweeps", "2", "-o",
                             "raw.txt", "-table", "raw.tsv", "-report", "raw.json"},
                            folder.path);
    ASSERT_EQ(run.exit_status, 0) << run.out;
    EXPECT_NE(run.out.find("Contacts: 300 bins, 3 masked; "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("; balanced by iterative correction, held within 1.5x of their median.\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Warning: File :< raw.cool >has no weight column; its counts are balanced by "
                           "iterative correction\n"),
              std::string::npos)
        << run.out;
    const std::string report = read_file(folder.path + "/raw.json");
    EXPECT_NE(report.find("\"fine_targets\": \"band\""), std::string::npos);
    EXPECT_NE(report.find("\"weights\": \"iterative correction\""), std::string::npos);
    std::istringstream table(read_file(folder.path + "/raw.tsv"));
    std::string line;
    std::getline(table, line);
    std::vector<std::size_t> masked;
    for (std::size_t bead = 0; std::getline(table, line); ++bead)
        if (line.find("\tyes\t") != std::string::npos) masked.push_back(bead);
    EXPECT_EQ(masked, (std::vector<std::size_t>{30, 31, 200}));
}

// Maps without weights that the correction cannot balance are refused on the band as on the
// dense path (-targets), with the same message, before any structure is written: one whose
// pixels are all on the diagonal (every bin masked), one whose sums overflow a double.
TEST(BandedTargets, MapsTheCorrectionCannotBalanceAreRefusedAsOnTheDensePath) {
    const temp_dir folder;
    const std::string code =
        "import cooler, numpy as np, pandas as pd\n"
        "n = 30; s = np.arange(n) * 10000; k = np.arange(n)\n"
        "bins = pd.DataFrame({'chrom': 'chr1', 'start': s, 'end': s + 10000})\n"
        "diagonal = pd.DataFrame({'bin1_id': k, 'bin2_id': k, 'count': 5})\n"
        "cooler.create_cooler('" +
        folder.path +
        "/diagonal.cool', bins, diagonal)\n"
        "huge = pd.DataFrame({'bin1_id': np.r_[k[:-1], k[:-2]], 'bin2_id': np.r_[k[:-1] + 1, k[:-2] + 2]})\n"
        "huge = huge.sort_values(['bin1_id', 'bin2_id']); huge['count'] = 1e308\n"
        "cooler.create_cooler('" +
        folder.path + "/huge.cool', bins, huge, dtypes={'count': float})\n";
    write_file(folder.path + "/maps.py", code);
    ASSERT_EQ(std::system(("/usr/bin/python3 " + folder.path + "/maps.py").c_str()), 0);
    const std::vector<std::pair<std::string, std::string>> cases{
        {"diagonal.cool", "File :< diagonal.cool >holds no contact between two different unmasked bins\n"},
        {"huge.cool",
         "File :< huge.cool >holds counts that overflow a double when balanced; -balance 0 uses "
         "the raw counts\n"}};
    for (const auto& [file, message] : cases) {
        for (const bool dense : {false, true}) {
            SCOPED_TRACE(file + (dense ? ", dense" : ", band"));
            std::vector<std::string> args{"-contacts", file, "-stages", "2", "-o", "out.txt"};
            if (dense) args.insert(args.end(), {"-targets", "targets.txt"});
            const child_outcome refused = run_chromlat_binary(args, folder.path);
            EXPECT_EQ(refused.exit_status, 1);
            EXPECT_EQ(refused.out, message);
            EXPECT_FALSE(file_exists(folder.path + "/out.txt"));
        }
    }
}

// Two stages from the cooler, refined, run within an address space that the dense fine matrix
// alone would overflow, from raw counts and balanced by the iterative correction; the same run finished by
// the fine-tuning is refused before it reads a pixel, with a message that says what the dense matrices
// would take, leaving no structure, and so is the banded run on four threads.
TEST(BandedTargets, TwoStagesFromACoolerRunWithinAMemoryLimitTheDensePathExceeds) {
#if defined(CHROMLAT_TEST_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    const temp_dir folder;
    write_chromosome_cooler(folder.path + "/chr1.cool");
    const auto limited = [] {
        constexpr rlim_t address_space = rlim_t{300} << 20;  // bytes
        rlimit limit{address_space, address_space};
        ::setrlimit(RLIMIT_AS, &limit);
    };
    const std::vector<std::string> run{"-contacts", "chr1.cool", "-res", "0.01",     "-balance",
                                       "0",         "-seed",     "1",    "-rsweeps", "2"};
    std::vector<std::string> banded = run;
    banded.insert(banded.end(), {"-refine", "1", "-o", "banded.txt"});
    const child_outcome fitted = run_chromlat_binary_prepared(banded, folder.path, 120, limited);
    ASSERT_EQ(fitted.exit_status, 0) << fitted.out;
    const std::string structure = read_file(folder.path + "/banded.txt");
    EXPECT_EQ(std::count(structure.begin(), structure.end(), '\n'), 9000);
    // The file has no weights: balanced by the iterative correction of its pixels, on the band too.
    const child_outcome corrected =
        run_chromlat_binary_prepared({"-contacts", "chr1.cool", "-res", "0.01", "-seed", "1", "-rsweeps", "2",
                                      "-refine", "1", "-o", "corrected.txt", "-report", "corrected.json"},
                                     folder.path, 120, limited);
    ASSERT_EQ(corrected.exit_status, 0) << corrected.out;
    EXPECT_NE(corrected.out.find("; balanced by iterative correction, held within 1.5x of their median.\n"),
              std::string::npos)
        << corrected.out;
    EXPECT_NE(read_file(folder.path + "/corrected.json").find("\"fine_targets\": \"band\""),
              std::string::npos);
    std::vector<std::string> dense = run;
    dense.insert(dense.end(), {"-refine", "0", "-o", "dense.txt"});
    const child_outcome refused = run_chromlat_binary_prepared(dense, folder.path, 120, limited);
    EXPECT_EQ(refused.exit_status, 1) << refused.out;
    // Refused before any work, with neither the opening lines nor the dense path's note.
    EXPECT_EQ(
        refused.out,
        "File :< chr1.cool >has 9000 bins: the run needs about 1987 MB at its peak, more than fits in the "
        "address-space limit of 315 MB of this process (ulimit -v); a refined two-stage run (-refine 1) "
        "from a cooler, without -targets, keeps a band of the fine targets instead\n");
    EXPECT_EQ(read_file(folder.path + "/dense.txt"), "");
    // Four threads reserve a stack and a malloc arena each, more than the limit leaves.
    std::vector<std::string> threaded = banded;
    threaded.insert(threaded.end(), {"-runs", "4", "-threads", "4"});
    const child_outcome crowded = run_chromlat_binary_prepared(threaded, folder.path, 120, limited);
    EXPECT_EQ(crowded.exit_status, 1);
    EXPECT_EQ(
        crowded.out,
        "File :< chr1.cool >has 9000 bins: the run needs about 73 MB at its peak, which would fit, but not "
        "beside the stacks and malloc arenas of its 4 threads (302 MB) in the address-space limit of 315 MB "
        "of "
        "this process (ulimit -v); with -threads 1 it fits\n");
}

// The dense path's note on the gigabytes it takes leaves the console's format as it was: the
// numbers of the lines after it keep their precision.
TEST(BandedTargets, TheDensePathsNoteLeavesTheConsolesPrecisionAsItWas) {
    const temp_dir folder;
    const std::string cooler = folder.path + "/chr1.cool";
    write_chromosome_cooler(cooler);
    const char* const argv[] = {"chromlat", "-contacts", cooler.c_str(), "-res", "0.01", "-refine", "0"};
    const Options options = scan_options(7, argv);
    std::ostringstream console;
    console << 0.18 << " ";
    announce_dense_cost(options, plan_run(options), console);
    console << 0.18 << " " << 1.8e7 << " " << 90.25;
    EXPECT_EQ(console.str(),
              "0.18 Note: the 9000 bins keep a dense fine target matrix (-refine 0, -complete 0, -holdout or "
              "-targets): about 2.0 GB at the peak; the refinement keeps a band of it instead\n"
              "0.18 1.8e+07 90.25");
}

// The run's opening lines, handed to the targets, come out once on the progress stream, after the
// checks of the contacts and before the work on them, in the band path as in the dense one, with
// and without -alpha auto; a map refused by those checks shows none of it (ContactRun's refusals).
TEST(BandedTargets, OpeningLinesComeOnceBeforeTheWorkOnTheContacts) {
    const Contact_matrix contacts = random_contacts(137, 5, true);
    for (const bool choose_alpha : {false, true}) {
        for (const bool banded : {false, true}) {
            SCOPED_TRACE(testing::Message() << "banded " << banded << ", alpha chosen " << choose_alpha);
            std::ostringstream progress;
            Target_settings settings;
            settings.two_stage = true;
            settings.choose_alpha = choose_alpha;
            settings.progress = &progress;
            settings.opening = "Target resolution: 0.01 Mb.\nGenerating 100 kb structure.\n";
            if (banded) {
                band_targets_of(contacts, 12, settings);
            } else {
                make_contact_targets(contacts, "dense.cool", settings);
            }
            EXPECT_EQ(progress.str(), settings.opening);
        }
    }
}

// The band holds, pair for pair, the fine targets the dense path gives (the reliable measured
// ones kept, paths elsewhere), and the coarse targets and the chosen exponent are the dense path's
// (up to the rounding of sums taken in another order), for every balancing and any number of
// threads.
TEST(BandedTargets, BandAndCoarseTargetsAreThoseOfTheDensePath) {
    for (const Balance_mode mode : {Balance_mode::limited, Balance_mode::full, Balance_mode::raw}) {
        const bool weighted = mode != Balance_mode::raw;
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(testing::Message()
                         << "balance " << static_cast<int>(mode) << ", threads " << threads);
            const Contact_matrix contacts = random_contacts(137, 5 + threads, weighted);
            Target_settings settings;
            settings.two_stage = true;
            settings.threads = threads;
            settings.balance = mode;
            const std::size_t width = 12;
            const Contact_targets band = band_targets_of(contacts, width, settings);
            const Contact_targets dense = make_contact_targets(contacts, "dense.cool", settings);
            expect_same_targets(band, dense, width, 0.0);
        }
    }
}

// A cooler without weights: the band's iterative correction over the kept pixels gives the
// targets the dense matrix's correction gives, for both balancings and any number of threads; bins
// without a contact off the diagonal (one with its diagonal count alone, one with nothing, the
// first and the last) are masked in both.
TEST(BandedTargets, CorrectionOfTheKeptPixelsGivesTheTargetsOfTheDenseCorrection) {
    for (const Balance_mode mode : {Balance_mode::limited, Balance_mode::full}) {
        for (const int threads : {1, 2, 5}) {
            SCOPED_TRACE(testing::Message()
                         << "balance " << static_cast<int>(mode) << ", threads " << threads);
            Contact_matrix contacts = random_contacts(143, 11, false);
            for (const std::size_t empty :
                 {std::size_t{0}, std::size_t{40}, std::size_t{41}, std::size_t{142}})
                for (std::size_t k = 0; k < contacts.size; ++k)
                    contacts.at(empty, k) = contacts.at(k, empty) = 0.0;
            contacts.at(40, 40) = 7.0;
            Target_settings settings;
            settings.two_stage = true;
            settings.threads = threads;
            settings.balance = mode;
            const std::size_t width = 12;
            const Contact_targets band = corrected_band_targets_of(contacts, width, settings);
            const Contact_targets dense = make_contact_targets(contacts, "dense.cool", settings);
            EXPECT_TRUE(band.weights_missing);
            EXPECT_EQ(balancing_text(band.balancing).rfind("balanced by iterative correction", 0), 0u);
            EXPECT_EQ(band.masked_bins, 4u);
            expect_same_targets(band, dense, width, 1e-9);
        }
    }
}

// The correction's weights are the same on any number of threads, bit for bit, and NaN exactly
// for the bins without a contact off the diagonal; pixels out of the file's order are refused.
TEST(BandedTargets, CorrectionWeightsDoNotDependOnTheThreads) {
    const Contact_matrix contacts = random_contacts(400, 3, false);
    Kept_pixels pixels = start_kept_pixels(contacts.size + 2, 0);  // two bins without pixels at the end
    for (std::size_t i = 0; i < contacts.size; ++i)
        for (std::size_t j = i; j < contacts.size; ++j)
            if (contacts.at(i, j) > 0.0) keep_pixel(pixels, i, j, contacts.at(i, j));
    const std::vector<double> one = pixel_correction_weights(pixels, 1);
    for (const int threads : {2, 3, 8, 16, 33}) {
        const std::vector<double> many = pixel_correction_weights(pixels, threads);
        ASSERT_EQ(many.size(), one.size());
        for (std::size_t i = 0; i < one.size(); ++i)
            EXPECT_TRUE(many[i] == one[i] || (std::isnan(many[i]) && std::isnan(one[i])))
                << threads << " " << i;
    }
    for (std::size_t i = 0; i < contacts.size; ++i) EXPECT_TRUE(std::isfinite(one[i]) && one[i] > 0.0) << i;
    EXPECT_TRUE(std::isnan(one[contacts.size]) && std::isnan(one[contacts.size + 1]));
    // A file that holds its pairs in the lower triangle, bin2 below bin1, has the same weights.
    Kept_pixels lower = start_kept_pixels(contacts.size + 2, 0);
    for (std::size_t i = 0; i < contacts.size; ++i)
        for (std::size_t j = 0; j <= i; ++j)
            if (contacts.at(i, j) > 0.0) keep_pixel(lower, i, j, contacts.at(i, j));
    const std::vector<double> transposed = pixel_correction_weights(lower, 4);
    for (std::size_t i = 0; i < contacts.size; ++i) EXPECT_NEAR(transposed[i], one[i], 1e-12 * one[i]) << i;
    EXPECT_THROW(keep_pixel(pixels, 5, 9, 1.0), std::invalid_argument);
}

// A band is read like any block within its width; the upper triangle through operator[] ends at
// the width, and to_matrix gives zeros beyond it.
TEST(BandedTargets, BlockOfABandReadsTheBandOnly) {
    Target_block::Band band{5, 2, {1, 2, 3, 4, 5, 6, 7, 0}};  // (i, i + 1), (i, i + 2) for i = 0 .. 3
    const Target_block block(band);
    EXPECT_EQ(block.rows(), 5u);
    EXPECT_EQ(block.columns(), 5u);
    EXPECT_EQ(block[0].size(), 3u);
    EXPECT_EQ(block[4].size(), 5u);
    const DistanceMatrix expected{
        {0, 1, 2, 0, 0}, {1, 0, 3, 4, 0}, {2, 3, 0, 5, 6}, {0, 4, 5, 0, 7}, {0, 0, 6, 7, 0}};
    EXPECT_EQ(block.to_matrix(), expected);
    EXPECT_TRUE(holds_matrix(block, expected));
    EXPECT_EQ(block.row(3)[4], 7.0);
    EXPECT_EQ(block.row(4)[2], 6.0);
}
