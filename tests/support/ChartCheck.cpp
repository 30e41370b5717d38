#include "support/ChartCheck.h"

#include "emulator/TestChart.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace fv::test::chartcheck {

namespace chart = fv::emulator::chart;

namespace {

// Edges of elements no darker than this (linear luminance, the white strip being 1) are too
// close to the paper to be found; line art keeps only what its threshold surely makes black.
constexpr double kDarkEnough = 0.2;
constexpr double kDarkEnoughForLineArt = 0.08;
// The least difference of level between the two sides of an edge for it to count as found.
constexpr double kLeastContrast = 0.15;
// Pixels closer than this to the expected edge are left out when the levels of the two sides
// are taken (the optics blur an edge over about a pixel).
constexpr double kGuardPixels = 1.5;
// How far a profile reaches onto the paper and into an element, chart units: half the gap
// between two patches, a quarter of a patch, half the ramp's height, and half its black step.
constexpr int32_t kPaperReach = (chart::kPatchPitch - chart::kPatchSize) / 2;
constexpr int32_t kPatchReach = chart::kPatchSize / 4;
constexpr int32_t kRampReach = chart::kGrayRamp.height / 2;
constexpr int32_t kRampEndReach = chart::kGrayStepWidth / 2;
// The ramp's steps dark enough for its upper and lower edges: the last third.
constexpr size_t kFirstDarkStep = chart::kGrayStepCount * 2 / 3;
// Profiles are taken along an edge but not within this of its ends (chart units), and over
// at least this much of it (an edge the image cuts shorter is left out).
constexpr int32_t kCornerGuard = 60;
constexpr double kLeastExtent = 48;
// How far a measured edge may lie from the true one, in pixels.
constexpr double kMeasureMargin = 0.05;
// Pixels kept around the paper when only the chart's part of an image is read.
constexpr uint32_t kPaperMargin = 4;

struct CloseTiff {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// libtiff's messages would go to standard error: the reader reports its own failures.
void Quiet(const char*, const char*, va_list) {}

double Luminance(const chart::Srgb& c) {
    return 0.2126 * chart::SrgbToLinear(c.r) + 0.7152 * chart::SrgbToLinear(c.g) +
           0.0722 * chart::SrgbToLinear(c.b);
}

enum class Axis { kX, kY };

// One edge of a dark element on the paper, in chart units.
struct Edge {
    std::string name;
    Axis axis;      // kX: the edge is a vertical line at x == at
    int32_t at;     // its place along the axis
    int direction;  // +1: the element lies beyond it (greater coordinates), -1 before it
    int32_t from;   // its extent along the other axis
    int32_t to;
    int32_t inside; // how far the profile reaches into the element
};

void AddRectEdges(std::vector<Edge>& edges, const std::string& name, const chart::Rect& r,
                  int32_t insideX, int32_t insideY) {
    edges.push_back({name + " left", Axis::kX, r.x, +1, r.y, r.Bottom(), insideX});
    edges.push_back({name + " right", Axis::kX, r.Right(), -1, r.y, r.Bottom(), insideX});
    edges.push_back({name + " top", Axis::kY, r.y, +1, r.x, r.Right(), insideY});
    edges.push_back({name + " bottom", Axis::kY, r.Bottom(), -1, r.x, r.Right(), insideY});
}

std::vector<Edge> ChartEdges(bool lineArt) {
    std::vector<Edge> edges;
    const double dark = lineArt ? kDarkEnoughForLineArt : kDarkEnough;
    for (size_t i = 0; i < chart::kPatchCount; ++i) {
        if (Luminance(chart::kPatches[i].srgb) <= dark)
            AddRectEdges(edges, "patch " + std::string(chart::kPatches[i].name),
                         chart::PatchRect(i), kPatchReach, kPatchReach);
    }
    // The ramp starts white on the paper: its dark end, and its upper and lower edges where
    // its steps are dark.
    const chart::Rect ramp = chart::kGrayRamp;
    const int32_t darkFrom = chart::GrayStepRect(kFirstDarkStep).x;
    edges.push_back({"gray ramp's dark end", Axis::kX, ramp.Right(), -1, ramp.y, ramp.Bottom(),
                     kRampEndReach});
    edges.push_back({"gray ramp top", Axis::kY, ramp.y, +1, darkFrom, ramp.Right(), kRampReach});
    edges.push_back(
        {"gray ramp bottom", Axis::kY, ramp.Bottom(), -1, darkFrom, ramp.Right(), kRampReach});
    return edges;
}

// The frame of the scan before the rotation: pixels (u, v) from the scan area's top-left
// corner, and where each lies in the delivered image.
struct Frame {
    uint32_t width;  // before the rotation
    uint32_t length;
    uint16_t rotation;
    double scaleX;   // pixels a chart unit, along the chart's x and y axes
    double scaleY;
    double originX;  // the scan area's corner in chart units
    double originY;

