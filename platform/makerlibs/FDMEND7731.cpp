/*
 * Measures how a colour image has faded, derives a tone curve for each channel and applies the
 * curves to lines of pixels. The analysis counts the image once, estimates the correction from the
 * histograms and channel sums, and writes two encoded records. The line call decodes and checks
 * those records each time and keeps no state, so the record pair is the sole link between the two.
 * One field visitor defines the stored layout for both reading and writing.
 */
#include "makerlibs/FDMEND7731.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace {

// Quantiles of the black and white points.
constexpr double kBlackQuantile = 0.005;
constexpr double kWhiteQuantile = 0.995;
// A channel whose points lie closer than this is stretched as if they were this far apart,
// so that a nearly flat channel is not blown up into noise.
constexpr double kMinRange = 0.125;
// Midtone gammas stay within these bounds.
constexpr double kMinGamma = 0.5;
constexpr double kMaxGamma = 2.0;
constexpr double kTableMax = 65535.0;

// Field-by-field access at a running offset.
class Cursor {
public:
    explicit Cursor(uint8_t* bytes) : bytes_(bytes) {}
    template <class T>
    void Put(const T& v) {
        // Copied bytewise because stored offsets are not all aligned: meanBefore, a double, lies
        // at 3220, which is no multiple of 8.
        std::memcpy(bytes_ + at_, &v, sizeof v);
        at_ += sizeof v;
    }
    size_t at() const { return at_; }

private:
    uint8_t* bytes_;
    size_t at_ = 0;
};

class ConstCursor {
public:
    explicit ConstCursor(const uint8_t* bytes) : bytes_(bytes) {}
    template <class T>
    void Get(T& v) {
        std::memcpy(&v, bytes_ + at_, sizeof v);
        at_ += sizeof v;
    }
    size_t at() const { return at_; }

private:
    const uint8_t* bytes_;
    size_t at_ = 0;
};

// Visits the fields of a record in their stored order.
template <class Values, class Visit>
void EachField(Values& v, Visit visit) {
    // The order of these visits is the record layout, without padding: moving or adding one shifts
    // the offset of everything after it. Values may be const, which lets the encoder and the
    // decoder share the list.
    visit(v.strengthBlend);
    for (auto& g : v.gamma)
        visit(g);
    visit(v.contrastLoss);
    visit(v.signature);
    visit(v.kind);
    visit(v.tableMax);
    for (auto& row : v.table)
        for (auto& e : row)
            visit(e);
    visit(v.pixelCount);
    visit(v.width);
    visit(v.height);
    for (auto& b : v.blackPoint)
        visit(b);
    for (auto& w : v.whitePoint)
        visit(w);
    for (auto& c : v.quantiles)
        for (auto& q : c)
            visit(q);
    visit(v.meanBefore);
    visit(v.meanAfter);
    for (auto& r : v.request)
        visit(r);
    for (auto& m : v.channelMean)
        visit(m);
    for (auto& r : v.reserved)
        visit(r);
    for (auto& c : v.cast)
        visit(c);
}

// The sums are kept beside the bins because the bins drop the low byte of 16-bit samples; the
// channel means come from the sums.
struct SHistograms {
    uint64_t bins[3][256] = {};
    double sum[3] = {};
    uint64_t pixels = 0;
};

template <int Bytes>
inline uint32_t SampleAt(const uint8_t* p) {
    if constexpr (Bytes == 1) {
        return *p;
    } else {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
}

template <int Bytes>
void Count(const tagGERCC_IMAGE_INFO& image, const uint8_t* pixels, SHistograms& h) {
    constexpr double kMax = Bytes == 1 ? 255.0 : 65535.0;
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* p = pixels + size_t(y) * image.rowBytes;
        // Integer sums are exact and cannot overflow here: fewer than 2^32 samples of at most
        // 65535 stay below 2^48.
        uint64_t rowSum[3] = {};
        for (uint32_t x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c, p += Bytes) {
                const uint32_t v = SampleAt<Bytes>(p);
                // A 16-bit sample of 0x12FF counts in bin 0x12.
                ++h.bins[c][Bytes == 1 ? v : v >> 8];
                rowSum[c] += v;
            }
        for (int c = 0; c < 3; ++c)
            h.sum[c] += double(rowSum[c]) / kMax;
    }
    h.pixels = uint64_t(image.width) * image.height;
}

