/*
 * Holds the constant data of moire removal and hands it out through three accessors. The
 * resolution list and the product rows are compile-time arrays returned as spans, so callers read
 * them in place. A row ties input resolutions and reductions to a pattern number, and that number
 * indexes the filter patterns. These are stored as compact blocks and expanded to full 13 x 13
 * grids on the first request for one.
 */
#include "imaging/filters/MoireTables.h"

#include <initializer_list>

namespace fv::filters {

namespace {

// An accepted resolution need not have a row: kThisScanner has none for 3200, 1600, 800 or 400.
constexpr uint32_t kResolutions[] = {3200, 2400, 1600, 1200, 800, 600, 400, 300};

// The unreduced rows at 600 and 300 dpi were chosen with tools/filter-corpus: of the centred
// patterns, the ones that remove most of the screens of 85, 133 and 175 lpi (at least 97 %
// of their energy) with the best PSNR to the continuous-tone original, on one half of its
// photographs, checked on the other. The smaller patterns they replace let 13 to 33 % of a
// coarse screen through.
constexpr MoireTableRow kThisScanner[] = {
    {2400, 2400, 2400, 2400, 1, 1, 13}, {1200, 1200, 1200, 1200, 1, 1, 13},
    {600, 600, 600, 600, 1, 1, 13},     {600, 600, 300, 300, 2, 2, 1},
    {600, 600, 200, 200, 3, 3, 2},      {600, 600, 150, 150, 4, 4, 3},
    {600, 600, 75, 75, 8, 8, 14},       {300, 300, 300, 300, 1, 1, 2},
    {300, 300, 150, 150, 2, 2, 5},      {300, 300, 100, 100, 3, 3, 6},
    {300, 300, 75, 75, 4, 4, 7},        {600, 300, 150, 150, 4, 2, 12},
};

// The id is nine characters and seven blanks, 16 in all. In the rows behind it, each output
// resolution is the input divided by its reduction, as in 600 / 4 = 150.
constexpr MoireProduct kProducts[] = {{"QX-88015K       ", kThisScanner}};

// Each pattern as the block of rows and columns that holds its non-zero weights.
struct PatternBlock {
    // Zero-based position in the 13 x 13 grid; first plus extent may not pass 13. A 5 x 5 block at
    // 4 covers 4 to 8 and centres on cell 6, while a 6 x 6 block at 4 covers 4 to 9 and centres
    // between 6 and 7.
    int firstRow, firstColumn, rows, columns;
    std::initializer_list<uint8_t> weights;
};

// The position in this array is the pattern number used by the table rows, so inserting or
// reordering entries changes which filter a row selects. The rows pair odd reductions with
// odd-sized blocks and even reductions with even-sized ones.
const PatternBlock kBlocks[kMoirePatternCount] = {
    {4, 4, 5, 5, {0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0}},
    {4, 4, 6, 6, {0, 0, 1, 1, 0, 0, 0, 1, 3, 3, 1, 0, 1, 3, 4, 4, 3, 1,
                  1, 3, 4, 4, 3, 1, 0, 1, 3, 3, 1, 0, 0, 0, 1, 1, 0, 0}},
    {3, 3, 7, 7, {0, 0, 1, 1, 1, 0, 0, 0, 1, 3, 4, 3, 1, 0, 1, 3, 6, 7, 6, 3, 1, 1, 4, 7, 9,
                  7, 4, 1, 1, 3, 6, 7, 6, 3, 1, 0, 1, 3, 4, 3, 1, 0, 0, 0, 1, 1, 1, 0, 0}},
    {3, 3, 8, 8, {0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 3, 4,  4,  3, 1, 0, 1, 3, 6, 8, 8, 6,
                  3, 1, 1, 4, 8, 11, 11, 8, 4, 1, 1, 4, 8, 11, 11, 8, 4, 1, 1, 3, 6, 8,
                  8, 6, 3, 1, 0, 1, 3, 4, 4, 3, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0}},
    {5, 5, 3, 3, {0, 1, 0, 1, 1, 1, 0, 1, 0}},
    {5, 5, 4, 4, {0, 1, 1, 0, 1, 3, 3, 1, 1, 3, 3, 1, 0, 1, 1, 0}},
    {4, 4, 5, 5, {0, 1, 1, 1, 0, 1, 3, 4, 3, 1, 1, 4, 5, 4, 1, 1, 3, 4, 3, 1, 0, 1, 1, 1, 0}},
    {4, 4, 6, 6, {0, 1, 1, 1, 1, 0, 1, 3, 4, 4, 3, 1, 1, 4, 5, 5, 4, 1,
                  1, 4, 5, 5, 4, 1, 1, 3, 4, 4, 3, 1, 0, 1, 1, 1, 1, 0}},
    {3, 3, 7, 7, {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1,
                  1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
    {3, 3, 8, 8, {0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 3, 3, 1, 0, 0, 0, 1, 3, 4, 4, 3,
                  1, 0, 1, 3, 4, 4, 4, 4, 3, 1, 1, 3, 4, 4, 4, 4, 3, 1, 0, 1, 3, 4,
                  4, 3, 1, 0, 0, 0, 1, 3, 3, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0}},
    {2, 2, 9, 9, {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 3, 4, 3, 1, 0, 0, 0, 1, 3,
                  6, 7, 6, 3, 1, 0, 1, 3, 6, 8, 9, 8, 6, 3, 1, 1, 4, 7, 9, 9, 9,
                  7, 4, 1, 1, 3, 6, 8, 9, 8, 6, 3, 1, 0, 1, 3, 6, 7, 6, 3, 1, 0,
                  0, 0, 1, 3, 4, 3, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0}},
    {2, 2, 10, 10, {0, 0, 0, 1,  1,  1,  1,  0,  0, 0, 0, 0, 1, 3, 4,  4,  3,  1,  0, 0,
                    0, 1, 3, 6,  8,  8,  6,  3,  1, 0, 1, 3, 6, 10, 12, 12, 10, 6, 3, 1,
                    1, 4, 8, 12, 15, 15, 12, 8,  4, 1, 1, 4, 8, 12, 15, 15, 12, 8, 4, 1,
                    1, 3, 6, 10, 12, 12, 10, 6,  3, 1, 0, 1, 3, 6,  8,  8,  6,  3, 1, 0,
                    0, 0, 1, 3,  4,  4,  3,  1,  0, 0, 0, 0, 0, 1,  1,  1,  1,  0, 0, 0}},
    {5, 1, 4, 12, {0, 0, 1, 2, 3, 4,  4,  3,  2, 1, 0, 0, 1, 2, 5, 8, 11, 13, 13, 11,
                   8, 5, 2, 1, 1, 2, 5, 8, 11, 13, 13, 11, 8, 5, 2, 1, 0, 0, 1, 2,
                   3, 4, 4, 3, 2, 1, 0, 0}},
    {2, 2, 9, 9, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1,
                  1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1,
                  1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0,
                  0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
    {1, 1, 12, 12, {0, 0, 1, 1,  1,  1,  1,  1,  1,  1,  0, 0, 0, 1, 3, 4,  4,  4,  4,  4,
                    4, 3, 1, 0,  1,  3,  6,  8,  9,  9,  9, 9, 8, 6, 3, 1,  1,  4,  8,  11,
                    12, 12, 12, 12, 11, 8, 4, 1, 1, 4, 9, 12, 13, 13, 13, 13, 12, 9, 4, 1,
                    1, 4, 9, 12, 13, 13, 13, 13, 12, 9, 4, 1, 1, 4, 9, 12, 13, 13, 13, 13,
                    12, 9, 4, 1, 1, 4, 9, 12, 13, 13, 13, 13, 12, 9, 4, 1, 1, 4, 8, 11,
                    12, 12, 12, 12, 11, 8, 4, 1, 1, 3, 6, 8, 9, 9, 9, 9, 8, 6, 3, 1,
                    0, 1, 3, 4, 4, 4, 4, 4, 4, 3, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
    {6, 6, 1, 1, {1}},
};

std::array<MoirePattern, kMoirePatternCount> ExpandPatterns() {
    std::array<MoirePattern, kMoirePatternCount> patterns{};
    for (int p = 0; p < kMoirePatternCount; ++p) {
        const PatternBlock& b = kBlocks[p];
        // One iterator runs through the weights row by row, so a list shorter than rows x columns
        // would be read past its end. For pattern 4, row 0 and column 1 of the block land at (5 +
        // 0) * 13 + 5 + 1 = 71; cells outside the block keep their initial 0.
        auto w = b.weights.begin();
        for (int r = 0; r < b.rows; ++r)
            for (int c = 0; c < b.columns; ++c)
                patterns[size_t(p)][size_t((b.firstRow + r) * kMoirePatternSize +
                                           b.firstColumn + c)] = *w++;
    }
    return patterns;
}

} // namespace

std::span<const uint32_t> MoireResolutions() { return kResolutions; }

std::span<const MoireProduct> MoireProducts() { return kProducts; }

// number must be 0 to 15 and is not checked here, so the -1 that MoireGetTable gives for no
// pattern must be handled before the call. The static array is built once, and the reference stays
// valid afterwards.
const MoirePattern& MoireFilterPattern(int number) {
    static const std::array<MoirePattern, kMoirePatternCount> patterns = ExpandPatterns();
    return patterns[size_t(number)];
}

} // namespace fv::filters
