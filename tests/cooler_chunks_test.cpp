/*
 * Compares the project's own decoding of chunked HDF5 datasets with what H5Dread returns for the
 * same elements. A Python script fills a temporary folder with one file per storage layout, and
 * three pixel columns of each go through both paths. chunk_layout_of settles whether a dataset is
 * decoded at all, so its answer is checked before read_chunked_slab runs with it. The last test
 * pins a refusal that depends on the element type asked for, not on the layout.
 */
#include "chromlat/input/cooler_chunks.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/capture.h"

namespace {

template <class T>
std::vector<T> library_slab(hid_t dataset, hid_t memory_type, hsize_t first, hsize_t count) {
    std::vector<T> values(count);
    const hid_t file_space = H5Dget_space(dataset);
    const hid_t memory_space = H5Screate_simple(1, &count, nullptr);
    // The null stride and block stand for 1, so this selects count consecutive elements: with 5
    // and 500, elements 5 to 504.
    H5Sselect_hyperslab(file_space, H5S_SELECT_SET, &first, nullptr, &count, nullptr);
    EXPECT_GE(H5Dread(dataset, memory_type, memory_space, file_space, H5P_DEFAULT, values.data()), 0);
    H5Sclose(memory_space);
    H5Sclose(file_space);
    return values;
}

// Decodes the slab on 1 and on 4 threads where the layout allows it, and checks it against the
// library's own reading.
template <class T>
void expect_library_values(hid_t file, const std::string& column, hid_t memory_type, bool decoded) {
    // The first chunk gives only elements 5 and 6, 71 whole chunks follow, and the last gives only
    // element 504 (72 * 7).
    constexpr hsize_t first = 5, count = 500;  // both ends inside a chunk of 7
    const hid_t dataset = H5Dopen2(file, ("pixels/" + column).c_str(), H5P_DEFAULT);
    ASSERT_GE(dataset, 0) << column;
    const std::vector<T> library = library_slab<T>(dataset, memory_type, first, count);
    const std::optional<Chunk_layout> layout = chunk_layout_of(dataset);
    // Without a layout the loop below compares nothing, so this check is what keeps a column that
    // should be decoded from passing unread.
    EXPECT_EQ(layout.has_value(), decoded) << column;
    for (int threads : {1, 4}) {
        // A fresh vector for each thread count, so the second round cannot pass on values left by
        // the first.
        std::vector<T> values;
        if (layout) {
            EXPECT_TRUE(read_chunked_slab(dataset, *layout, first, count, values, threads)) << column;
            EXPECT_EQ(values, library) << column << " on " << threads << " threads";
        }
    }
    H5Dclose(dataset);
}

struct Storage_case {
    std::string name;  // tests/support/make_chunked_coolers.py
    bool decoded;      // false: left to the library
};

TEST(CoolerChunks, DecodedSlabsAreTheLibrarysOnAnyNumberOfThreads) {
    const temp_dir folder;
    const std::string make =
        "/usr/bin/python3 " + source_path("tests/support/make_chunked_coolers.py") + " " + folder.path;
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::vector<Storage_case> cases{{"shuffled_deflate", true},
                                          {"deflate", true},
                                          {"unfiltered", true},
                                          {"checksummed", false},
                                          {"float_counts", true}};
    for (const Storage_case& c : cases) {
        SCOPED_TRACE(c.name);
        const hid_t file = H5Fopen(folder.file(c.name + ".cool").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        ASSERT_GE(file, 0);
        expect_library_values<std::int64_t>(file, "bin1_id", H5T_NATIVE_INT64, c.decoded);
        expect_library_values<std::int64_t>(file, "bin2_id", H5T_NATIVE_INT64, c.decoded);
        expect_library_values<double>(file, "count", H5T_NATIVE_DOUBLE, c.decoded);
        H5Fclose(file);
    }
}

// Integers are converted to doubles, never doubles to integers: that rounding stays the library's.
TEST(CoolerChunks, DoublesAreNotReadAsIntegers) {
    const temp_dir folder;
    const std::string make =
        "/usr/bin/python3 " + source_path("tests/support/make_chunked_coolers.py") + " " + folder.path;
    ASSERT_EQ(std::system(make.c_str()), 0);
    const hid_t file = H5Fopen(folder.file("float_counts.cool").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t dataset = H5Dopen2(file, "pixels/count", H5P_DEFAULT);
    const std::optional<Chunk_layout> layout = chunk_layout_of(dataset);
    // The layout must exist before it is dereferenced, and its presence shows that the refusal
    // below comes from the integer element type.
    ASSERT_TRUE(layout.has_value());
    std::vector<std::int64_t> values;
    EXPECT_FALSE(read_chunked_slab(dataset, *layout, 0, 10, values, 1));
    H5Dclose(dataset);
    H5Fclose(file);
}

}  // namespace
