/*
 * Draws one PNG picture with Cairo: the chain projected on a plane, beside it a distance map with
 * targets and model in its two halves, and, if decay data is given, a log-log panel of contact
 * decay. write_png paints the surface white, passes one Cairo context through the draw functions
 * and encodes the result to the stream at the end. The fixed boxes below give the panels their
 * places in pixels, with y growing downwards. Colour, line width and dashes persist in the context
 * from call to call, so a draw function sets what it needs or relies on the one before it.
 */
#include "chromlat/output/png_writer.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "chromlat/messages/printable_names.h"
#include "chromlat/output/distance_map.h"
#include "chromlat/output/principal_axes.h"

namespace {

// Channels run from 0 to 1, as Cairo takes them; distance_image turns them into bytes.
struct Rgb {
    double r, g, b;
};
using Colour_map = std::array<Rgb, 5>;

// Viridis for the order along the chain; yellow-orange-red for distances, red being close.
constexpr Colour_map chain_colours{{{0.267, 0.005, 0.329},
                                    {0.231, 0.322, 0.545},
                                    {0.129, 0.569, 0.549},
                                    {0.369, 0.788, 0.384},
                                    {0.992, 0.906, 0.145}}};
constexpr Colour_map distance_colours{{{0.502, 0.0, 0.149},
                                       {0.890, 0.102, 0.110},
                                       {0.992, 0.553, 0.235},
                                       {0.996, 0.851, 0.463},
                                       {1.0, 1.0, 0.800}}};
constexpr Rgb no_target{0.85, 0.85, 0.85};
constexpr Rgb masked_grey{0.55, 0.55, 0.55};
// A bond to a bead without data is no measurement: a faint dashed line, a gap in the coloured chain.
constexpr Rgb gap_grey{0.68, 0.68, 0.68};
constexpr double gap_line_width = 1.2;
constexpr std::array<double, 2> gap_dashes{4.0, 4.0};

// The corner at x, y is the top left one. A box of zero width or height stands for an edge, as the
// position axes use it.
struct Box {
    double x, y, width, height;
};

constexpr Box chain_box{70, 110, 520, 520};
constexpr Box chain_bar{70, 645, 520, 14};
constexpr Box map_box{760, 110, 520, 520};
constexpr Box map_bar{1300, 110, 16, 520};
constexpr double title_size = 24;
constexpr double label_size = 15;
constexpr double tick_length = 5;
constexpr double mask_band = 7;       // the strip beside the map that marks masked rows and columns
constexpr int axis_ticks_wanted = 5;  // about this many labelled positions along an axis
constexpr double base_pairs_per_mb = 1e6;

Rgb colour_at(const Colour_map& map, double t) {
    // NaN is taken as 0 before the clamp. With five colours t then runs from 0 to 4: 0.6 becomes
    // 2.4, which lies 0.4 of the way from the third colour to the fourth.
    t = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0) * static_cast<double>(map.size() - 1);
    // Capped at the last but one colour, so that t = 1 gives low = 3 and f = 1 and does not read
    // past the end of the map.
    const std::size_t low = std::min(static_cast<std::size_t>(t), map.size() - 2);
    const double f = t - static_cast<double>(low);
    const Rgb& a = map[low];
    const Rgb& b = map[low + 1];
    return Rgb{a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

void set_colour(cairo_t* cr, const Rgb& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// Text whose anchor is at x: align 0 puts x at its left end, 0.5 at its middle, 1 at its right end.
void draw_text(cairo_t* cr, const std::string& text, double x, double y, double size, double align,
               bool bold) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    // Measured after the face and size are set, as the advance depends on both.
    cairo_text_extents(cr, text.c_str(), &extents);
    // This colour stays set after the call, so a caller that goes on drawing lines must set its
    // own again.
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_move_to(cr, x - align * extents.x_advance, y);
    cairo_show_text(cr, text.c_str());
}

// Text on a pale backing, readable over the distance map.
void draw_tag(cairo_t* cr, const std::string& text, double x, double y, double align) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, label_size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // The same left end that draw_text works out below, since both measure the text in bold at
    // label_size; otherwise the backing would not lie under the words.
    const double left = x - align * extents.x_advance;
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_rectangle(cr, left - 5, y - label_size - 1, extents.x_advance + 10, label_size + 8);
    cairo_fill(cr);
    draw_text(cr, text, x, y, label_size, align, true);
}

std::string fixed(double value, int decimals) {
    // A correlation or slope that has no value is shown as a word rather than as "nan".
    if (std::isnan(value)) return "undefined";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A gradient bar through the map, horizontal or vertical (low value at the bottom).
void draw_colour_bar(cairo_t* cr, const Box& bar, const Colour_map& map) {
    // The shape decides the direction: 520 by 14 is horizontal, 16 by 520 vertical. The vertical
    // gradient starts at the bottom edge, which has the larger y.
    const bool vertical = bar.height > bar.width;
    cairo_pattern_t* gradient = vertical ? cairo_pattern_create_linear(0, bar.y + bar.height, 0, bar.y)
                                         : cairo_pattern_create_linear(bar.x, 0, bar.x + bar.width, 0);
    for (std::size_t k = 0; k < map.size(); ++k) {
        // Even stops at 0, 0.25, 0.5, 0.75 and 1, the same spacing that colour_at uses, so the bar
        // shows the colours as they are drawn.
        const double offset = static_cast<double>(k) / static_cast<double>(map.size() - 1);
        cairo_pattern_add_color_stop_rgb(gradient, offset, map[k].r, map[k].g, map[k].b);
    }
    cairo_rectangle(cr, bar.x, bar.y, bar.width, bar.height);
    cairo_set_source(cr, gradient);
    // Keeps the rectangle as the current path, so the stroke below outlines it.
    cairo_fill_preserve(cr);
    // Gives up only this function's reference; the context holds its own for as long as the
    // gradient is its source.
    cairo_pattern_destroy(gradient);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

}  // namespace

namespace {

void draw_hollow_bead(cairo_t* cr, double x, double y, double radius) {
    cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // The white fill hides the bond lines that run to the centre, and the kept path is then
    // outlined in grey.
    cairo_fill_preserve(cr);
    set_colour(cr, masked_grey);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

void draw_chain(cairo_t* cr, const Double_list& chain, const Chain_genome& genome) {
    const Projection p = project_on_principal_axes(chain);
    const std::size_t n = p.us.size();
    if (n == 0) return;
    const auto [u_low, u_high] = std::minmax_element(p.us.begin(), p.us.end());
    const auto [v_low, v_high] = std::minmax_element(p.vs.begin(), p.vs.end());
    // The larger of the two extents sets one scale for both axes, so the shape is not stretched.
    // The floor of 1e-9 avoids a division by zero for a single bead or for beads that all
    // coincide.
    const double spread = std::max({*u_high - *u_low, *v_high - *v_low, 1e-9});
    // Leaves 3% of the box free on each side: a spread of 10 units gives 0.94 * 520 / 10 = 48.88
    // pixels per unit.
    const double scale = 0.94 * std::min(chain_box.width, chain_box.height) / spread;
    const double u_mid = (*u_low + *u_high) / 2, v_mid = (*v_low + *v_high) / 2;
    auto x_of = [&](std::size_t k) { return chain_box.x + chain_box.width / 2 + (p.us[k] - u_mid) * scale; };
    // Subtracted, as the second axis points up and y grows downwards.
    auto y_of = [&](std::size_t k) { return chain_box.y + chain_box.height / 2 - (p.vs[k] - v_mid) * scale; };
    auto order_of = [n](std::size_t k) {
        // From 0 at the first bead to 1 at the last; a single bead gets 0 instead of 0 / 0.
        return n > 1 ? static_cast<double>(k) / static_cast<double>(n - 1) : 0.0;
    };
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double line_width = n <= 1000 ? 2.5 : 1.2;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        // One masked end is enough to make the bond a gap. Each bond is stroked by itself, since a
        // stroke has one colour and one dash pattern.
        const bool gap = is_masked(genome, k) || is_masked(genome, k + 1);
        set_colour(cr, gap ? gap_grey : colour_at(chain_colours, (order_of(k) + order_of(k + 1)) / 2));
        cairo_set_line_width(cr, gap ? gap_line_width : line_width);
        // A dash count of 0 means a solid line, which also ends the dashes of a gap just before
        // this bond.
        cairo_set_dash(cr, gap_dashes.data(), gap ? static_cast<int>(gap_dashes.size()) : 0, 0.0);
        cairo_move_to(cr, x_of(k), y_of(k));
        cairo_line_to(cr, x_of(k + 1), y_of(k + 1));
        cairo_stroke(cr);
    }
    // The last bond may have been a gap, and its dashes would otherwise carry over to the outlines
    // of the hollow beads.
    cairo_set_dash(cr, nullptr, 0, 0.0);
    // Above 300 beads the filled dots are left out, but masked beads are still drawn, only
    // smaller.
    const bool dots = n <= 300;
    for (std::size_t k = 0; k < n && dots; ++k) {
        if (is_masked(genome, k)) continue;
        set_colour(cr, colour_at(chain_colours, order_of(k)));
        cairo_arc(cr, x_of(k), y_of(k), 3.5, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    // A pass of its own after the lines and dots, so that hollow beads lie on top of them.
    for (std::size_t k = 0; k < n; ++k)
        if (is_masked(genome, k)) draw_hollow_bead(cr, x_of(k), y_of(k), dots ? 4.0 : 2.5);
}

// The strips above and left of the map: dark where a row or column holds a masked bead.
void draw_mask_marks(cairo_t* cr, const Chain_genome& genome, std::size_t beads) {
    if (genome.masked.empty() || beads == 0) return;
    // No more cells than beads, so the mark of a short chain is not spread thinner than one bead.
    const std::size_t cells = std::min<std::size_t>(beads, distance_map_cells);
    std::vector<bool> marked(cells, false);
    // Where several beads share a cell, one masked bead marks it.
    for (std::size_t k = 0; k < beads; ++k)
        if (is_masked(genome, k)) marked[cell_of_bead(k, beads, cells)] = true;
    const double side = map_box.width / static_cast<double>(cells);
    set_colour(cr, masked_grey);
    for (std::size_t c = 0; c < cells; ++c) {
        if (!marked[c]) continue;
        const double offset = side * static_cast<double>(c);
        // At least one pixel along the map, or marks would fade where cells are narrower than
        // that. The same offset serves the column strip here and the row strip below, as the map
        // is square.
        cairo_rectangle(cr, map_box.x + offset, map_box.y - mask_band - 2, std::max(side, 1.0), mask_band);
        cairo_rectangle(cr, map_box.x - mask_band - 2, map_box.y + offset, mask_band, std::max(side, 1.0));
    }
    cairo_fill(cr);
}

// Colours by rank among all the cells shown, so that the whole scale is used however the
// distances spread; ranks are what the Spearman correlation compares, too.
struct Rank_scale {
    std::vector<double> sorted;  // every cell value of both halves

    double operator()(double value) const {
        // Counts the values below this one, so equal values share a colour: in 1, 2, 2, 5 the
        // value 2 has place 1 and gets 1/3, and 5 has place 3 and gets 1.
        const auto place = std::lower_bound(sorted.begin(), sorted.end(), value) - sorted.begin();
        return sorted.size() > 1 ? static_cast<double>(place) / static_cast<double>(sorted.size() - 1) : 0.0;
    }
    double at(double fraction) const {
        // The reverse lookup, with the index rounded down: of 1, 2, 2, 5 the fraction 0.5 gives
        // index 1, the value 2. The list must not be empty, as size() - 1 would wrap around;
        // draw_distance_map returns before that.
        return sorted[static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1))];
    }
};

Rank_scale rank_scale_of(const Distance_map& map) {
    Rank_scale scale;
    for (const std::vector<double>* values : {&map.target, &map.model})
        for (double v : *values)
            if (!std::isnan(v)) scale.sorted.push_back(v);
    std::sort(scale.sorted.begin(), scale.sorted.end());
    return scale;
}

// The cells above the diagonal show targets, the diagonal and below the model.
cairo_surface_t* distance_image(const Distance_map& map, const Rank_scale& scale) {
    // One pixel per cell; draw_distance_map enlarges the image and destroys the surface returned
    // here.
    const int cells = static_cast<int>(map.cells);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cells, cells);
    // Cairo asks for a flush before its pixels are touched directly, and for mark_dirty
    // afterwards, so that it does not go on with stale contents.
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int row = 0; row < cells; ++row) {
        // Rows are found by Cairo's own stride, which need not equal the width in bytes.
        auto* pixels = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
        for (int column = 0; column < cells; ++column) {
            const std::size_t cell =
                static_cast<std::size_t>(row) * map.cells + static_cast<std::size_t>(column);
            const double value = column > row ? map.target[cell] : map.model[cell];
            // A missing target is grey and a missing model value white, so the two can be told
            // apart.
            const Rgb c = std::isnan(value) ? (column > row ? no_target : Rgb{1, 1, 1})
                                            : colour_at(distance_colours, scale(value));
            // The format holds a pixel as one 32-bit word with red, green and blue from high to
            // low: 0.85 * 255 = 216.75 rounds to 217, so no_target becomes 0xD9D9D9.
            pixels[column] = static_cast<std::uint32_t>(std::lround(c.r * 255)) << 16 |
                             static_cast<std::uint32_t>(std::lround(c.g * 255)) << 8 |
                             static_cast<std::uint32_t>(std::lround(c.b * 255));
        }
    }
    cairo_surface_mark_dirty(image);
    return image;
}

// Ticks at the quartiles of the cell values.
void draw_distance_ticks(cairo_t* cr, const Rank_scale& scale) {
    // Heights are ranks, so the labels are evenly spaced while their distances need not be: the
    // first quartile is at y = 110 + 520 * 0.75 = 500. The line width is the one draw_colour_bar
    // left set.
    for (double fraction : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const double y = map_bar.y + map_bar.height * (1.0 - fraction);
        cairo_move_to(cr, map_bar.x + map_bar.width, y);
        cairo_line_to(cr, map_bar.x + map_bar.width + 4, y);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        cairo_stroke(cr);
        draw_text(cr, fixed(scale.at(fraction), 1), map_bar.x + map_bar.width + 7, y + label_size / 3,
                  label_size, 0, false);
    }
}

void draw_distance_map(cairo_t* cr, const Double_list& chain, const Target_block& targets) {
    const Distance_map map = downsample_distances(chain, targets, distance_map_cells);
    const Rank_scale scale = rank_scale_of(map);
    // With no value in either half there is nothing to rank, and the image, frame, bar and tags
    // are all left out.
    if (scale.sorted.empty()) return;
    cairo_surface_t* image = distance_image(map, scale);
    // Confines the shift and scaling to the image; the frame and labels that follow are in picture
    // pixels again.
    cairo_save(cr);
    cairo_translate(cr, map_box.x, map_box.y);
    cairo_scale(cr, map_box.width / static_cast<double>(map.cells),
                map_box.height / static_cast<double>(map.cells));
    cairo_set_source_surface(cr, image, 0, 0);
    // Keeps cells as sharp squares instead of blending neighbours when enlarged. It changes the
    // source pattern just set, so it has to come after cairo_set_source_surface.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
    cairo_rectangle(cr, map_box.x, map_box.y, map_box.width, map_box.height);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    draw_colour_bar(cr, map_bar, distance_colours);
    draw_distance_ticks(cr, scale);
    draw_tag(cr, "target", map_box.x + map_box.width - 10, map_box.y + 26, 1);
    draw_tag(cr, "model", map_box.x + 10, map_box.y + map_box.height - 12, 0);
}

// A step of 1, 2 or 5 times a power of ten giving about axis_ticks_wanted ticks over span.
double tick_step(double span) {
    // The span must be above 0 for the logarithm. A span of 7 gives raw 1.4 and step 2; a span of
    // 30 gives raw 6, beyond 5, and so step 10.
    const double raw = span / axis_ticks_wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0})
        if (factor * power >= raw) return factor * power;
    return 10.0 * power;
}

