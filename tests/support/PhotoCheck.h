// A photo the data source handed over from the emulated glass, measured against the print it
// shows, whose size, turn and picture the emulator's scene gives (emulator/PhotoScene.h).
//
// Each print is crossed by a darker band upright along its own height, from 30 % to 45 % of its
// width. In a photo cut out of a print and straightened, the band's two edges tell how far the
// photo is still turned and where the photo's left and right sides lie on the print; the print's
// size less the photo's tells how much was cut off each way. The lid is white and the glass's
// frame dark, while a print's level changes only slowly from line to line: a photo whose outer
// lines differ from the lines a few pixels inside has kept some of either.
#pragma once

#include "emulator/PhotoScene.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <sstream>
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
    picture = {};
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return false;
    uint16_t samples = 0, bits = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &picture.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &picture.height);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    bool ok = samples == 3 && bits == 8 && TIFFScanlineSize(tiff) >= tmsize_t(picture.width) * 3;
    // Sized once: a photo at 600 dpi has millions of pixels, and the sanitizers make a growing
    // vector's every addition costly.
    const size_t count = ok ? size_t(picture.width) * picture.height : 0;
    picture.level.resize(count);
    picture.least.resize(count);
    std::vector<uint8_t> row(ok ? size_t(TIFFScanlineSize(tiff)) : 0);
    for (uint32_t y = 0; ok && y < picture.height; ++y) {
        ok = TIFFReadScanline(tiff, row.data(), y, 0) == 1;
        double* level = picture.level.data() + size_t(y) * picture.width;
        double* least = picture.least.data() + size_t(y) * picture.width;
        for (uint32_t x = 0; ok && x < picture.width; ++x) {
            const uint8_t* s = &row[size_t(x) * 3];
            level[x] = (s[0] + s[1] + s[2]) / (3 * 255.0);
            least[x] = std::min({s[0], s[1], s[2]}) / 255.0;
        }
    }
    TIFFClose(tiff);
    return ok;
}

// The band's edges: where, in the rows of the photo's middle three fifths, the level passes
// halfway between the print beside the band and the band, going into the band (left) and out
// of it (right), each a straight line x = at + slope * y fitted through the crossings.
struct BandEdges {
    double leftAt = 0, leftSlope = 0;
    double rightAt = 0, rightSlope = 0;
};

inline std::optional<BandEdges> FindBand(const Picture& p) {
    const uint32_t y0 = p.height / 5, y1 = p.height - p.height / 5;
    const uint32_t xPrint = p.width * 15 / 100, xBand = p.width * 375 / 1000;
    const uint32_t xAfter = p.width * 60 / 100;
    struct Fit {
        double sy = 0, sx = 0, syy = 0, sxy = 0;
        int n = 0;
        void Add(double y, double x) { sy += y, sx += x, syy += y * y, sxy += y * x, ++n; }
        void Line(double& at, double& slope) const {
            slope = (n * sxy - sy * sx) / (n * syy - sy * sy);
            at = (sx - slope * sy) / n;
        }
    } left, right;
    for (uint32_t y = y0; y < y1; ++y) {
        const double print = p.At(xPrint, y);
        const double band = p.At(xBand, y);
        const double half = (print + band) / 2;
        if (print - band < 0.05)
            continue;
        // A pixel's level stands for its centre, half a pixel right of its left side.
        for (uint32_t x = xPrint; x < xBand; ++x) {
            const double a = p.At(x, y), b = p.At(x + 1, y);
            if (a > half && b <= half) {
                left.Add(y, x + 0.5 + (a - half) / (a - b));
                break;
            }
        }
        for (uint32_t x = xBand; x < xAfter; ++x) {
            const double a = p.At(x, y), b = p.At(x + 1, y);
            if (a < half && b >= half) {
                right.Add(y, x + 0.5 + (half - a) / (b - a));
                break;
            }
        }
    }
    const int needed = int(y1 - y0) / 2;
    if (left.n < needed || right.n < needed)
        return std::nullopt;
    BandEdges e;
    left.Line(e.leftAt, e.leftSlope);
    right.Line(e.rightAt, e.rightSlope);
    return e;
}

