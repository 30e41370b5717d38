// The calibration building blocks as the film and infrared engines call them, until the flatbed
// calibration and its files are part of the engine: the measuring steps answer the lost-link
// status without touching the scanner, no calibration file is written or read, and the stores
// keep what they hold. The gain law is complete: the front end's gain is 208 / (283 - code).
#include "driver/engine/CBookScan.h"

#include <algorithm>

using namespace fv::driver;

namespace {

constexpr double kGainLawNumerator = 208.0;
constexpr double kGainLawCodeBase = 283.0;
constexpr double kLowestGainLevel = 0.75;
constexpr double kHighestGainLevel = 7.1;

} // namespace

uint32_t CBookScan::ChannelCalibration(uint16_t) {
    return NotBuilt();
}

uint32_t CBookScan::AFEOffsetCalibration(int, int, int16_t*, uint8_t*) {
    return NotBuilt();
}

uint32_t CBookScan::ShadingCalibration(uint16_t) {
    return NotBuilt();
}

uint32_t CBookScan::DarkShadingCalibration(uint16_t) {
    return NotBuilt();
}

uint32_t CBookScan::SaveCalibrationFile(char) {
    return 0;
}

uint32_t CBookScan::LoadCalibrationFile(char) {
    return 0;
}

uint32_t CBookScan::GetGainLevel(int code, double& level) {
    code = std::clamp(code, 0, 255);
    level = kGainLawNumerator / (kGainLawCodeBase - code);
    return 1;
}

uint32_t CBookScan::GetGainCode(double level, uint8_t& code) {
    level = std::clamp(level, kLowestGainLevel, kHighestGainLevel);
    code = uint8_t(int(kGainLawCodeBase - kGainLawNumerator / level));
    return 1;
}