std::string mb_text(double mb, double step) {
    // As many decimals as the step needs: 0.5 gives 1 and 0.05 gives 2. The small subtraction
    // keeps a step of 0.1 at 1 decimal if its logarithm comes out a hair above 1.
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return fixed(mb, decimals);
}

// Genomic positions in Mb along a horizontal edge (at y) or a vertical one (at x) of a box.
void draw_mb_ticks(cairo_t* cr, const Chain_genome& genome, const Box& edge, bool vertical) {
    // Reads the first and last bin, so there must be bins; draw_position_axes returns early
    // without them. The bins are taken to be in genomic order.
    const double start = static_cast<double>(genome.bins.front().start) / base_pairs_per_mb;
    const double end = static_cast<double>(genome.bins.back().end) / base_pairs_per_mb;
    // An empty span would put a zero into the logarithm of tick_step and into the division below.
    if (!(end > start)) return;
    const double step = tick_step(end - start);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 1);
    // Starts at the first multiple of the step inside the region: from 1.3 with step 0.5 that is
    // 1.5. The tolerance keeps a tick at the very end when the repeated additions overshoot it
    // slightly.
    for (double mb = std::ceil(start / step) * step; mb <= end + 1e-9 * step; mb += step) {
        const double f = (mb - start) / (end - start);
        const double x = vertical ? edge.x : edge.x + f * edge.width;
        // Positions grow downwards here, in line with the map, whose row 0 is at the top.
        const double y = vertical ? edge.y + f * edge.height : edge.y;
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, vertical ? x - tick_length : x, vertical ? y : y + tick_length);
        // Set again for each tick, because the label of the one before changed the colour.
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        cairo_stroke(cr);
        if (vertical) {
            draw_text(cr, mb_text(mb, step), x - tick_length - 3, y + label_size / 3, label_size - 2, 1,
                      false);
        } else {
            draw_text(cr, mb_text(mb, step), x, y + tick_length + label_size, label_size - 2, 0.5, false);
        }
    }
}