// The value below which `q` of the pixels lie, 0 to 1, interpolated inside its bin.
double Quantile(const uint64_t* bins, uint64_t pixels, double q, bool sixteenBits) {
    // Walks up the bins until the running count reaches the target. With 1000 pixels and q = 0.005
    // the target is 5; if 3 pixels lie below bin 10 and 4 in it, the position is 10 + 2 / 4 =
    // 10.5, which gives 10 / 255 for 8 bits and 10.5 / 256 for 16.
    const double target = q * double(pixels);
    double below = 0;
    for (int b = 0; b < 256; ++b) {
        const double n = double(bins[b]);
        if (n > 0 && below + n >= target) {
            const double position = b + (target - below) / n;
            // An 8-bit bin b holds exactly the value b; a 16-bit bin the 256 values from 256 b.
            return std::clamp(sixteenBits ? position / 256.0 : (position - 0.5) / 255.0, 0.0, 1.0);
        }
        below += n;
    }
    return 1.0;
}

// The full correction of one channel at x (0 to 1).
struct SChannel {
    // Full divides by white - black, so white must be the greater; Estimate ensures this by
    // widening narrow ranges.
    double black, white, gamma;
    double Full(double x) const {
        const double s = std::clamp((x - black) / (white - black), 0.0, 1.0);
        return std::pow(s, gamma);
    }
};

// Value of bin b's middle, 0 to 1.
double BinMiddle(int b, bool sixteenBits) {
    return sixteenBits ? (b + 0.5) / 256.0 : b / 255.0;
}

// Fills the measured fields and the table of rec, and leaves the curves in channels. The first
// loop has to finish for all three channels before the gammas are set, because each gamma depends
// on the common mean. h.pixels must not be 0, since the means divide by it.
void Estimate(const SHistograms& h, bool sixteenBits, double blend, GERCCRecordValues& rec,
              SChannel (&channels)[3]) {
    double stretchedMean[3];
    double range = 0;
    for (int c = 0; c < 3; ++c) {
        double black = Quantile(h.bins[c], h.pixels, kBlackQuantile, sixteenBits);
        double white = Quantile(h.bins[c], h.pixels, kWhiteQuantile, sixteenBits);
        // The record keeps the points as measured; the widening below affects the curve but not
        // these fields.
        rec.blackPoint[c] = black;
        rec.whitePoint[c] = white;
        range += white - black;
        if (white - black < kMinRange) {
            // The clamp keeps the widened window inside 0 to 1: points 0.02 and 0.04 have their
            // middle at 0.03, which is raised to 0.0625 and gives the window 0 to 0.125.
            const double middle = std::clamp((black + white) / 2, kMinRange / 2, 1 - kMinRange / 2);
            black = middle - kMinRange / 2;
            white = middle + kMinRange / 2;
        }
        // Gamma is 1 for now, so the mean taken below is that of the plain stretch.
        channels[c] = {black, white, 1.0};
        double sum = 0;
        for (int b = 0; b < 256; ++b)
            sum += double(h.bins[c][b]) * channels[c].Full(BinMiddle(b, sixteenBits));
        stretchedMean[c] = sum / double(h.pixels);
        rec.quantiles[c][0] = uint32_t(std::lround(rec.blackPoint[c] * 255));
        rec.quantiles[c][1] =
            uint32_t(std::lround(Quantile(h.bins[c], h.pixels, 0.5, sixteenBits) * 255));
        rec.quantiles[c][2] = uint32_t(std::lround(rec.whitePoint[c] * 255));
        rec.channelMean[c] = h.sum[c] / double(h.pixels);
    }
    rec.contrastLoss = std::clamp(1.0 - range / 3, 0.0, 1.0);
    const double common = (stretchedMean[0] + stretchedMean[1] + stretchedMean[2]) / 3;
    const double grey = (rec.channelMean[0] + rec.channelMean[1] + rec.channelMean[2]) / 3;
    for (int c = 0; c < 3; ++c) {
        const double m = stretchedMean[c];
        // The gamma solves m^gamma = target. With m = 0.25 and common = 0.75 the target is 0.5 and
        // gamma is log 0.5 / log 0.25 = 0.5, which brightens. Means close to 0 or 1 keep gamma 1,
        // as the quotient of logarithms is unstable there.
        const double target = (m + common) / 2;
        if (m > 0.01 && m < 0.99 && target > 0.01 && target < 0.99)
            channels[c].gamma = std::clamp(std::log(target) / std::log(m), kMinGamma, kMaxGamma);
        rec.gamma[c] = channels[c].gamma;
        rec.cast[c] = rec.channelMean[c] - grey;
    }

    double after[3] = {};
    for (int c = 0; c < 3; ++c) {
        for (uint32_t i = 0; i < kGERCCTableRows; ++i) {
            // Full does not fall as x grows and blend lies between 0 and 1, so a column of the
            // table never falls, which ValidCorrection later demands.
            const double x = i / 255.0;
            const double y = blend * channels[c].Full(x) + (1 - blend) * x;
            rec.table[i][c] = uint32_t(std::lround(std::clamp(y, 0.0, 1.0) * kTableMax));
        }
        // Predicts the corrected mean from the histogram, which saves a second pass over the
        // pixels.
        for (int b = 0; b < 256; ++b) {
            const double x = BinMiddle(b, sixteenBits);
            after[c] += double(h.bins[c][b]) * (blend * channels[c].Full(x) + (1 - blend) * x);
        }
        after[c] /= double(h.pixels);
    }
    rec.meanBefore =
        0.299 * rec.channelMean[0] + 0.587 * rec.channelMean[1] + 0.114 * rec.channelMean[2];
    rec.meanAfter = 0.299 * after[0] + 0.587 * after[1] + 0.114 * after[2];
}

