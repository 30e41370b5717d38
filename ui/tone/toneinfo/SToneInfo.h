// The tone settings record: every manual tone setting (brightness and contrast, gamma, levels
// with gray balance, the free tone curve) for the master channel and red, green and blue,
// 448 bytes. It travels between the tone windows and the images, and is kept in the settings
// file, in saved previews and in tone files, where it is big-endian field by field except for
// `toneState` and `gammaReciprocal`, which keep the writer's order.
//
// A record from outside is checked whole before anything reads it (CheckToneInfo): a point
// count beyond the 15 slots of a channel would make the curve code read past its arrays.
#pragma once

#include "core/types/EColorMode.h"
#include "toolbox/MacTypes.h"

#include <cstddef>
#include <cstdint>

inline constexpr OSType kToneKindColor = FourCC("ColO");
inline constexpr OSType kToneKindGray = FourCC("GraY");
inline constexpr uint32_t kToneInfoVersion = 16;
inline constexpr int kToneInfoChannels = 4;
inline constexpr int kToneInfoPoints = 15;
inline constexpr int16_t kToneLevelMax = 255;

// Doubles at offsets 52 and 416 sit on four-byte boundaries in the stored layout.
#pragma pack(push, 4)
struct SToneInfo {
    uint32_t kind;           // kToneKindColor or kToneKindGray
    uint32_t version;        // kToneInfoVersion
    uint32_t toneState;      // host order; no tone window reads it
    uint32_t briContChannel; // the five channel words: which channel each window showed
    int32_t brightness[kToneInfoChannels];
    int32_t contrast[kToneInfoChannels];
    uint32_t gammaChannel;
    double gamma[kToneInfoChannels];
    uint32_t levelsChannel;
    int32_t black[kToneInfoChannels];
    int32_t middle[kToneInfoChannels];
    int32_t white[kToneInfoChannels];
    int32_t grayBalance[kToneInfoChannels];
    uint32_t reviewChannel;
    uint32_t curveChannel;
    Point curvePoints[kToneInfoChannels][kToneInfoPoints]; // v (output) first, h (input)
    int16_t curvePointCount[kToneInfoChannels];
    int16_t curveKind[kToneInfoChannels];
    double gammaReciprocal[kToneInfoChannels]; // host order
};
#pragma pack(pop)

static_assert(sizeof(SToneInfo) == 448);
static_assert(offsetof(SToneInfo, gamma) == 52);
static_assert(offsetof(SToneInfo, levelsChannel) == 84);
static_assert(offsetof(SToneInfo, reviewChannel) == 152);
static_assert(offsetof(SToneInfo, curvePoints) == 160);
static_assert(offsetof(SToneInfo, curvePointCount) == 400);
static_assert(offsetof(SToneInfo, curveKind) == 408);
static_assert(offsetof(SToneInfo, gammaReciprocal) == 416);

// The defaults: brightness, contrast and middle 128, gamma 1.8 for the master and 1.0 for the
// colours, levels 0 and 255, gray balance 128, the two curve points (0, 0) and (255, 255),
// curve kind 1, channel words 0, toneState all ones; `kind` by the colour mode.
void MakeDefaultToneInfo(SToneInfo& info, EColorMode mode);

// Whether a host-order record can be used at all: version 16, a kind of the two, channel words
// 0 to 3, levels, brightness and contrast 0 to 255, gammas and reciprocals 0.1 to 10, curve
// kinds 1 to 5, every point count 0 to 15 and every counted point with both levels 0 to 255.
bool CheckToneInfo(const SToneInfo& info);
// Whether a sound record belongs to the colour mode: a colour record in a colour mode, a gray
// one otherwise.
bool ToneInfoFits(const SToneInfo& info, EColorMode mode);

// In-place conversion between the stored (big-endian) order and the host's; toneState and
// gammaReciprocal are left as they are.
void SetToneInfoSwapBigToHost(SToneInfo* info);
void GetToneInfoSwapHostToBig(SToneInfo* info);