// Where along the chain: in Mb on the chromosome with bins, from bead 1 to bead N without.
void draw_position_axes(cairo_t* cr, const Chain_genome& genome, std::size_t beads) {
    const double under_bar = chain_bar.y + chain_bar.height;
    const double under_map = map_box.y + map_box.height;
    // Without bins there is no genomic position to show, so only the two ends are labelled, by
    // bead number.
    if (genome.bins.empty()) {
        const std::string count = std::to_string(beads);
        draw_text(cr, "bead 1", chain_bar.x, under_bar + 20, label_size, 0, false);
        draw_text(cr, "bead " + count, chain_bar.x + chain_bar.width, under_bar + 20, label_size, 1, false);
        draw_text(cr, "bead 1", map_box.x, under_map + 20, label_size, 0, false);
        draw_text(cr, "bead " + count, map_box.x + map_box.width, under_map + 20, label_size, 1, false);
        return;
    }
    const std::string title = printable_name(chromosome_of(genome)) + " (Mb)";
    draw_mb_ticks(cr, genome, Box{chain_bar.x, under_bar, chain_bar.width, 0}, false);
    draw_text(cr, title, chain_bar.x + chain_bar.width + 8, under_bar + 2, label_size, 0, true);
    draw_mb_ticks(cr, genome, Box{map_box.x, under_map, map_box.width, 0}, false);
    // Moved left by the 9 pixels of the mask strip and its gap, so that the ticks do not run
    // across it.
    draw_mb_ticks(cr, genome, Box{map_box.x - mask_band - 2, map_box.y, 0, map_box.height}, true);
    draw_text(cr, title, map_box.x + map_box.width / 2, under_map + 42, label_size, 0.5, true);
}

