// Checks of the photos the source hands over from the emulated glass with three tilted prints:
// the picture read back, the turn of the band upright along each print, and the lid's border
// left around it.
#pragma once

#include "emulator/PhotoScene.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace fv::test::photos {

// An 8-bit RGB image, read with libtiff, as levels 0 to 1: the mean of its three samples, and
// the least of them (the lid is white, so only the lid has all three bright).
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<double> level;
    std::vector<double> least;
    double At(uint32_t x, uint32_t y) const { return level[size_t(y) * width + x]; }
    double Least(uint32_t x, uint32_t y) const { return least[size_t(y) * width + x]; }
};

inline bool ReadPicture(const std::string& path, Picture& picture) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return false;
    uint16_t samples = 0, bits = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &picture.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &picture.height);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    bool ok = samples == 3 && bits == 8;
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tiff)));
    for (uint32_t y = 0; ok && y < picture.height; ++y) {
        ok = TIFFReadScanline(tiff, row.data(), y, 0) == 1;
        for (uint32_t x = 0; ok && x < picture.width; ++x) {
            const uint8_t* s = &row[size_t(x) * 3];
            picture.level.push_back((s[0] + s[1] + s[2]) / (3 * 255.0));
            picture.least.push_back(std::min({s[0], s[1], s[2]}) / 255.0);
        }
    }
    TIFFClose(tiff);
    return ok;
}

// Each print is crossed by a darker band upright along its own height, a little left of its
// middle. Its left edge crosses each row where the level passes halfway from the print to the
// band: a straight line fitted through those crossings, x against y, gives the turn left in the
// picture (0 when the band stands upright).
inline double BandTurnDegrees(const Picture& p) {
    const uint32_t y0 = p.height / 5, y1 = p.height - p.height / 5;
    const uint32_t xPrint = p.width * 15 / 100, xBand = p.width * 375 / 1000;
    double sy = 0, sx = 0, syy = 0, sxy = 0;
    int n = 0;
    for (uint32_t y = y0; y < y1; ++y) {
        const double print = p.At(xPrint, y);
        const double band = p.At(xBand, y);
        const double half = (print + band) / 2;
        if (print - band < 0.05)
            continue;
        for (uint32_t x = xPrint; x < xBand; ++x) {
            const double a = p.At(x, y), b = p.At(x + 1, y);
            if (a > half && b <= half) {
                const double edge = x + (a - half) / (a - b);
                sy += y, sx += edge, syy += double(y) * y, sxy += y * edge;
                ++n;
                break;
            }
        }
    }
    if (n < int(y1 - y0) / 2)
        return 90;
    const double slope = (n * sxy - sy * sx) / (n * syy - sy * sy);
    return std::atan(slope) * 180 / M_PI;
}

// Rows (or columns) from one side that are mostly as bright as the lid.
inline uint32_t BorderLines(const Picture& p, bool rows, bool fromEnd) {
    const uint32_t lines = rows ? p.height : p.width;
    const uint32_t along = rows ? p.width : p.height;
    uint32_t count = 0;
    for (uint32_t i = 0; i < lines; ++i) {
        const uint32_t line = fromEnd ? lines - 1 - i : i;
        uint32_t bright = 0;
        for (uint32_t k = 0; k < along; ++k)
            bright += (rows ? p.Least(k, line) : p.Least(line, k)) > 0.85;
        if (bright * 2 < along)
            break;
        ++count;
    }
    return count;
}

// Each file is one print at `dpi`, upright within half a degree and with a border of at most 2
// pixels a side; every print is found once. Which file holds which print is the source's choice.
inline void ExpectThePrints(const std::vector<std::string>& files, double dpi,
                            const std::string& messages) {
    namespace scene = fv::emulator::photos;
    ASSERT_EQ(files.size(), scene::kPrints.size()) << messages;
    std::vector<bool> matched(scene::kPrints.size(), false);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        Picture p;
        ASSERT_TRUE(ReadPicture(file, p)) << messages;
        size_t print = scene::kPrints.size();
        for (size_t k = 0; k < scene::kPrints.size(); ++k) {
            const double w = scene::kPrints[k].width * dpi / scene::kInch;
            const double h = scene::kPrints[k].height * dpi / scene::kInch;
            if (!matched[k] && std::fabs(p.width - w) <= 6 && std::fabs(p.height - h) <= 6)
                print = k;
        }
        ASSERT_LT(print, scene::kPrints.size()) << p.width << " x " << p.height;
        matched[print] = true;
        EXPECT_LT(std::fabs(BandTurnDegrees(p)), 0.5);
        EXPECT_LE(BorderLines(p, true, false), 2u);
        EXPECT_LE(BorderLines(p, true, true), 2u);
        EXPECT_LE(BorderLines(p, false, false), 2u);
        EXPECT_LE(BorderLines(p, false, true), 2u);
    }
}

} // namespace fv::test::photos
