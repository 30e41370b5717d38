// Records of the film frame search: the preview description and the result handed across the
// library's interface, and the rectangles and lists it works with inside.
#pragma once

#include "imaging/regions/MCTypes.h"

#include <cstdint>
#include <limits>

// The preview: `height` lines of `bytesPerLine` bytes, each pixel three host-order u16
// (red, green, blue). The resolutions are the caller's; the search does not read them.
struct CAPS2_IMAGE_INFO {
    uint16_t width;
    uint16_t height;
    uint16_t xResolution;
    uint16_t yResolution;
    uint16_t bytesPerLine;
};

struct CAPS2_FRAME_INFO {
    uint16_t number; // 1 to 60 in list order; 0 marks an entry without a frame
    uint16_t areaLeft;
    uint16_t areaTop;
    uint16_t areaWidth;
    uint16_t areaHeight;
    uint16_t baseRed;
    uint16_t baseGreen;
    uint16_t baseBlue;
    uint16_t filmFormat;
    uint16_t filmType; // 0 positive, 256 negative
    uint16_t frameLeft;
    uint16_t frameTop;
    uint16_t frameWidth;
    uint16_t frameHeight;
    double leftDiff;
    double rightDiff;
    double topDiff;
    double bottomDiff;
};

constexpr int kCapsMaxFrames = 60;

struct CAPS2_SEARCH_RESULT {
    uint16_t count;
    CAPS2_FRAME_INFO frame[kCapsMaxFrames];
};

// The strength recorded for a side that no edge refinement of strip frames placed: the
// largest single-precision value.
constexpr double kCapsNoEdge = static_cast<double>(std::numeric_limits<float>::max());

// Inclusive preview coordinates and the strength of the brightness step under each side.
struct CapsRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    double left_diff;
    double right_diff;
    double top_diff;
    double bottom_diff;
};

// Four u16: red, green, blue and the luminance of that triple.
struct CapsColour {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
    uint16_t luminance;
    bool operator==(const CapsColour&) const = default;
};

// How a frame list was obtained.
constexpr int32_t kSourceDividers = 0;
constexpr int32_t kSourceInterpolated = 2;
constexpr int32_t kSourceEstimated = 3;

// The working list of frames, zero-filled when it is taken.
struct FilmPosition {
    int32_t count;
    int32_t sleeve[kCapsMaxFrames]; // strip of each frame
    CapsRect frame[kCapsMaxFrames];
    int32_t film_format[kCapsMaxFrames];
    int32_t film_type[kCapsMaxFrames];
    CapsColour base[kCapsMaxFrames];
    int32_t source;
};

constexpr int kMaxGaps = 1024;

// The gaps between the frames of one strip, the two end pieces included.
struct Divider {
    int32_t count;
    int32_t start[kMaxGaps];
    int32_t end[kMaxGaps];
    CapsColour base_max; // the darkest row maximum of the inner gaps
    CapsColour base_min; // the brightest row minimum of the inner gaps
    int32_t wide_gaps;
};

// Film types of the result and the lists.
constexpr int32_t kFilmPositive = 0;
constexpr int32_t kFilmNegative = 256;

// Film format codes.
enum EFilmFormat : int32_t {
    kFormat35Full = 0,
    kFormat35Mount = 1,
    kFormat120_645 = 2,
    kFormat120_66 = 3,
    kFormat120_67 = 4,
    kFormat120_68 = 5,
    kFormat120_69 = 6,
    kFormat120_612 = 7,
    kFormat4x5 = 8,
    kFormat35Half = 9,
};

// What lies on the glass.
enum EHolderKind : int {
    kHolderSleeve35 = 0,
    kHolderMount = 1,
    kHolderLarge = 2,
    kHolderSleeve120 = 3,
    kHolderLargeSetFor120 = 4,
    kHolderDebug = 100,
    kHolderNone = 255,
    kHolderNoMemory = -1,
};

// The library's result codes.
constexpr int kCapsNoError = 0;
constexpr int kCapsNot48Bit = 3;
constexpr int kCapsBadMode = 4;
constexpr int kCapsNoAspectFit = 5;
constexpr int kCapsOutOfMemory = 224;
constexpr int kCapsNoHolder = 225;