// What the gap in the chain means, with a sample of its line and bead.
void draw_gap_legend(cairo_t* cr) {
    const double y = chain_box.y + 8;
    set_colour(cr, gap_grey);
    cairo_set_line_width(cr, gap_line_width);
    cairo_set_dash(cr, gap_dashes.data(), static_cast<int>(gap_dashes.size()), 0.0);
    cairo_move_to(cr, chain_box.x, y);
    cairo_line_to(cr, chain_box.x + 36, y);
    cairo_stroke(cr);
    // Dashes go off before the sample bead, whose outline is solid in the chain as well.
    cairo_set_dash(cr, nullptr, 0, 0.0);
    draw_hollow_bead(cr, chain_box.x + 18, y, 4.0);
    draw_text(cr, "bins without data: a gap, beads placed between their flanks", chain_box.x + 44, y + 5,
              label_size - 2, 0, false);
}

void draw_labels(cairo_t* cr, std::size_t beads, double spearman, const Chain_genome& genome) {
    const std::string count = std::to_string(beads);
    // Left empty without bins, so the title then starts with the bead count.
    const std::string where = genome.bins.empty() ? "" : printable_name(region_of(genome)) + "   |   ";
    // Centred on the width without the decay panel, so the title stays over the first two panels
    // when the picture is wider.
    draw_text(cr,
              where + count +
                  " beads   |   Spearman correlation of model and target distances: " + fixed(spearman, 3),
              picture_width / 2.0, 45, title_size, 0.5, true);
    draw_text(cr, "Chain on its first two principal axes", chain_box.x + chain_box.width / 2, 92,
              label_size + 2, 0.5, true);
    draw_text(cr, "Distances: target above the diagonal, model below", map_box.x + map_box.width / 2, 92,
              label_size + 2, 0.5, true);
    draw_position_axes(cr, genome, beads);
    draw_text(cr, "lattice units", map_bar.x + map_bar.width / 2, map_bar.y + map_bar.height + 42, label_size,
              0.5, false);
    if (!genome.masked.empty()) draw_gap_legend(cr);
}

