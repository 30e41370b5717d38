/*
 * Builds the default tone record, decides whether a record may be used, and converts it between
 * stored and host byte order. The checks compare host-order values, so a stored record has to be
 * swapped before CheckToneInfo or ToneInfoFits sees it.
 */
#include "ui/tone/toneinfo/SToneInfo.h"

#include "pipeline/image/CImage.h"

#include <cmath>

// The swap functions below hand the record to CImage as raw bytes, so both sides must agree on its
// size.
static_assert(sizeof(SToneInfo) == CImage::kToneInfoSize);

namespace {

constexpr int32_t kNeutral = 128;
constexpr double kMasterGamma = 1.8;

// The curve-kind menu: 1 straight, 2 to 4 presets, 5 custom.
constexpr int16_t kCurveKindFirst = 1;
constexpr int16_t kCurveKindLast = 5;
// The gamma window's range for a gamma and its reciprocal, both held to two decimals.
constexpr double kGammaMin = 0.1 - 1e-9;
// The 1e-9 of slack at both ends keeps a limit value such as 0.1 acceptable after a small rounding
// error.
constexpr double kGammaMax = 10.0 + 1e-9;

bool LevelInRange(int32_t v) {
    return v >= 0 && v <= kToneLevelMax;
}

bool GammaInRange(double g) {
    return std::isfinite(g) && g >= kGammaMin && g <= kGammaMax;
}

} // namespace

void MakeDefaultToneInfo(SToneInfo& info, EColorMode mode) {
    // Clears the channel words and the curve point slots 2 to 14, which the loop does not set.
    info = SToneInfo{};
    info.kind = IsColorMode(mode) ? kToneKindColor : kToneKindGray;
    info.version = kToneInfoVersion;
    info.toneState = 0xFFFFFFFF;
    for (int c = 0; c < kToneInfoChannels; ++c) {
        info.brightness[c] = kNeutral;
        info.contrast[c] = kNeutral;
        info.gamma[c] = c == 0 ? kMasterGamma : 1.0;
        // The master gets 1 / 1.8, about 0.556, and the colours 1.0.
        info.gammaReciprocal[c] = 1.0 / info.gamma[c];
        info.black[c] = 0;
        info.middle[c] = kNeutral;
        info.white[c] = kToneLevelMax;
        info.grayBalance[c] = kNeutral;
        info.curvePoints[c][0] = Point{0, 0};
        info.curvePoints[c][1] = Point{kToneLevelMax, kToneLevelMax};
        info.curvePointCount[c] = 2;
        info.curveKind[c] = 1;
    }
}

bool CheckToneInfo(const SToneInfo& info) {
    if (info.version != kToneInfoVersion ||
        (info.kind != kToneKindColor && info.kind != kToneKindGray))
        return false;
    for (uint32_t word : {info.briContChannel, info.gammaChannel, info.levelsChannel,
                          info.reviewChannel, info.curveChannel}) {
        // The words are unsigned, so one comparison is enough to hold them to 0 to 3.
        if (word >= uint32_t(kToneInfoChannels))
            return false;
    }
    for (int c = 0; c < kToneInfoChannels; ++c) {
        for (int32_t level : {info.brightness[c], info.contrast[c], info.black[c], info.middle[c],
                              info.white[c], info.grayBalance[c]}) {
            if (!LevelInRange(level))
                return false;
        }
        if (!GammaInRange(info.gamma[c]) || !GammaInRange(info.gammaReciprocal[c]))
            return false;
        if (info.curveKind[c] < kCurveKindFirst || info.curveKind[c] > kCurveKindLast)
            return false;
        const int16_t n = info.curvePointCount[c];
        // This must come before the point loop, which trusts n as its bound over 15 slots. A count
        // of 0 passes and no point is examined.
        if (n < 0 || n > kToneInfoPoints)
            return false;
        for (int i = 0; i < n; ++i) {
            const Point& p = info.curvePoints[c][i];
            if (!LevelInRange(p.v) || !LevelInRange(p.h))
                return false;
        }
    }
    return true;
}

bool ToneInfoFits(const SToneInfo& info, EColorMode mode) {
    // The soundness check comes first, so a damaged record fits neither mode.
    return CheckToneInfo(info) &&
           info.kind == (IsColorMode(mode) ? kToneKindColor : kToneKindGray);
}

void SetToneInfoSwapBigToHost(SToneInfo* info) {
    CImage::SetToneInfoSwapBigToHost(reinterpret_cast<unsigned char*>(info));
}

void GetToneInfoSwapHostToBig(SToneInfo* info) {
    CImage::GetToneInfoSwapHostToBig(reinterpret_cast<unsigned char*>(info));
}
