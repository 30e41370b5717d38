/*
 * Reduces colour pixels to gray and pixels of several depths to black and white. Gray conversion
 * reads each pixel through GrayOf and stores it through PutGray in the target depth; the in-place
 * overload runs the same loop with source and target sharing one buffer. Black-and-white
 * conversion settles its threshold once through EffectiveThreshold, then compares it with the byte
 * BWSample picks from each pixel. Unsupported depths or unusable layouts end a call without any
 * report.
 */
#include "pipeline/imageops/PixelLayout.h"
#include "pipeline/imageops/UImage.h"

#include <cmath>

using imageops::BytesPerPixel;
using imageops::Line;
using imageops::Load16;
using imageops::Store16;
using imageops::Walkable;

namespace {

constexpr uint32_t kBWFlatten = 2;
constexpr uint32_t kBWGamma = 3;
constexpr double kThresholdGamma = 1.8;

// The gray value of one colour pixel: 8-bit for 24 and 32 bits, 16-bit for 48.
uint32_t GrayOf(const unsigned char* px, uint32_t bits, bool greenOnly) {
    uint32_t r, g, b;
    if (bits == 48) {
        r = Load16(px);
        g = Load16(px + 2);
        b = Load16(px + 4);
    } else {
        // A 32-bit pixel carries its colour in bytes 1 to 3, so byte 0 is stepped over.
        const unsigned char* c = px + (bits == 32 ? 1 : 0);
        r = c[0];
        g = c[1];
        b = c[2];
    }
    // The weights add up to 10 and the division truncates: r 200, g 100, b 50 gives 1250 / 10 =
    // 125.
    return greenOnly ? g : (3 * r + 6 * g + b) / 10;
}

// `wide` says that value is on the 16-bit scale. Narrowing keeps the high byte, while widening
// multiplies by 257 so that 255 reaches exactly 65535.
void PutGray(unsigned char* px, uint32_t dstBits, uint32_t value, bool wide) {
    const uint8_t v8 = uint8_t(wide ? value >> 8 : value);
    const uint16_t v16 = uint16_t(wide ? value : value * 257);
    switch (dstBits) {
    case 8:
        *px = v8;
        break;
    case 16:
        Store16(px, v16);
        break;
    case 24:
        px[0] = px[1] = px[2] = v8;
        break;
    case 32:
        // Byte 0 keeps whatever the target already held.
        px[1] = px[2] = px[3] = v8;
        break;
    case 48:
        Store16(px, v16);
        Store16(px + 2, v16);
        Store16(px + 4, v16);
        break;
    }
}

bool IsColour(uint32_t bits) {
    return bits == 24 || bits == 32 || bits == 48;
}

bool IsGrayTarget(uint32_t bits) {
    return bits == 8 || bits == 16 || IsColour(bits);
}

// The byte a black-and-white decision is made on.
uint8_t BWSample(const unsigned char* px, uint32_t bits) {
    // Colour depths are judged by green alone, and 16-bit components by their high byte.
    switch (bits) {
    case 16:
        return uint8_t(Load16(px) >> 8);
    case 24:
        return px[1];
    case 32:
        return px[2];
    case 48:
        return uint8_t(Load16(px + 2) >> 8);
    default:
        return px[0];
    }
}

uint32_t EffectiveThreshold(uint32_t threshold, uint32_t kind) {
    // The two slopes keep both ends of the byte range and lift the middle: 0 stays 0, 64 becomes
    // 71, 128 becomes 113 + 29 = 142, and 255 becomes 226 + 29 = 255.
    if (kind == kBWFlatten)
        return threshold > 127 ? threshold * 113 / 127 + 29 : (threshold * 142) >> 7;
    if (kind == kBWGamma)
        return UImage::ChangeGammaOfThreshold(threshold, kThresholdGamma);
    return threshold;
}

} // namespace