// The decay panel: P(s) of the data and of the model on log-log axes, separations in bins.
constexpr Box decay_box{1480, 110, 520, 520};
constexpr Rgb data_line{0.1, 0.1, 0.1};
constexpr Rgb model_line{0.129, 0.4, 0.675};

// Maps a separation and a value to pixels on log scales. Both must be above 0, as their logarithms
// are taken.
struct Log_axes {
    double x_high, y_low;  // log10 of the largest separation and of the smallest value shown
    double x(double separation) const {
        // Separation 1 is at the left edge and the largest at the right. If 1 is the largest,
        // x_high is 0 and the point stays at the left edge instead of dividing by zero.
        return decay_box.x + decay_box.width * (x_high > 0 ? std::log10(separation) / x_high : 0.0);
    }
    // y_low is negative, so 1 falls on the top edge and the lowest power on the bottom: with y_low
    // = -4 the value 0.01 is at -2 / -4, half way down.
    double y(double value) const { return decay_box.y + decay_box.height * (std::log10(value) / y_low); }
};

Log_axes log_axes_of(const Contact_decay& decay) {
    // Starting at -1 shows at least one decade and keeps y_low from being 0, by which y() divides.
    Log_axes axes{0.0, -1.0};
    for (const Decay_point& point : decay.points) {
        axes.x_high = std::max(axes.x_high, std::log10(point.separation));
        for (double value : {point.data, point.model})
            if (value > 0.0) axes.y_low = std::min(axes.y_low, std::floor(std::log10(value)));
    }
    return axes;
}