    Frame(const Placement& p, uint32_t imageWidth, uint32_t imageLength)
        : width(p.rotation % 180 ? imageLength : imageWidth),
          length(p.rotation % 180 ? imageWidth : imageLength), rotation(p.rotation),
          scaleX(p.resolution / double(chart::kUnitsPerInch)),
          scaleY(LengthResolution(p) / double(chart::kUnitsPerInch)),
          originX(chart::kGlass.x + p.left),
          originY(chart::kGlass.y + p.top) {}

    // Turned clockwise: a quarter turn brings the frame's top-left corner to the top right.
    void ToImage(uint32_t u, uint32_t v, uint32_t& x, uint32_t& y) const {
        switch (rotation) {
        case 90:
            x = length - 1 - v;
            y = u;
            break;
        case 180:
            x = width - 1 - u;
            y = length - 1 - v;
            break;
        case 270:
            x = v;
            y = width - 1 - u;
            break;
        default:
            x = u;
            y = v;
            break;
        }
    }
    double PixelX(double chartX) const { return (chartX - originX) * scaleX; }
    double PixelY(double chartY) const { return (chartY - originY) * scaleY; }
};

struct Measure {
    bool inImage = false;
    bool found = false;
    double error = 0;
};

Measure MeasureEdge(const ScannedImage& image, const Frame& frame, const Edge& edge) {
    Measure m;
    const bool alongX = edge.axis == Axis::kX;
    const double origin = alongX ? frame.originX : frame.originY;
    const double crossOrigin = alongX ? frame.originY : frame.originX;
    const double s = alongX ? frame.scaleX : frame.scaleY;
    const double cs = alongX ? frame.scaleY : frame.scaleX;
    const double expected = (edge.at - origin) * s;
    // The pixels lying whole between the paper's reach and the element's.
    const double low = edge.direction > 0 ? edge.at - kPaperReach : edge.at - edge.inside;
    const double high = edge.direction > 0 ? edge.at + edge.inside : edge.at + kPaperReach;
    const double a = std::ceil((low - origin) * s);
    const double b = std::floor((high - origin) * s);
    // Across the edge: its extent less the corners, as far as the image reaches.
    const double alongSize = alongX ? frame.width : frame.length;
    const double crossSize = alongX ? frame.length : frame.width;
    const double c0 = std::max(0.0, std::ceil((edge.from + kCornerGuard - crossOrigin) * cs));
    const double c1 = std::min(crossSize, std::floor((edge.to - kCornerGuard - crossOrigin) * cs));
    if (b - a < 2 || c1 - c0 < std::max(1.0, kLeastExtent * cs) || a < 0 || b > alongSize)
        return m;

    std::vector<double> profile;
    for (auto i = uint32_t(a); i < uint32_t(b); ++i) {
        double sum = 0;
        for (auto c = uint32_t(c0); c < uint32_t(c1); ++c) {
            uint32_t x = 0, y = 0;
            frame.ToImage(alongX ? i : c, alongX ? c : i, x, y);
            if (!image.Holds(x, y))
                return m;
            sum += image.Level(x, y);
        }
        profile.push_back(sum / (c1 - c0));
    }
    m.inImage = true;

    // The levels of the paper and of the element, away from the edge; the outermost pixel of
    // a side when the reach is too short for more.
    double paper = 0, element = 0;
    size_t paperCount = 0, elementCount = 0;
    for (size_t k = 0; k < profile.size(); ++k) {
        const double start = a + double(k);
        const bool beyond = start >= expected + kGuardPixels;
        const bool before = start + 1 <= expected - kGuardPixels;
        const bool onPaper = edge.direction > 0 ? before : beyond;
        const bool onElement = edge.direction > 0 ? beyond : before;
        if (onPaper) {
            paper += profile[k];
            ++paperCount;
        } else if (onElement) {
            element += profile[k];
            ++elementCount;
        }
    }
    const double first = profile.front(), last = profile.back();
    paper = paperCount ? paper / double(paperCount) : edge.direction > 0 ? first : last;
    element = elementCount ? element / double(elementCount) : edge.direction > 0 ? last : first;
    if (paper - element < kLeastContrast)
        return m;
    m.found = true;

    // The element's share of each pixel; their sum is the element's length inside the profile,
    // which places the edge to a fraction of a pixel whatever the blur, as long as it is even.
    double share = 0;
    for (const double v : profile)
        share += std::clamp((paper - v) / (paper - element), 0.0, 1.0);
    const double measured = edge.direction > 0 ? b - share : a + share;
    m.error = measured - expected;
    return m;
}

} // namespace

bool ReadTiff(const std::string& path, ScannedImage& image, std::string& error,
              const PixelRect* keep) {
    image = ScannedImage{};
    const TIFFErrorHandler oldError = TIFFSetErrorHandler(Quiet);
    const TIFFErrorHandler oldWarning = TIFFSetWarningHandler(Quiet);
    struct Restore {
        TIFFErrorHandler error, warning;
        ~Restore() {
            TIFFSetErrorHandler(error);
            TIFFSetWarningHandler(warning);
        }
    } restore{oldError, oldWarning};

    std::unique_ptr<TIFF, CloseTiff> tiff(TIFFOpen(path.c_str(), "r"));
    if (!tiff) {
        error = "libtiff cannot open " + path;
        return false;
    }
    uint16_t planar = PLANARCONFIG_CONTIG, unit = RESUNIT_INCH;
    float xres = 0, yres = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &image.width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &image.length) ||
        !TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &image.photometric)) {
        error = "the size or the photometric tag is missing";
        return false;
    }
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &image.samplesPerPixel);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &image.bitsPerSample);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &xres) &&
        TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &yres) && unit == RESUNIT_INCH) {
        image.xResolution = xres;
        image.yResolution = yres;
    }
    const uint16_t spp = image.samplesPerPixel, bits = image.bitsPerSample;
    const bool gray = spp == 1 && (image.photometric == PHOTOMETRIC_MINISBLACK ||
                                   image.photometric == PHOTOMETRIC_MINISWHITE);
    const bool rgb = spp == 3 && image.photometric == PHOTOMETRIC_RGB && bits != 1;
    if (!(gray || rgb) || !(bits == 1 || bits == 8 || bits == 16) ||
        planar != PLANARCONFIG_CONTIG || image.width == 0 || image.length == 0) {
        error = "not a scan's layout: " + std::to_string(spp) + " samples of " +
                std::to_string(bits) + " bits, photometric " + std::to_string(image.photometric);
        return false;
    }

    PixelRect& s = image.stored;
    s = keep ? *keep : PixelRect{0, 0, image.width, image.length};
    s.x = std::min(s.x, image.width);
    s.y = std::min(s.y, image.length);
    s.width = std::min(s.width, image.width - s.x);
    s.length = std::min(s.length, image.length - s.y);
    image.levels.assign(size_t(s.width) * s.length, 0);

    const bool whiteIsZero = image.photometric == PHOTOMETRIC_MINISWHITE;
    const double full = bits == 16 ? 65535.0 : bits == 8 ? 255.0 : 1.0;
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tiff.get())));
    const uint32_t end = s.y + s.length;
    for (uint32_t y = 0; y < end; ++y) {
        // Rows are read in order: a compressed strip cannot be entered in the middle.
        if (TIFFReadScanline(tiff.get(), row.data(), y, 0) != 1) {
            error = "row " + std::to_string(y) + " cannot be read";
            return false;
        }
        if (y < s.y)
            continue;
        uint16_t* out = image.levels.data() + size_t(y - s.y) * s.width;
        for (uint32_t x = s.x; x < s.x + s.width; ++x) {
            double sum = 0;
            for (uint16_t c = 0; c < spp; ++c) {
                const size_t i = size_t(x) * spp + c;
                if (bits == 1) {
                    sum += (row[i / 8] >> (7 - i % 8)) & 1;
                } else if (bits == 8) {
                    sum += row[i];
                } else {
                    uint16_t v;
                    std::memcpy(&v, row.data() + 2 * i, sizeof v);
                    sum += v;
                }
            }
            double level = sum / (spp * full);
            if (whiteIsZero)
                level = 1 - level;
            out[x - s.x] = uint16_t(std::lround(level * 65535));
        }
    }
    return true;
}

