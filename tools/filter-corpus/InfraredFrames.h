// Film frames for the infrared dust removal: a visible frame cut from a photograph with dust
// specks, hairs and a scratch of their physical sizes, its clean original, and the infrared
// twin the data source hands the library (the library's own geometry: wider by 0.1 inch,
// starting 0.05 inch further left, displaced by the scale polynomial and a registration
// shift). Shared by the filter tool and the infrared library's tests.
#pragma once

#include "irclean/Dera1Steps.h"
#include "irclean/IrParameterData.h"

#include <cstdint>
#include <vector>

namespace fv::irclean::corpus {

// A deterministic noise value in [-amplitude, amplitude].
int FrameNoise(uint32_t x, uint32_t y, uint32_t k, int amplitude);

struct Speck {
    double cx, cy, r;
};
struct Scratch {
    double x0, y0, x1, y1, halfWidth;
};
double SegmentDistance(const Scratch& s, double x, double y);

// The shipped tuning's row for a film kind, resolution and level.
irclean::IrParameterRow ShippedRow(uint32_t negative, uint32_t dpi, uint32_t level);

tagDERA1_IMAGE_INFO Gray8(uint32_t width, uint32_t height, uint32_t dpi);
tagDERA1_IMAGE_INFO Colour(uint32_t width, uint32_t height, uint32_t dpi, uint8_t bits);

// Sample of a visible pixel, channel k (8-bit units).
uint32_t Sample(const tagDERA1_IMAGE_INFO& info, const std::vector<uint8_t>& data, uint32_t x,
                uint32_t y, uint32_t k);

// A visible frame, its clean original and its infrared twin.
struct SyntheticFrame {
    tagDERA1_IMAGE_INFO vis{};
    tagDERA1_IMAGE_INFO ir{};
    std::vector<uint8_t> clean;
    std::vector<uint8_t> dirty;
    std::vector<uint8_t> infrared;
    std::vector<uint8_t> defect; // 1 where the visible frame has dust or a scratch
};

// A frame cut from a photograph as the scanner sees film at `dpi` (the photograph's pixel
// being one at 1200 dpi, enlarged smoothly above), with dust specks, hairs and a scratch of
// their physical sizes, drawn with soft edges: dark on a positive, bright on a negative (its
// visible scan is already inverted). Its infrared twin has the library's geometry and the
// sharpness of an infrared pass at 1200 dpi resampled to `dpi`, as the data source scans it.
struct PhotoFrameSpec {
    uint32_t width = 420;
    uint32_t height = 300;
    uint32_t dpi = 2400;
    bool negative = false;
    int shiftX = 1; // in the row's shift steps: visible = infrared + shift
    int shiftY = -1;
    uint32_t seed = 1; // places the defects
};
SyntheticFrame MakePhotoFrame(const std::vector<float>& rgb, uint32_t photoWidth,
                              uint32_t photoHeight, const PhotoFrameSpec& spec);

// Distance in pixels from each pixel to the nearest defect pixel (capped).
std::vector<uint32_t> DefectDistance(const SyntheticFrame& f, uint32_t cap);

} // namespace fv::irclean::corpus