bool FiniteIn(double v, double low, double high) {
    return std::isfinite(v) && v >= low && v <= high;
}

// The checks of a correction record; false for a damaged one.
bool ValidCorrection(const GERCCRecordValues& r) {
    if (r.signature != kGERCCSignature || r.kind != kGERCCKindCorrection ||
        r.tableMax != uint32_t(kTableMax) || !FiniteIn(r.strengthBlend, 0, 1))
        return false;
    for (uint32_t v : r.reserved)
        if (v != 0)
            return false;
    for (int c = 0; c < 3; ++c) {
        if (!FiniteIn(r.gamma[c], kMinGamma, kMaxGamma))
            return false;
        // MapLine relies on both checks: the upper bound keeps its 32-bit products from
        // overflowing, and a column that never falls keeps the unsigned difference of two rows
        // from wrapping.
        for (uint32_t i = 0; i < kGERCCTableRows; ++i) {
            if (r.table[i][c] > r.tableMax)
                return false;
            if (i > 0 && r.table[i][c] < r.table[i - 1][c])
                return false;
        }
    }
    return true;
}

// Reads the two fields straight from their stored offsets, 40 and 44. The counts are not examined,
// since mapping a line does not use them.
bool ValidHistogram(const uint8_t* bytes) {
    uint32_t signature, kind;
    std::memcpy(&signature, bytes + 40, 4);
    std::memcpy(&kind, bytes + 44, 4);
    return signature == kGERCCSignature && kind == kGERCCKindHistogram;
}

template <int Bytes>
void MapLine(const uint32_t (&table)[256][3], const tagGERCC_LINE_INFO& line, const uint8_t* in,
             uint8_t* out) {
    for (uint32_t x = 0; x < line.width; ++x)
        for (int c = 0; c < 3; ++c, in += Bytes, out += Bytes) {
            // A sample is read before its place is written, so in and out may be the same buffer.
            const uint32_t v = SampleAt<Bytes>(in);
            // The 8-bit case scales the table value down with rounding: 32896 * 255 / 65535 gives
            // 128.
            if constexpr (Bytes == 1) {
                *out = uint8_t((table[v][c] * 255 + 32767) / 65535);
            } else {
                // Row i stands for input 257 * i. For v = 1000, i is 3 and r is 229; with an
                // identity table y becomes 771 + (257 * 229 + 128) / 257 = 1000. For v = 65535, i
                // is 255 and r is 0, so no row past the last is read.
                const uint32_t i = v / 257, r = v % 257;
                uint32_t y = table[i][c];
                if (r != 0)
                    y += ((table[i + 1][c] - y) * r + 128) / 257;
                const uint16_t s = uint16_t(y);
                std::memcpy(out, &s, 2);
            }
        }
}

} // namespace

void GERCCDecodeRecord(const uint8_t* bytes, GERCCRecordValues& values) {
    ConstCursor cursor(bytes);
    EachField(values, [&](auto& field) { cursor.Get(field); });
    assert(cursor.at() == kGERCCRecordSize);
}