void UImage::DoColorToGray(const SImageParam& src, const SImageParam& dst, bool greenOnly) {
    if (!IsColour(src.bits) || !IsGrayTarget(dst.bits))
        return;
    const uint32_t srcBytes = BytesPerPixel(src.bits);
    const uint32_t dstBytes = BytesPerPixel(dst.bits);
    // The loops take their size from dst, so the source stride is measured against dst.width. A
    // single row never uses the stride and is let through.
    if (!Walkable(dst, dstBytes) || !src.data ||
        (dst.height > 1 && uint64_t(src.rowBytes) < uint64_t(dst.width) * srcBytes))
        return;
    const bool wide = src.bits == 48;
    for (uint32_t y = 0; y < dst.height; ++y) {
        const unsigned char* from = Line(src, y);
        unsigned char* to = Line(dst, y);
        for (uint32_t x = 0; x < dst.width; ++x, from += srcBytes, to += dstBytes)
            PutGray(to, dst.bits, GrayOf(from, src.bits, greenOnly), wide);
    }
}

void UImage::DoColorToGray(SImageParam& param, bool greenOnly) {
    if (!IsColour(param.bits))
        return;
    SImageParam dst = param;
    dst.bits = param.bits == 48 ? 16 : 8;
    // The gray rows are packed without padding, so a 48-bit image 100 pixels wide ends up with 200
    // bytes a row.
    dst.rowBytes = param.width * BytesPerPixel(dst.bits);
    // Line by line from the start, the narrower output never overtakes the reading.
    DoColorToGray(param, dst, greenOnly);
    // The caller's description switches to the gray depth and stride only if the colour layout
    // could be walked.
    if (Walkable(param, BytesPerPixel(param.bits)))
        param = dst;
}

uint32_t UImage::ChangeGammaOfThreshold(uint32_t threshold, double gamma) {
    // With gamma 1.8 a threshold of 128 becomes 173.
    const double v = 255.0 * std::pow(threshold / 255.0, 1.0 / gamma);
    // Written as a negation so that NaN also ends up as 0; the cast below is defined only for
    // values that fit 32 bits.
    if (!(v > 0))
        return 0;
    if (v >= 4294967295.0)
        return 4294967295u;
    return uint32_t(v);
}

void UImage::DoConvertToBW(const SImageParam& src, SImageParam& dst, uint32_t threshold,
                           uint32_t kind, bool) {
    if (!(dst.bits == 1 || dst.bits == 8) || src.bits == 1 || kind == 0)
        return;
    const uint32_t srcBytes = BytesPerPixel(src.bits);
    if (srcBytes == 0 || !Walkable(src, srcBytes) || !dst.data)
        return;
    // A result above 255 is possible and turns every examined pixel black, since no sample reaches
    // it.
    const uint32_t t = EffectiveThreshold(threshold, kind);
    // The stride is set here, so the buffer must suit it: 10 pixels take 10 bytes at 8 bits but 2
    // bytes at 1 bit.
    dst.rowBytes = dst.bits == 8 ? dst.width : (dst.width + 7) / 8;
    for (uint32_t y = 0; y < dst.height && y < src.height; ++y) {
        const unsigned char* from = Line(src, y);
        unsigned char* to = Line(dst, y);
        if (dst.bits == 8) {
            // Columns beyond the source width are left untouched here, whereas the 1-bit branch
            // writes them as 0.
            for (uint32_t x = 0; x < dst.width && x < src.width; ++x, from += srcBytes)
                to[x] = BWSample(from, src.bits) >= t ? 255 : 0;
            continue;
        }
        // Whole bytes are written; bits past the width stay white.
        for (uint32_t x0 = 0; x0 < dst.width; x0 += 8) {
            // A set bit means black, leftmost pixel in the top bit: samples 0, 200, 10 against 128
            // give 0xA0.
            uint8_t byte = 0;
            for (uint32_t bit = 0; bit < 8 && x0 + bit < dst.width && x0 + bit < src.width;
                 ++bit, from += srcBytes)
                if (BWSample(from, src.bits) < t)
                    byte |= uint8_t(0x80 >> bit);
            to[x0 / 8] = byte;
        }
    }
}
