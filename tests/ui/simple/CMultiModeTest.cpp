// The card test of the multi-photo mode on synthetic scans: the mean of the strip 0.2 inch
// from the glass's left edge, 1 to 10 inches down, against the darkness limit.
#include "ui/simple/CMultiMode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A scan of `channels` samples of `bytes` each, all `background`, whose pixels in columns
// [x0, x1) take value(y) in every channel.
struct Scan {
    uint32_t width, height, channels, bytes;
    std::vector<unsigned char> pixels;

    Scan(uint32_t w, uint32_t h, uint32_t c, uint32_t b, uint32_t background)
        : width(w), height(h), channels(c), bytes(b), pixels(size_t(w) * h * c * b) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (uint32_t k = 0; k < c; ++k)
                    Set(x, y, k, background);
    }
    void Set(uint32_t x, uint32_t y, uint32_t channel, uint32_t v) {
        unsigned char* at = pixels.data() + ((size_t(y) * width + x) * channels + channel) * bytes;
        if (bytes == 2) {
            const uint16_t s = uint16_t(v);
            std::memcpy(at, &s, 2);
        } else {
            *at = uint8_t(v);
        }
    }
    template <class F>
    void Columns(uint32_t x0, uint32_t x1, F value) {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                for (uint32_t k = 0; k < channels; ++k)
                    Set(x, y, k, value(y, k));
    }
    unsigned char Card(EColorMode mode, unsigned long res, unsigned char threshold,
                       const Rect* area = nullptr) const {
        return CMultiMode::CardPhotoDistinction(mode, res, res, width, height, pixels.data(),
                                                threshold, area);
    }
};