// The turn left in the picture (degrees, 0 when the band stands upright), from the band's left
// edge; 90 when there is no band to measure.
inline double BandTurnDegrees(const Picture& p) {
    const std::optional<BandEdges> e = FindBand(p);
    return e ? std::atan(e->leftSlope) * 180 / M_PI : 90;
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

// The mean level of one whole row or column.
inline double LineMean(const Picture& p, bool row, uint32_t line) {
    double sum = 0;
    const uint32_t along = row ? p.width : p.height;
    for (uint32_t k = 0; k < along; ++k)
        sum += row ? p.At(k, line) : p.At(line, k);
    return sum / along;
}

// What the measures of one photo must keep to, at any resolution.
// - The print is found on a preview of 75 dpi, so each corner may be off by a pixel there; over
//   the shortest edge of these prints (2 inches, 150 preview pixels) that turns the picture by
//   at most atan(1 / 150), 0.38 degrees: half a degree leaves room for measuring.
// - The cut lies inside the print on every side (a fraction of a pixel is measuring), and
//   cuts off at most 1/25 inch a side (the trimming steps in by 1/75 inch past the edge it
//   finds, and the edge found may lie a preview pixel inside).
// - The outer lines are the print's: within 0.03 of the level a few lines inside, where a line
//   of lid (0.9) or of the glass's dark frame would stand out by far more; the print itself
//   brightens from top to bottom by at most 0.2 % of its level a line at 100 dpi.
struct Limits {
    double turnDegrees = 0.5;
    double maxInsetInches = 1.0 / 25;
    double insideSlackPixels = 0.5;
    double edgeLevelDifference = 0.03;
};

struct Measures {
    size_t print = SIZE_MAX;              // index of the print in the list given; none: SIZE_MAX
    double shortX = 0, shortY = 0;        // the print's size at the resolution less the photo's
    double turnDegrees = 0;               // from the band, left edge
    double insetLeft = 0, insetRight = 0; // how far inside the print the sides lie (pixels)
};

// Which print of `prints` the photo shows (by its size at `dpi`, the one whose size the photo's
// falls short of least and within the cut), how it lies on it, and what is wrong with it, one
// line a fault; no faults, an empty list.
inline std::vector<std::string> CheckPhoto(const Picture& p,
                                           std::span<const emulator::photos::Print> prints,
                                           double dpi, Measures& m, const Limits& limits = {}) {
    m = {};
    std::vector<std::string> faults;
    auto fault = [&](auto&&... parts) {
        std::ostringstream s;
        (s << ... << parts);
        faults.push_back(s.str());
    };
    const double maxInset = limits.maxInsetInches * dpi;
    const double slack = limits.insideSlackPixels;
    size_t found = prints.size();
    for (size_t k = 0; k < prints.size(); ++k) {
        const double sx = prints[k].width * dpi / emulator::photos::kInch - p.width;
        const double sy = prints[k].height * dpi / emulator::photos::kInch - p.height;
        if (sx >= -slack && sy >= -slack && sx <= 2 * maxInset && sy <= 2 * maxInset &&
            (found == prints.size() || sx + sy < m.shortX + m.shortY)) {
            found = k;
            m.shortX = sx;
            m.shortY = sy;
        }
    }
    if (found == prints.size()) {
        fault("a photo of ", p.width, " x ", p.height, " is no print's size cut by up to ",
              maxInset, " pixels a side");
        return faults;
    }
    m.print = found;
    const emulator::photos::Print& print = prints[found];
    const double width = print.width * dpi / emulator::photos::kInch;
    const std::optional<BandEdges> band = FindBand(p);
    if (!band) {
        fault("no upright band across the photo");
        return faults;
    }
    m.turnDegrees = std::atan(band->leftSlope) * 180 / M_PI;
    if (std::fabs(m.turnDegrees) > limits.turnDegrees)
        fault("turned by ", m.turnDegrees, " degrees");
    // The band's left edge lies 30 % of the print's width from its left side, its right edge
    // 45 %; both at the photo's middle row.
    const double middle = p.height / 2.0;
    const double left = band->leftAt + band->leftSlope * middle;
    const double right = band->rightAt + band->rightSlope * middle;
    if (std::fabs((right - left) - 0.15 * width) > 1.5)
        fault("the band is ", right - left, " pixels wide, not ", 0.15 * width);
    m.insetLeft = 0.30 * width - left;
    m.insetRight = width - (0.45 * width - right) - p.width;
    for (const auto& [name, inset] : {std::pair{"left", m.insetLeft}, {"right", m.insetRight}}) {
        if (inset < -slack)
            fault("the ", name, " side lies ", -inset, " pixels outside the print");
        else if (inset > maxInset)
            fault("the ", name, " side lies ", inset, " pixels inside the print");
    }
    // The outer lines against the lines a few pixels inside.
    const uint32_t in = std::max<uint32_t>(4, uint32_t(dpi / 25));
    if (p.width > 2 * in && p.height > 2 * in) {
        const struct {
            const char* name;
            bool row;
            uint32_t outer, inner;
        } sides[] = {{"top", true, 0, in},
                     {"bottom", true, p.height - 1, p.height - 1 - in},
                     {"left", false, 0, in},
                     {"right", false, p.width - 1, p.width - 1 - in}};
        for (const auto& s : sides) {
            const double outer = LineMean(p, s.row, s.outer);
            const double inner = LineMean(p, s.row, s.inner);
            if (std::fabs(outer - inner) > limits.edgeLevelDifference)
                fault("the ", s.name, " line's level is ", outer, ", ", in, " lines inside ",
                      inner);
        }
    }
    return faults;
}

} // namespace fv::test::photos
