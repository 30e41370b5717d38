// Where the emulated scanner's test chart lies in a scanned image, measured against the chart's
// own geometry.
//
// The scan is read back from its TIFF file with libtiff. Its placement (resolution, the scan
// area's top-left corner on the glass, the rotation the source applied) maps every element of
// the chart to pixels; the checker then finds, in the image, each edge of the colour patches
// dark enough to show in the image's mode, and the gray ramp's dark end and its upper and lower
// edges, each to a fraction of a pixel, and says how far each lies from where the chart puts
// it. A constant offset shows as the mean error along each of the chart's axes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fv::test::chartcheck {

// A rectangle of pixels: columns [x, x + width), rows [y, y + length).
struct PixelRect {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t length = 0;
};

// A scanned image as read back: its tags, and the pixels of one rectangle of it as levels from
// 0 (black) to 1 (white), the mean of a pixel's samples.
struct ScannedImage {
    uint32_t width = 0;
    uint32_t length = 0;
    uint16_t samplesPerPixel = 0;
    uint16_t bitsPerSample = 0;
    uint16_t photometric = 0;
    double xResolution = 0; // dots per inch (0 when the tags are missing or not in inches)
    double yResolution = 0;
    PixelRect stored;             // the pixels kept, in the image's own coordinates
    std::vector<uint16_t> levels; // stored.width x stored.length, 65535 for white

    bool Holds(uint32_t x, uint32_t y) const {
        return x >= stored.x && y >= stored.y && x - stored.x < stored.width &&
               y - stored.y < stored.length;
    }
    // The level of a stored pixel, 0 to 1.
    double Level(uint32_t x, uint32_t y) const {
        return levels[size_t(y - stored.y) * stored.width + (x - stored.x)] / 65535.0;
    }
};

// Reads a TIFF file (gray or RGB, 1, 8 or 16 bits a sample, uncompressed or not). Only the
// pixels inside `keep` (clipped to the image) are kept; the whole image when `keep` is null.
// False, with `error` saying why, when libtiff cannot read the file or its layout is not one
// a scan has.
bool ReadTiff(const std::string& path, ScannedImage& image, std::string& error,
              const PixelRect* keep = nullptr);

// How the scan lies on the chart.
struct Placement {
    uint32_t resolution = 0; // dots per inch, along the glass's width (and its length too,
                             // unless yResolution says otherwise)
    // The scan area's top-left corner, in 1/2400 inch from the glass's top-left corner.
    double left = 0;
    double top = 0;
    uint16_t rotation = 0; // degrees clockwise the image was turned: 0, 90, 180 or 270
    uint32_t yResolution = 0; // dots per inch along the glass's length; 0: `resolution`
};

// The pixels of an image of `width` x `length` (as delivered, turned) that hold the chart's
// paper, with a margin; empty when the paper lies outside the image.
PixelRect PaperPixels(const Placement& placement, uint32_t width, uint32_t length);

struct EdgeReport {
    size_t measured = 0; // edges found and measured
    // The largest distance of a measured edge from where the chart puts it, in pixels.
    double maxError = 0;
    // The mean signed error along the chart's x (left to right) and y (top to bottom) axes,
    // in pixels of the scan: a constant offset of the scan's origin shows here.
    double meanErrorX = 0;
    double meanErrorY = 0;
    // Edges that lie in the image but could not be found (no contrast where the chart puts
    // dark ink on paper), one line each.
    std::vector<std::string> missing;
};

// Measures the chart's edges in the image. An edge counts when the whole stretch measured across
// it lies in the stored pixels; line art counts only the darkest patches.
EdgeReport CheckChartEdges(const ScannedImage& image, const Placement& placement);

// The resolution along the glass's length.
inline uint32_t LengthResolution(const Placement& p) {
    return p.yResolution != 0 ? p.yResolution : p.resolution;
}

// What a scan's file must be: its size as delivered, its samples and the resolution tags, and
// the chart where the placement puts it, at least `leastEdges` edges within a pixel.
struct ScanExpectation {
    Placement placement;
    uint32_t width = 0;
    uint32_t length = 0;
    uint16_t samplesPerPixel = 0;
    uint16_t bitsPerSample = 0;
    size_t leastEdges = 1;
    // The largest error an edge may have, in pixels. The measure takes the levels as linear in
    // the element's share of a pixel; a scan's levels carry its tone curve, which moves an
    // edge blurred over a pixel or two by up to a fifth of a pixel, more at low resolutions.
    double maxEdgeError = 1.0;
};

struct ScanCheck {
    ScannedImage image; // its tags; only the chart's part of the pixels
    EdgeReport edges;
    std::vector<std::string> faults; // empty when the file is as expected
};

// Reads the file (only the pixels around the chart's paper) and checks it.
ScanCheck CheckScanFile(const std::string& path, const ScanExpectation& expected);

} // namespace fv::test::chartcheck