PixelRect PaperPixels(const Placement& placement, uint32_t width, uint32_t length) {
    const Frame frame(placement, width, length);
    const chart::Rect paper = chart::kPaper;
    const double u0 = std::floor(frame.PixelX(paper.x)) - kPaperMargin;
    const double u1 = std::ceil(frame.PixelX(paper.Right())) + kPaperMargin;
    const double v0 = std::floor(frame.PixelY(paper.y)) - kPaperMargin;
    const double v1 = std::ceil(frame.PixelY(paper.Bottom())) + kPaperMargin;
    const auto clampTo = [](double v, uint32_t size) {
        return uint32_t(std::clamp(v, 0.0, double(size)));
    };
    const uint32_t cu0 = clampTo(u0, frame.width), cu1 = clampTo(u1, frame.width);
    const uint32_t cv0 = clampTo(v0, frame.length), cv1 = clampTo(v1, frame.length);
    if (cu1 <= cu0 || cv1 <= cv0)
        return {};
    // The two opposite corners, turned; the rectangle between them.
    uint32_t xa = 0, ya = 0, xb = 0, yb = 0;
    frame.ToImage(cu0, cv0, xa, ya);
    frame.ToImage(cu1 - 1, cv1 - 1, xb, yb);
    const uint32_t x0 = std::min(xa, xb), y0 = std::min(ya, yb);
    return {x0, y0, std::max(xa, xb) - x0 + 1, std::max(ya, yb) - y0 + 1};
}

