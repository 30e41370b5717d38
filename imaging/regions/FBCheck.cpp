/*
 * Decides from a quick scan whether the flatbed shows the check's dark, brighter, dark pattern. A
 * product id is turned into a device type, which selects one set of constants: scan area, colour
 * mode, border lines and thresholds. FBCheckCalcScanArea turns the area into pixels for the scan;
 * FBCheckExecute then lays three strips around the border lines of the scanned image, and
 * FBcheckFunc compares their mean brightness. Both steps need the same product id and resolution.
 */
#include "imaging/regions/FBCheck.h"

#include "core/types/EColorMode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fv::fbcheck {
namespace {

// Longer ids match on their first 16 characters; an id without its padding spaces matches no row.
constexpr size_t kProductIdLength = 16;

struct SDevName {
    const char* id; // 16 characters, padded with spaces
    EDevType type;
};

// The family's products; the row number is the device type.
constexpr SDevName sDevName[] = {
    {"QX-66010        ", EDevType(0)},  {"QX-66020        ", EDevType(1)},
    {"QX-77010        ", EDevType(2)},  {"QX-77040A       ", EDevType(3)},
    {"QX-77050        ", EDevType(4)},  {"QX-79000F       ", EDevType(5)},
    {"QX-80030        ", EDevType(6)},  {"QX-88015K       ", kDevTypeThisModel},
    {"QX-88020        ", EDevType(8)},  {"QX-88030K       ", EDevType(9)},
    {"QX-90010        ", EDevType(10)}, {nullptr, kDevTypeUnknown},
};

// Per-device constants: the special types, then the value for all others.
struct SDeviceConstants {
    SCheckArea area;
    uint16_t colorMode;
    SBorderLines lines;
    SThresholds thresholds;
};

constexpr SDeviceConstants kOthers = {{10, 0, 1.5, 3.0}, kGray8Mode, {0.6, 1.6}, {15, 45, 18}};
constexpr SDeviceConstants kType1 = {{10, 0, 1.5, 3.0}, kGray8Mode, {2.56, 3.56}, {15, 45, 18}};
constexpr SDeviceConstants kType3 = {{0, 0, 8.47, 3.048}, kColor8Mode, {0.6, 1.6}, {15, 45, 18}};
constexpr SDeviceConstants kType6 = {{10, 0.32, 2.0, 5.0}, kGray8Mode, {2.64, 3.27}, {70, 170, 20}};

const SDeviceConstants& ConstantsOf(EDevType type) {
    switch (uint32_t(type)) {
    case 1:
        return kType1;
    case 3:
        return kType3;
    case 6:
        return kType6;
    default:
        return kOthers;
    }
}

constexpr bool IsSpecialResolution(double r) {
    return r == 0 || r == 66;
}

// Casting a double outside the range would be undefined, so it saturates; the negated test also
// sends NaN to 0.
uint32_t TruncU32(double v) {
    if (!(v > 0))
        return 0;
    if (v >= 4294967295.0)
        return 4294967295u;
    return static_cast<uint32_t>(v);
}

} // namespace

double CmToPixel_(double resolution, double cm, EDevType type) {
    if (type == 5 && IsSpecialResolution(resolution))
        return cm * 3200 * 100 / 12192;
    return resolution * cm / 2.54;
}

// Special resolutions go through 3200 dpi: for type 5, 10 pixels at 66 become 480 at 3200, then 90
// at 600. The recursion ends because 3200 is not special.
double ConvertRes_(double value, double fromResolution, double toResolution, EDevType type) {
    if (fromResolution == toResolution)
        return value;
    if (type == 5 && IsSpecialResolution(fromResolution))
        return ConvertRes_(value * 48, 3200, toResolution, type);
    if (type == 5 && IsSpecialResolution(toResolution))
        return ConvertRes_(value, fromResolution, 3200, type) / 48;
    return value * toResolution / fromResolution;
}

SCheckArea GetCheckScanArea(EDevType type) {
    return ConstantsOf(type).area;
}
uint16_t GetCheckScanColorMode(EDevType type) {
    return ConstantsOf(type).colorMode;
}
SBorderLines GetCheckBorderLine(EDevType type) {
    return ConstantsOf(type).lines;
}
SThresholds GetCheckThreshold(EDevType type) {
    return ConstantsOf(type).thresholds;
}

} // namespace fv::fbcheck

