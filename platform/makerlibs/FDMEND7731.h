// The maker's fading-correction library: estimates how a colour photograph has faded (its
// colour cast and its loss of contrast) and restores it line by line.
//
// Method. GERCCInciry reads an RGB image once into three 256-bin histograms (16-bit samples
// by their high byte) and takes, per channel, a robust black point and white point (the
// 0.5 % and 99.5 % quantiles, interpolated inside their bins): fading lifts the blacks and
// lowers the whites by different amounts in each dye layer, so a per-channel stretch of
// [black, white] to the full range undoes both the cast of the ends and the contrast loss.
// What cast is left in the middle tones is halved by a per-channel gamma that brings each
// channel's stretched mean halfway to the common mean. The correction is blended with the
// identity by the strength (kGERCCStrengthBlend) and sampled into a table of 256 rows of
// three 16-bit outputs, at inputs i x 257 (i = 0 to 255) on the 16-bit scale.
//
// GERCCExecute maps one line through the table: an 8-bit sample through its row, a 16-bit
// sample by linear interpolation between two rows.
//
// The fading-correction record of an image (kGERCCRecordPairSize bytes) is two records of
// kGERCCRecordSize bytes one after the other, every value in host byte order at a fixed
// offset (the layout of GERCCRecordValues below, byte offsets in the comments):
// the first holds the correction (kGERCCKindCorrection), the second the three histograms it
// was estimated from (kGERCCKindHistogram), so that the estimate can be checked or made
// again. Both carry kGERCCSignature; a record that fails its checks is refused.
#pragma once

#include <cstddef>
#include <cstdint>

// Results of the calls (callers take the low byte).
enum : int32_t {
    kGERCCNoErr = 0,
    // A null pointer, a record of the wrong shape (not three channels, not 8 or 16 bits),
    // rows shorter than their pixels, an empty area or a strength out of range.
    kGERCCBadArgument = 1,
    // The fading-correction record is damaged: wrong signature or kind, a table that falls
    // or leaves the 16-bit range, values out of range.
    kGERCCBadRecord = 2,
};

inline constexpr size_t kGERCCRecordSize = 3356;
inline constexpr size_t kGERCCRecordPairSize = 2 * kGERCCRecordSize; // 6712 (0x1A38)
inline constexpr uint32_t kGERCCSignature = 0x47524343;              // 'GRCC'
inline constexpr uint32_t kGERCCKindCorrection = 1;
inline constexpr uint32_t kGERCCKindHistogram = 2;
inline constexpr uint32_t kGERCCTableRows = 256;
inline constexpr uint16_t kGERCCMaxStrength = 2;
// Strengths 0, 1, 2: the share of the full correction applied.
inline constexpr double kGERCCStrengthBlend[3] = {0.5, 0.75, 1.0};

// One record as it lies in memory: kGERCCRecordSize bytes.
struct tagGERCC_RC_BIT_INFO_DAT {
    uint8_t bytes[kGERCCRecordSize];
};
static_assert(sizeof(tagGERCC_RC_BIT_INFO_DAT) == kGERCCRecordSize);

// The values of one record. Doubles are stored as IEEE 754 binary64.
struct GERCCRecordValues {
    double strengthBlend = 0;      // 0: share of the full correction applied
    double gamma[3] = {};          // 8, 16, 24: midtone gamma per channel (R, G, B)
    double contrastLoss = 0;       // 32: 1 - mean (white - black) of the channels
    uint32_t signature = 0;        // 40: kGERCCSignature
    uint32_t kind = 0;             // 44: kGERCCKindCorrection or kGERCCKindHistogram
    uint32_t tableMax = 0;         // 48: 65535 for a correction, 0 for histograms
    uint32_t table[256][3] = {};   // 52: correction outputs, or histogram counts
    uint32_t pixelCount = 0;       // 3124: pixels analysed (saturated at 2^32 - 1)
    uint32_t width = 0;            // 3128: analysed area
    uint32_t height = 0;           // 3132
    double blackPoint[3] = {};     // 3136: per channel, 0 to 1
    double whitePoint[3] = {};     // 3160: per channel, 0 to 1
    uint32_t quantiles[3][3] = {}; // 3184: per channel: black, median, white, in 8-bit steps
    double meanBefore = 0;         // 3220: mean luminance of the analysed area, 0 to 1
    double meanAfter = 0;          // 3228: the same after the correction
    uint32_t request[7] = {};      // 3236: film, negative, document type, strength, bits, 0, 0
    double channelMean[3] = {};    // 3264: per channel mean before, 0 to 1
    uint32_t reserved[11] = {};    // 3288: 0
    double cast[3] = {};           // 3332: per channel mean minus the mean of the three
};

// The request of an analysis: 6 bytes.
struct tagGERCC_REQUEST {
    uint16_t film;         // non-zero for a film original
    uint16_t negative;     // non-zero for a negative film
    uint16_t documentType; // the document type of the area
};

// The image handed to an analysis.
struct tagGERCC_IMAGE_INFO {
    uint32_t width;    // pixels of the area
    uint32_t height;   // rows of the area
    uint32_t rowBytes; // bytes from row to row
    uint32_t reserved; // 0
    uint8_t colours;   // 3
    uint8_t bits;      // bits per colour: 8 or 16
};

// One line of a correction.
struct tagGERCC_LINE_INFO {
    uint32_t width;    // pixels
    uint32_t rowBytes; // bytes of the line (bytes past the pixels are copied as they are)
    uint8_t channels;  // 3
    uint8_t bits;      // bits per channel: 8 or 16
};

// Reads and writes one record, field by field. Decoding checks nothing.
void GERCCDecodeRecord(const uint8_t* bytes, GERCCRecordValues& values);
void GERCCEncodeRecord(const GERCCRecordValues& values, uint8_t* bytes);

extern "C" {
// Estimates the fading of the image (pixels at the area's top-left, host byte order) and
// fills the pair of records at `record` (kGERCCRecordPairSize bytes). `strength` is 0 to 2.
// `deviceName` and the parameter data are accepted for product tuning and not read.
int32_t GERCCInciry(const void* paramData, uint32_t paramSize, const char* deviceName,
                    const tagGERCC_REQUEST* request, void* record, uint16_t strength,
                    const tagGERCC_IMAGE_INFO* image, const void* pixels);

// Corrects one line from `in` into `out` (rowBytes each; they may be the same) with the
// pair of records at `record`. Nothing is written when the result is not kGERCCNoErr.
int32_t GERCCExecute(const void* record, const tagGERCC_LINE_INFO* line, const void* in, void* out);
}