EdgeReport CheckChartEdges(const ScannedImage& image, const Placement& placement) {
    EdgeReport report;
    if (placement.resolution == 0)
        return report;
    const Frame frame(placement, image.width, image.length);
    double sumX = 0, sumY = 0;
    size_t countX = 0, countY = 0;
    for (const Edge& edge : ChartEdges(image.bitsPerSample == 1)) {
        const Measure m = MeasureEdge(image, frame, edge);
        if (!m.inImage)
            continue;
        if (!m.found) {
            report.missing.push_back(edge.name);
            continue;
        }
        ++report.measured;
        report.maxError = std::max(report.maxError, std::fabs(m.error));
        (edge.axis == Axis::kX ? sumX : sumY) += m.error;
        ++(edge.axis == Axis::kX ? countX : countY);
    }
    report.meanErrorX = countX ? sumX / double(countX) : 0;
    report.meanErrorY = countY ? sumY / double(countY) : 0;
    return report;
}

ScanCheck CheckScanFile(const std::string& path, const ScanExpectation& expected) {
    ScanCheck check;
    const PixelRect paper = PaperPixels(expected.placement, expected.width, expected.length);
    std::string error;
    if (!ReadTiff(path, check.image, error, &paper)) {
        check.faults.push_back(error);
        return check;
    }
    const ScannedImage& image = check.image;
    auto expect = [&check](bool good, const std::string& what, double is, double should) {
        if (!good)
            check.faults.push_back(what + " " + std::to_string(is) + ", expected " +
                                   std::to_string(should));
    };
    expect(image.width == expected.width, "width", image.width, expected.width);
    expect(image.length == expected.length, "length", image.length, expected.length);
    expect(image.samplesPerPixel == expected.samplesPerPixel, "samples a pixel",
           image.samplesPerPixel, expected.samplesPerPixel);
    expect(image.bitsPerSample == expected.bitsPerSample, "bits a sample", image.bitsPerSample,
           expected.bitsPerSample);
    // The tags name the image's own axes: a quarter turn swaps the glass's two.
    const bool turned = expected.placement.rotation % 180 != 0;
    const double glassX = expected.placement.resolution;
    const double glassY = LengthResolution(expected.placement);
    const double dpiX = turned ? glassY : glassX, dpiY = turned ? glassX : glassY;
    expect(std::fabs(image.xResolution - dpiX) < 0.01, "horizontal resolution", image.xResolution,
           dpiX);
    expect(std::fabs(image.yResolution - dpiY) < 0.01, "vertical resolution", image.yResolution,
           dpiY);
    if (!check.faults.empty())
        return check;

    check.edges = CheckChartEdges(image, expected.placement);
    const EdgeReport& e = check.edges;
    for (const std::string& name : e.missing)
        check.faults.push_back("no edge found at the " + name);
    expect(e.measured >= expected.leastEdges, "edges measured", double(e.measured),
           double(expected.leastEdges));
    // Within one pixel, give or take what the measure itself may be off by (the levels of the
    // two sides are taken from a few noisy pixels).
    expect(e.maxError <= expected.maxEdgeError + kMeasureMargin, "largest edge error (pixels)",
           e.maxError, expected.maxEdgeError);
    return check;
}

} // namespace fv::test::chartcheck