using namespace fv::fbcheck;

EDevType GetDevType(const char* productId) {
    const SDevName* row = sDevName;
    for (; row->id; ++row)
        if (productId && std::strncmp(row->id, productId, kProductIdLength) == 0)
            return row->type;
    // The loop stopped on the row with the null id, whose type answers unknown and null ids.
    return row->type;
}

int FBCheckCalcScanArea(const char* productId, const uint32_t input[4], SFBcheckScanArea* area) {
    const EDevType type = GetDevType(productId);
    const SCheckArea cm = GetCheckScanArea(type);
    const double values[4] = {cm.left, cm.top, cm.width, cm.height};
    area->colorMode = GetCheckScanColorMode(type);
    area->checkResolution = input[0];
    area->basicResolution = input[1];
    for (int i = 0; i < 4; ++i) {
        area->millimetres[i] = values[i] * 10;
        area->pixels[i] = TruncU32(CmToPixel_(input[0], values[i], type));
        // Converts the truncated pixels, not the centimetres: at 300 and 1200 dpi, 3 cm give 354
        // and then 1416, where a direct conversion would give 1417.
        area->basicPixels[i] = TruncU32(ConvertRes_(area->pixels[i], input[0], input[1], type));
    }
    return 0;
}

int FBCheckExecute(const char* productId, const SFBcheckImage* image, uint16_t* result) {
    *result = 2;
    const EDevType type = GetDevType(productId);
    if (image->colorMode != GetCheckScanColorMode(type))
        return 1;
    const SBorderLines lines = GetCheckBorderLine(type);
    const SThresholds t = GetCheckThreshold(type);
    const int64_t b1 = TruncU32(CmToPixel_(image->resolution, lines.first, type));
    const int64_t b2 = TruncU32(CmToPixel_(image->resolution, lines.second, type));
    // A low resolution can make a row number negative. Clamping it to 0 instead of wrapping leaves
    // an empty strip, which FBcheckFunc rejects.
    auto row = [](int64_t v) { return uint32_t(std::clamp<int64_t>(v, 0, 0xffffffff)); };
    SFBcheckStrips strips{};
    strips.width = image->width;
    strips.bytesPerRow = image->bytesPerRow;
    strips.height = image->height;
    strips.low = t.low;
    strips.high = t.high;
    strips.dark = t.dark;
    // Six rows on each side of a border line stay out of the means. With lines at 0.6 and 1.6 cm
    // and 300 dpi, b1 is 70 and b2 is 188, so the upper strip is rows 6 to 63 and the middle one
    // 76 to 181.
    strips.upperStart = 6;
    strips.upperEnd = row(b1 - 6);
    strips.middleStart = row(b1 + 6);
    strips.middleEnd = row(b2 - 6);
    strips.lowerStart = row(b2 + 6);
    strips.lowerEnd = row(int64_t(image->height) - 1);
    *result = uint16_t(FBcheckFunc(image->pixels, &strips));
    return 0;
}

int FBcheckFunc(const uint8_t* image, const SFBcheckStrips* s) {
    if (!image || s->width == 0 || s->width > s->bytesPerRow)
        return 0;
    bool valid = true;
    auto mean = [&](uint32_t start, uint32_t end) -> uint64_t {
        if (start >= end || end > s->height) {
            valid = false;
            return 0;
        }
        uint64_t sum = 0;
        for (uint32_t y = start; y < end; ++y) {
            const uint8_t* p = image + uint64_t(y) * s->bytesPerRow;
            for (uint32_t x = 0; x < s->width; ++x)
                sum += p[x];
        }
        return sum / (uint64_t(end - start) * s->width);
    };
    const uint64_t upper = mean(s->upperStart, s->upperEnd);
    const uint64_t middle = mean(s->middleStart, s->middleEnd);
    const uint64_t lower = mean(s->lowerStart, s->lowerEnd);
    if (!valid)
        return 0;
    // The limits are exclusive. With 15, 45 and 18, means of 10, 30 and 12 pass; 10, 17 and 12
    // fail, as 17 is not above 12 + 5.
    return (upper < s->dark && lower < s->dark && s->low < middle && middle < s->high &&
            middle > upper + 5 && middle > lower + 5)
               ? 1
               : 0;
}
