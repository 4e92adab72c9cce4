#include "chromlat/output/png_writer.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "chromlat/model/distance_matrix.h"

// The picture read back by cairo's PNG reader, pixel by pixel.
namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row

    int saturation(int x, int y) const {  // the spread of the channels: 0 for white and greys
        const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
        const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        return std::max({r, g, b}) - std::min({r, g, b});
    }
    bool is_white(int x, int y) const {
        return (pixels[static_cast<std::size_t>(y) * width + x] & 0xffffff) == 0xffffff;
    }
};

struct Reading {
    const std::string& bytes;
    std::size_t at = 0;
};

cairo_status_t read_bytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reading = static_cast<Reading*>(closure);
    if (reading->bytes.size() - reading->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reading->bytes.data() + reading->at, length);
    reading->at += length;
    return CAIRO_STATUS_SUCCESS;
}

Picture read_png(const std::string& bytes) {
    Reading reading{bytes};
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(read_bytes, &reading);
    Picture picture;
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        picture.width = cairo_image_surface_get_width(image);
        picture.height = cairo_image_surface_get_height(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.pixels.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]);
    }
    cairo_surface_destroy(image);
    return picture;
}

// Eleven beads along x, zigzagging a little in y so that both principal axes are fixed.
Double_list straight_chain() {
    Double_list chain;
    for (int k = 0; k < 11; ++k) chain.append_node(2.0 * k, 0.5 * (k % 2), 0.0);
    return chain;
}

Target_block distance_targets(const Double_list& chain) {
    DistanceMatrix targets(chain.size(), std::vector<double>(chain.size(), 0.0));
    for (std::size_t i = 0; i < chain.size(); ++i)
        for (std::size_t j = 0; j < chain.size(); ++j)
            if (i != j) targets[i][j] = 2.0 * (i > j ? i - j : j - i);
    return Target_block(std::move(targets));
}

Picture picture_of(const Double_list& chain, const Chain_genome& genome) {
    std::ostringstream out;
    EXPECT_TRUE(write_png(out, chain, distance_targets(chain), 1.0, genome));
    return read_png(out.str());
}

// Columns x of the chain's panel where a pixel of the rows around its line is chain-coloured.
std::vector<bool> coloured_columns(const Picture& picture) {
    std::vector<bool> coloured(picture.width, false);
    for (int x = 0; x < picture.width; ++x)
        for (int y = 355; y <= 385; ++y) coloured[x] = coloured[x] || picture.saturation(x, y) > 60;
    return coloured;
}

}  // namespace

// The chain spans x = 86 to 574 (its panel is 520 wide from 70, the chain 94 % of it), its beads
// 48.9 pixels apart, its line along y = 370. Beads 5 to 7 of 11 (masked, the middle three) leave a
// gap from bead 4 (x = 232) to bead 8 (x = 428), whichever way the first axis points: no
// chain colour there, but the faint dashed line and the hollow beads, grey; beside it the chain is
// coloured. Without masks the same stretch is coloured.
TEST(Picture, BinsWithoutDataAreAGapInTheChain) {
    Chain_genome genome;
    genome.masked = {false, false, false, false, true, true, true, false, false, false, false};
    const Picture gap = picture_of(straight_chain(), genome);
    ASSERT_EQ(gap.width, picture_width);
    ASSERT_EQ(gap.height, picture_height);
    const std::vector<bool> coloured = coloured_columns(gap);
    int grey = 0;
    for (int x = 240; x <= 420; ++x) {
        EXPECT_FALSE(coloured[x]) << "x " << x;
        for (int y = 355; y <= 385; ++y) grey += !gap.is_white(x, y);
    }
    EXPECT_GT(grey, 150);  // the dashed line and the hollow beads are drawn
    for (const auto& [from, to] : {std::pair{95, 225}, std::pair{435, 565}})
        EXPECT_EQ(std::count(coloured.begin() + from, coloured.begin() + to + 1, true), to - from + 1)
            << from;

    const std::vector<bool> whole = coloured_columns(picture_of(straight_chain(), {}));
    EXPECT_EQ(std::count(whole.begin() + 95, whole.begin() + 566, true), 566 - 95);
}