// The member pointer picks the data or the model value of each point, so one function draws both
// curves.
void draw_decay_curve(cairo_t* cr, const Contact_decay& decay, const Log_axes& axes,
                      double Decay_point::*curve, const Rgb& colour) {
    set_colour(cr, colour);
    cairo_set_line_width(cr, 2.5);
    bool drawing = false;
    for (const Decay_point& point : decay.points) {
        const double value = point.*curve;
        // Also true for NaN. The line breaks here, and the next positive value starts a new piece,
        // so no line is drawn across missing points.
        if (!(value > 0.0)) {
            drawing = false;
            continue;
        }
        if (drawing)
            cairo_line_to(cr, axes.x(point.separation), axes.y(value));
        else
            cairo_move_to(cr, axes.x(point.separation), axes.y(value));
        drawing = true;
    }
    cairo_stroke(cr);
    // The dots follow in a second pass, after the stroke has emptied the path. A point between two
    // gaps has no line and shows only as its dot.
    for (const Decay_point& point : decay.points) {
        if (!(point.*curve > 0.0)) continue;
        cairo_arc(cr, axes.x(point.separation), axes.y(point.*curve), 3.5, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

void draw_decay_ticks(cairo_t* cr, const Log_axes& axes) {
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 1);
    const double bottom = decay_box.y + decay_box.height;
    // Only whole powers within the range get a tick: for a largest separation of 250 these are 1,
    // 10 and 100.
    for (int power = 0; power <= static_cast<int>(std::floor(axes.x_high)); ++power) {
        const double x = axes.x(std::pow(10.0, power));
        cairo_move_to(cr, x, bottom);
        cairo_line_to(cr, x, bottom + tick_length);
        cairo_stroke(cr);
        draw_text(cr, fixed(std::pow(10.0, power), 0), x, bottom + tick_length + label_size, label_size - 2,
                  0.5, false);
    }
    // log_axes_of leaves y_low a whole number, so the cast is exact and the last tick lies on the
    // bottom edge.
    for (int power = 0; power >= static_cast<int>(axes.y_low); --power) {
        const double y = axes.y(std::pow(10.0, power));
        cairo_move_to(cr, decay_box.x, y);
        cairo_line_to(cr, decay_box.x - tick_length, y);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        cairo_stroke(cr);
        draw_text(cr, "1e" + std::to_string(power), decay_box.x - tick_length - 3, y + label_size / 3,
                  label_size - 2, 1, false);
    }
}

std::string slope_text(const char* name, double slope) {
    return std::string(name) + ", slope " + fixed(slope, 2);
}

void draw_decay_panel(cairo_t* cr, const Contact_decay& decay, long long bin_size) {
    // Both curves share these axes, so their heights can be compared directly.
    const Log_axes axes = log_axes_of(decay);
    cairo_rectangle(cr, decay_box.x, decay_box.y, decay_box.width, decay_box.height);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    draw_decay_ticks(cr, axes);
    draw_decay_curve(cr, decay, axes, &Decay_point::data, data_line);
    draw_decay_curve(cr, decay, axes, &Decay_point::model, model_line);
    draw_text(cr, "Contact decay P(s), divided by P(1)", decay_box.x + decay_box.width / 2, 92,
              label_size + 2, 0.5, true);
    const std::string unit =
        bin_size > 0 ? " (bins of " + std::to_string(bin_size / 1000) + " kb)" : " (beads)";
    draw_text(cr, "separation s" + unit, decay_box.x + decay_box.width / 2,
              decay_box.y + decay_box.height + 42, label_size, 0.5, true);
    const double legend_x = decay_box.x + decay_box.width - 20;
    set_colour(cr, data_line);
    draw_tag(cr, slope_text("data", decay.data_slope), legend_x, decay_box.y + 26, 1);
    draw_tag(cr, slope_text(("model, d^-" + fixed(decay.alpha, 1)).c_str(), decay.model_slope), legend_x,
             decay_box.y + 50, 1);
    // The colour squares come after the tags, which change the colour. They start 6 pixels right
    // of legend_x, just clear of the tag backing, which reaches 5 pixels past it.
    set_colour(cr, model_line);
    cairo_rectangle(cr, legend_x + 6, decay_box.y + 40, 10, 10);
    cairo_fill(cr);
    set_colour(cr, data_line);
    cairo_rectangle(cr, legend_x + 6, decay_box.y + 16, 10, 10);
    cairo_fill(cr);
}

// Fontconfig keeps the configuration the text needs until the process ends; releasing it
// then (after cairo's font caches) leaves leak checkers nothing to report.
void release_fonts_at_exit() {
    static std::once_flag once;
    // Writing several pictures in one run still registers a single exit handler.
    std::call_once(once, [] {
        std::atexit([] {
            // Cairo's caches go first because they hold Fontconfig objects, which FcFini expects
            // to have been released.
            cairo_debug_reset_static_data();
            FcFini();
        });
    });
}

// Cairo calls this for each piece of the encoded picture, with the stream that write_png passed as
// closure. An error status makes it stop and becomes the result of the whole write.
cairo_status_t write_to_stream(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::ostream*>(closure);
    out->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
    return *out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool write_png(std::ostream& out, const Double_list& chain, const Target_block& targets, double spearman,
               const Chain_genome& genome, const Contact_decay* decay) {
    release_fonts_at_exit();
    const int width = decay != nullptr ? picture_width_with_decay : picture_width;
    // If Cairo cannot make the surface it returns one in an error state, on which drawing does
    // nothing; the failure then shows in the status of the PNG write.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, picture_height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // A new surface of this format starts out black, so the white background has to be painted
    // before the rest.
    cairo_paint(cr);
    draw_labels(cr, chain.size(), spearman, genome);
    draw_chain(cr, chain, genome);
    draw_colour_bar(cr, chain_bar, chain_colours);
    draw_distance_map(cr, chain, targets);
    // Marks only the beads that both the chain and the targets have.
    draw_mask_marks(cr, genome, std::min(chain.size(), targets.size()));
    // The bin size is asked for only when there are bins; 0 makes the panel label its axis in
    // beads.
    if (decay != nullptr) draw_decay_panel(cr, *decay, genome.bins.empty() ? 0 : bin_size_of(genome));
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, write_to_stream, &out);
    cairo_surface_destroy(surface);
    // True means that the stream took every byte without an error, not that a buffered stream has
    // already passed them on.
    return status == CAIRO_STATUS_SUCCESS;
}
