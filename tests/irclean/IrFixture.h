// Fixtures of the infrared library's tests: parameter files, image records and files, and a
// synthetic film frame with dust and a scratch and its infrared twin.
#pragma once

#include "irclean/Dera1Steps.h"
#include "irclean/IrParameterData.h"

#include "InfraredFrames.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fv::irtest {

inline constexpr char kProduct[] = "QX-88015K       ";

using irclean::corpus::Colour;
using irclean::corpus::DefectDistance;
using irclean::corpus::FrameNoise;
using irclean::corpus::Gray8;
using irclean::corpus::MakePhotoFrame;
using irclean::corpus::PhotoFrameSpec;
using irclean::corpus::Sample;
using irclean::corpus::Scratch;
using irclean::corpus::SegmentDistance;
using irclean::corpus::ShippedRow;
using irclean::corpus::Speck;
using irclean::corpus::SyntheticFrame;

// A whole parameter file holding one infrared sub-block (and nothing else).
std::vector<uint8_t> ParamFile(const irclean::IrParameterBlock& block);
// The parameter file the generator ships.
std::vector<uint8_t> ShippedParamFile();

// Reads a row as the library would, for tests of the steps.
tagDERA1_CORRECT_PARAM ToParam(const irclean::IrParameterRow& row);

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

// Mean absolute difference per sample, over the pixels where `select` holds.
template <typename Select>
double MeanError(const SyntheticFrame& f, const std::vector<uint8_t>& image, Select select);

// Writes bytes to a file and names it by a file specification.
FSSpec WriteSpec(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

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