void GERCCEncodeRecord(const GERCCRecordValues& values, uint8_t* bytes) {
    Cursor cursor(bytes);
    EachField(values, [&](const auto& field) { cursor.Put(field); });
    assert(cursor.at() == kGERCCRecordSize);
}

extern "C" {

int32_t GERCCInciry(const void* /*paramData*/, uint32_t /*paramSize*/, const char* /*deviceName*/,
                    const tagGERCC_REQUEST* request, void* record, uint16_t strength,
                    const tagGERCC_IMAGE_INFO* image, const void* pixels) {
    if (!request || !record || !image || !pixels || strength > kGERCCMaxStrength)
        return kGERCCBadArgument;
    if (image->colours != 3 || (image->bits != 8 && image->bits != 16) || image->reserved != 0)
        return kGERCCBadArgument;
    // An empty image is refused because the estimate divides by the pixel count.
    if (image->width == 0 || image->height == 0 ||
        uint64_t(image->rowBytes) < uint64_t(image->width) * 3 * (image->bits / 8))
        return kGERCCBadArgument;

    const bool sixteenBits = image->bits == 16;
    SHistograms h;
    if (sixteenBits)
        Count<2>(*image, static_cast<const uint8_t*>(pixels), h);
    else
        Count<1>(*image, static_cast<const uint8_t*>(pixels), h);

    // Fields not set here or in Estimate keep their zero defaults; ValidCorrection insists on that
    // for the reserved ones.
    GERCCRecordValues correction;
    correction.strengthBlend = kGERCCStrengthBlend[strength];
    correction.signature = kGERCCSignature;
    correction.kind = kGERCCKindCorrection;
    correction.tableMax = uint32_t(kTableMax);
    correction.pixelCount = uint32_t(std::min<uint64_t>(h.pixels, UINT32_MAX));
    correction.width = image->width;
    correction.height = image->height;
    correction.request[0] = request->film;
    correction.request[1] = request->negative;
    correction.request[2] = request->documentType;
    correction.request[3] = strength;
    correction.request[4] = image->bits;
    SChannel channels[3];
    Estimate(h, sixteenBits, correction.strengthBlend, correction, channels);

    GERCCRecordValues histogram;
    histogram.signature = kGERCCSignature;
    histogram.kind = kGERCCKindHistogram;
    histogram.pixelCount = correction.pixelCount;
    histogram.width = image->width;
    histogram.height = image->height;
    // Counts are capped at 32 bits for storage; the estimate has already used the full 64-bit
    // bins.
    for (int b = 0; b < 256; ++b)
        for (int c = 0; c < 3; ++c)
            histogram.table[b][c] = uint32_t(std::min<uint64_t>(h.bins[c][b], UINT32_MAX));

    uint8_t* bytes = static_cast<uint8_t*>(record);
    // Encoding comes last, so a refused call leaves the caller's records as they were.
    GERCCEncodeRecord(correction, bytes);
    GERCCEncodeRecord(histogram, bytes + kGERCCRecordSize);
    return kGERCCNoErr;
}

int32_t GERCCExecute(const void* record, const tagGERCC_LINE_INFO* line, const void* in,
                     void* out) {
    if (!record || !line || !in || !out)
        return kGERCCBadArgument;
    if (line->channels != 3 || (line->bits != 8 && line->bits != 16) ||
        uint64_t(line->rowBytes) < uint64_t(line->width) * 3 * (line->bits / 8))
        return kGERCCBadArgument;
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    GERCCRecordValues correction;
    GERCCDecodeRecord(bytes, correction);
    // Checked before the first write to out, so a damaged record leaves the output line unchanged.
    if (!ValidCorrection(correction) || !ValidHistogram(bytes + kGERCCRecordSize))
        return kGERCCBadRecord;

    const uint8_t* from = static_cast<const uint8_t*>(in);
    uint8_t* to = static_cast<uint8_t*>(out);
    // The bytes after the pixels are carried over separately, because MapLine stops at the last
    // pixel. The row length check above keeps the difference from wrapping.
    const size_t pixelBytes = size_t(line->width) * 3 * (line->bits / 8);
    if (to != from)
        std::memmove(to + pixelBytes, from + pixelBytes, line->rowBytes - pixelBytes);
    if (line->bits == 16)
        MapLine<2>(correction.table, *line, from, to);
    else
        MapLine<1>(correction.table, *line, from, to);
    return kGERCCNoErr;
}
}