// At 100 dpi the strip is column 20, rows 100 to 999.
TEST(CardPhotoDistinction, TheStripsMeanAgainstTheLimitPerChannel) {
    struct Case {
        const char* what;
        EColorMode mode;
        uint32_t stripValue; // rows 100..549; rows 550..999 take stripValue + 21
        unsigned char threshold;
        unsigned char card;
    };
    // Gray 8: mean of 40 and 61 is 50 (50.5 truncated).
    // Gray 16: 0x3000 and 0x3015 average to 0x300A, 48 after the shift by 8.
    const Case cases[] = {
        {"gray darker than the limit", kGray8Mode, 40, 51, 1},
        {"gray mean equal to the limit", kGray8Mode, 40, 50, 0},
        {"gray photograph", kGray8Mode, 200, 51, 0},
        {"16-bit gray after the shift", kGray16Mode, 0x3000, 49, 1},
        {"16-bit gray equal after the shift", kGray16Mode, 0x3000, 48, 0},
        {"black and white is never a card", kBlackWhiteMode, 0, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t bytes = c.mode == kGray16Mode ? 2 : 1;
        Scan scan(40, 1000, 1, bytes, bytes == 2 ? 0xF000 : 240);
        scan.Columns(20, 21, [&](uint32_t y, uint32_t) {
            return y < 550 ? c.stripValue : c.stripValue + 21;
        });
        EXPECT_EQ(scan.Card(c.mode, 100, c.threshold), c.card);
    }
}

TEST(CardPhotoDistinction, ColourNeedsEveryChannelDarker) {
    for (EColorMode mode : {kColor8Mode, kColor8AltMode, kColor16Mode}) {
        SCOPED_TRACE(int(mode));
        const bool wide = mode == kColor16Mode;
        const uint32_t scale = wide ? 256 : 1;
        Scan scan(40, 1000, 3, wide ? 2 : 1, 250 * scale);
        scan.Columns(20, 21, [&](uint32_t, uint32_t k) { return (k == 2 ? 90 : 30) * scale; });
        EXPECT_EQ(scan.Card(mode, 100, 91), 1);
        EXPECT_EQ(scan.Card(mode, 100, 90), 0); // blue is not darker
        // Dark pixels beside the strip do not count.
        Scan beside(40, 1000, 3, wide ? 2 : 1, 250 * scale);
        beside.Columns(19, 20, [&](uint32_t, uint32_t) { return 0u; });
        beside.Columns(21, 22, [&](uint32_t, uint32_t) { return 0u; });
        EXPECT_EQ(beside.Card(mode, 100, 200), 0);
    }
}

TEST(CardPhotoDistinction, TheStripFollowsTheResolutions) {
    // 300 by 150 dpi: column 60, rows 150 to 1499.
    Scan scan(80, 1500, 1, 1, 240);
    scan.Columns(60, 61, [](uint32_t y, uint32_t) { return y >= 150 ? 10u : 240u; });
    // Rows above the strip are outside it: the bright top does not lift the mean.
    EXPECT_EQ(CMultiMode::CardPhotoDistinction(kGray8Mode, 300, 150, scan.width, scan.height,
                                               scan.pixels.data(), 11, nullptr),
              1);
    EXPECT_EQ(CMultiMode::CardPhotoDistinction(kGray8Mode, 300, 150, scan.width, scan.height,
                                               scan.pixels.data(), 10, nullptr),
              0);
}

TEST(CardPhotoDistinction, AnAreaCutsAndPlacesTheStrip) {
    // The image is the area from (10, 500) to (40, 900) of the glass at 100 dpi: the strip is
    // its column 10, rows 0 to 399.
    const Rect area{500, 10, 900, 40};
    Scan scan(30, 400, 1, 1, 240);
    scan.Columns(10, 11, [](uint32_t, uint32_t) { return 20u; });
    EXPECT_EQ(scan.Card(kGray8Mode, 100, 21, &area), 1);
    // Where the strip would lie without the area, nothing is dark.
    Scan unplaced(30, 400, 1, 1, 240);
    unplaced.Columns(20, 21, [](uint32_t, uint32_t) { return 20u; });
    EXPECT_EQ(unplaced.Card(kGray8Mode, 100, 21, &area), 0);
    // An area that misses the strip: no card, whatever the pixels.
    const Rect right{500, 30, 900, 60};
    Scan dark(30, 400, 1, 1, 0);
    EXPECT_EQ(dark.Card(kGray8Mode, 100, 255, &right), 0);
    const Rect below{1000, 10, 1400, 40};
    EXPECT_EQ(dark.Card(kGray8Mode, 100, 255, &below), 0);
}

TEST(CardPhotoDistinction, AShortImageIsReadOnlyWhereItHasPixels) {
    // Three inches at 100 dpi: the strip is cut to rows 100 to 299.
    Scan scan(40, 300, 1, 1, 240);
    scan.Columns(20, 21, [](uint32_t y, uint32_t) { return y < 200 ? 30u : 70u; });
    EXPECT_EQ(scan.Card(kGray8Mode, 100, 51), 1);
    EXPECT_EQ(scan.Card(kGray8Mode, 100, 50), 0);
    // Narrower than the strip's column, or shorter than its top: no card.
    Scan narrow(20, 1000, 1, 1, 0);
    EXPECT_EQ(narrow.Card(kGray8Mode, 100, 255), 0);
    Scan low(40, 100, 1, 1, 0);
    EXPECT_EQ(low.Card(kGray8Mode, 100, 255), 0);
    EXPECT_EQ(
        CMultiMode::CardPhotoDistinction(kGray8Mode, 100, 100, 40, 1000, nullptr, 255, nullptr), 0);
}

TEST(CardPhotoDistinction, RowsMayBeLongerThanThePixels) {
    // Rows of 64 bytes holding 40 gray pixels: the strip's column is found in every row.
    std::vector<unsigned char> rows(64 * 1000, 240);
    for (size_t y = 0; y < 1000; ++y)
        rows[y * 64 + 20] = 25;
    EXPECT_EQ(CMultiMode::CardPhotoDistinction(kGray8Mode, 100, 100, 40, 1000, rows.data(), 26,
                                               nullptr, 64),
              1);
    // Rows shorter than the pixels they are said to hold are refused.
    EXPECT_EQ(CMultiMode::CardPhotoDistinction(kGray8Mode, 100, 100, 40, 1000, rows.data(), 26,
                                               nullptr, 30),
              0);
}

} // namespace
