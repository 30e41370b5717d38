// Fixtures of the infrared library's tests: parameter files, image records and files, and a
// synthetic film frame with dust and a scratch and its infrared twin.
#pragma once

#include "irclean/Dera1Steps.h"
#include "irclean/IrParameterData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fv::irtest {

inline constexpr char kProduct[] = "QX-88015K       ";

// The shipped tuning's row for a film kind, resolution and level.
irclean::IrParameterRow ShippedRow(uint32_t negative, uint32_t dpi, uint32_t level);

// A whole parameter file holding one infrared sub-block (and nothing else).
std::vector<uint8_t> ParamFile(const irclean::IrParameterBlock& block);
// The parameter file the generator ships.
std::vector<uint8_t> ShippedParamFile();

// Reads a row as the library would, for tests of the steps.
tagDERA1_CORRECT_PARAM ToParam(const irclean::IrParameterRow& row);

tagDERA1_IMAGE_INFO Gray8(uint32_t width, uint32_t height, uint32_t dpi);
tagDERA1_IMAGE_INFO Colour(uint32_t width, uint32_t height, uint32_t dpi, uint8_t bits);

// A visible frame, its clean original and its infrared twin (wider by 0.1 inch, starting
// 0.05 inch further left, displaced by the scale polynomial and by a registration shift).
struct SyntheticFrame {
    tagDERA1_IMAGE_INFO vis{};
    tagDERA1_IMAGE_INFO ir{};
    std::vector<uint8_t> clean;
    std::vector<uint8_t> dirty;
    std::vector<uint8_t> infrared;
    std::vector<uint8_t> defect; // 1 where the visible frame has dust or a scratch
};

struct FrameSpec {
    uint32_t width = 360;
    uint32_t height = 300;
    uint32_t dpi = 1200;
    uint8_t bits = 8;
    int shiftX = 2; // visible = infrared + shift
    int shiftY = -1;
    double scaleCoef = 3e-4;
    uint32_t scaleCentre = 5100;
    uint32_t visPosX = 1800;
    double defectRows = 1.0; // only defects above this fraction of the height
    bool defects = true;
    // A negative's visible scan comes inverted: its dust is at full scale, not dark.
    bool negative = false;
};
SyntheticFrame MakeFrame(const FrameSpec& spec);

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

// Mean absolute difference per sample, over the pixels where `select` holds.
template <typename Select>
double MeanError(const SyntheticFrame& f, const std::vector<uint8_t>& image, Select select);

// Writes bytes to a file and names it by a file specification.
FSSpec WriteSpec(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

// Sample of a visible pixel, channel k.
uint32_t Sample(const tagDERA1_IMAGE_INFO& info, const std::vector<uint8_t>& data, uint32_t x,
                uint32_t y, uint32_t k);

template <typename Select>
double MeanError(const SyntheticFrame& f, const std::vector<uint8_t>& image, Select select) {
    double total = 0;
    uint64_t n = 0;
    for (uint32_t y = 0; y < f.vis.dwHeight; ++y)
        for (uint32_t x = 0; x < f.vis.dwWidth; ++x) {
            if (!select(x, y))
                continue;
            for (uint32_t k = 0; k < f.vis.cChannels; ++k) {
                double a = Sample(f.vis, image, x, y, k), b = Sample(f.vis, f.clean, x, y, k);
                total += a > b ? a - b : b - a;
                ++n;
            }
        }
    return n ? total / double(n) : 0;
}

} // namespace fv::irtest
