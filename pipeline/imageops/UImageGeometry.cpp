/*
 * Negates, mirrors and rotates pixel buffers and rescales them to the preview resolution. Bilevel
 * data is handled bit by bit, or byte by byte when negated, while the other formats move as whole
 * pixels of 1, 2, 3 or 6 bytes; 32-bit data is refused by all but the rescaling path, which asks
 * the resampler for its format. Negation and mirroring work in place, rotation writes to a buffer
 * the caller has sized. Rescaling feeds source lines to the resampler and collects output lines as
 * they become ready, with a guard object owning both until it succeeds.
 */
#include "classlib/LException.h"
#include "core/support/CCommonRoutine.h"
#include "pipeline/imageops/PixelLayout.h"
#include "pipeline/imageops/UImage.h"
#include "pipeline/processing/kImgZoom.h"

#include <algorithm>
#include <cstring>
#include <limits>

using imageops::Line;
using imageops::Walkable;

namespace {

constexpr uint32_t kRotateClockwise = 1;
constexpr uint32_t kRotateHalf = 2;
constexpr uint32_t kRotateCounterClockwise = 3;
constexpr uint32_t kPreviewResolution = 75;

// Bytes per pixel of the formats that mirror and rotate (all whole-byte formats but 32-bit);
// 0 for others.
uint32_t MovablePixelBytes(uint32_t bits) {
    return bits == 32 ? 0 : imageops::BytesPerPixel(bits);
}

// Pixel 10 is in byte 1 under mask 0x80 >> 2 = 0x20.
bool GetBit(const unsigned char* line, uint32_t x) {
    return line[x / 8] & (0x80 >> (x % 8));
}

void SetBit(unsigned char* line, uint32_t x, bool black) {
    const uint8_t mask = uint8_t(0x80 >> (x % 8));
    if (black)
        line[x / 8] |= mask;
    else
        line[x / 8] &= uint8_t(~mask);
}

// Rounds up to whole bytes: 8 pixels take 1 byte, 9 take 2.
uint32_t BilevelBytes(uint32_t pixels) {
    return (pixels + 7) / 8;
}

// Frees the resampler and the buffer on every way out of DoScale75DPI.
class ScaleGuard {
public:
    ~ScaleGuard() {
        if (zoom)
            kImg_ZoomClose(&zoom);
        kDisposePtr(buffer);
    }
    kZoomInfo* zoom = nullptr;
    // Owned by the guard until set to null; whoever passes the buffer on must clear this first.
    char* buffer = nullptr;
};

void ThrowIfZoomFailed(unsigned long err) {
    if (err != 0)
        Throw_(ExceptionCode(err));
}

} // namespace

void UImage::DoNegaPosi(const SImageParam& param) {
    if (param.bits == 1) {
        if (!param.data || param.width == 0)
            return;
        for (uint32_t y = 0; y < param.height; ++y) {
            unsigned char* line = Line(param, y);
            // Whole lines are flipped, so the unused bits and bytes after the last pixel change
            // too.
            for (uint32_t i = 0; i < param.rowBytes; ++i)
                line[i] = uint8_t(~line[i]);
        }
        return;
    }
    const uint32_t pixelBytes = MovablePixelBytes(param.bits);
    if (pixelBytes == 0 || !Walkable(param, pixelBytes))
        return;
    // Every sample is complemented, so the line's bytes can be complemented whatever the
    // sample width.
    const size_t bytes = size_t(param.width) * pixelBytes;
    // Only the pixel bytes are touched; padding up to rowBytes keeps its value. A byte v becomes
    // 255 - v, a 16-bit sample 65535 - v.
    for (uint32_t y = 0; y < param.height; ++y) {
        unsigned char* line = Line(param, y);
        for (size_t i = 0; i < bytes; ++i)
            line[i] = uint8_t(~line[i]);
    }
}

void UImage::DoInversion(const SImageParam& param) {
    if (param.bits == 1) {
        // With 0 bytes per pixel, Walkable checks just the dimensions and the data pointer; the
        // length of a bilevel line has to be tested separately.
        if (!Walkable(param, 0) || (param.height > 1 && param.rowBytes < BilevelBytes(param.width)))
            return;
        for (uint32_t y = 0; y < param.height; ++y) {
            unsigned char* line = Line(param, y);
            // The two ends move inward and stop when they meet, so the middle pixel of an odd
            // width stays and a width of 1 does nothing.
            for (uint32_t x = 0, r = param.width - 1; x < r; ++x, --r) {
                const bool left = GetBit(line, x);
                SetBit(line, x, GetBit(line, r));
                SetBit(line, r, left);
            }
        }
        return;
    }
    const uint32_t pixelBytes = MovablePixelBytes(param.bits);
    if (pixelBytes == 0 || !Walkable(param, pixelBytes))
        return;
    // Holds one pixel of the largest format handled here, 48 bits.
    unsigned char swap[6];
    for (uint32_t y = 0; y < param.height; ++y) {
        unsigned char* left = Line(param, y);
        unsigned char* right = left + size_t(param.width - 1) * pixelBytes;
        for (; left < right; left += pixelBytes, right -= pixelBytes) {
            std::memcpy(swap, left, pixelBytes);
            std::memcpy(left, right, pixelBytes);
            std::memcpy(right, swap, pixelBytes);
        }
    }
}

void UImage::DoRotate(const SImageParam& param, uint32_t angle, unsigned char* dst) {
    if (param.bits == 1) {
        DoRotateBW(param, angle, dst);
        return;
    }
    const uint32_t pb = MovablePixelBytes(param.bits);
    if (pb == 0 || !dst || !Walkable(param, pb))
        return;
    const uint32_t w = param.width;
    const uint32_t h = param.height;
    auto src = [&](uint32_t x, uint32_t y) { return Line(param, y) + size_t(x) * pb; };
    switch (angle) {
    case kRotateHalf:
        for (uint32_t y = 0; y < h; ++y) {
            // Half a turn keeps the source's line spacing, so dst needs rowBytes for each line;
            // bytes between the last pixel and the next line are not written.
            unsigned char* to = dst + size_t(y) * param.rowBytes;
            for (uint32_t x = 0; x < w; ++x)
                std::memcpy(to + size_t(x) * pb, src(w - 1 - x, h - 1 - y), pb);
        }
        break;
    case kRotateClockwise:
    case kRotateCounterClockwise: {
        const size_t dstRowBytes = size_t(h) * pb;
        const bool clockwise = angle == kRotateClockwise;
        for (uint32_t r = 0; r < w; ++r) {
            unsigned char* to = dst + r * dstRowBytes;
            // Each output line is one source column. In an image 3 wide and 2 high, the first
            // clockwise line is column 0 read from bottom to top, (0,1) then (0,0); the first
            // counter-clockwise line is column 2 read from top to bottom, (2,0) then (2,1).
            for (uint32_t c = 0; c < h; ++c)
                std::memcpy(to + size_t(c) * pb, clockwise ? src(r, h - 1 - c) : src(w - 1 - r, c),
                            pb);
        }
        break;
    }
    default:
        break;
    }
}

void UImage::DoRotateBW(const SImageParam& param, uint32_t angle, unsigned char* dst) {
    if (param.bits != 1 || !dst || !Walkable(param, 0) ||
        (param.height > 1 && param.rowBytes < BilevelBytes(param.width)))
        return;
    const uint32_t w = param.width;
    const uint32_t h = param.height;
    auto src = [&](uint32_t x, uint32_t y) { return GetBit(Line(param, y), x); };
    switch (angle) {
    case kRotateHalf:
        for (uint32_t y = 0; y < h; ++y) {
            unsigned char* to = dst + size_t(y) * param.rowBytes;
            std::memset(to, 0, BilevelBytes(w));
            for (uint32_t x = 0; x < w; ++x)
                SetBit(to, x, src(w - 1 - x, h - 1 - y));
        }
        break;
    case kRotateClockwise:
    case kRotateCounterClockwise: {
        const size_t dstRowBytes = BilevelBytes(h);
        const bool clockwise = angle == kRotateClockwise;
        for (uint32_t r = 0; r < w; ++r) {
            unsigned char* to = dst + r * dstRowBytes;
            // SetBit changes only the bits of real pixels; clearing first leaves the unused bits
            // at the end white. With h = 10 a line has 2 bytes, and the last 6 bits stay 0.
            std::memset(to, 0, dstRowBytes);
            for (uint32_t c = 0; c < h; ++c)
                SetBit(to, c, clockwise ? src(r, h - 1 - c) : src(w - 1 - r, c));
        }
        break;
    }
    default:
        break;
    }
}

long UImage::DoScale75DPI(uint32_t resolution, const SImageParam& src, uint32_t& outResolution,
                          SImageParam& dst) {
    // Nothing is allocated here: dst shares the data pointer of src, so the two must not both be
    // freed.
    if (resolution == kPreviewResolution) {
        outResolution = kPreviewResolution;
        dst = src;
        return 0;
    }
    const uint32_t format = ZoomFormatOfBits(src.bits);
    if (format == 0)
        Throw_(paramErr);
    const uint32_t pixelBytes = imageops::BytesPerPixel(src.bits);
    if (resolution == 0 || !src.data || !Walkable(src, pixelBytes))
        Throw_(paramErr);
    // The resampler reads 16-bit samples in place, so their lines must be aligned.
    const bool wide = src.bits == 16 || src.bits == 48;
    if (wide && ((reinterpret_cast<uintptr_t>(src.data) | src.rowBytes) & 1) != 0)
        Throw_(paramErr);
    const size_t srcLineBytes = size_t(src.width) * pixelBytes;
    SImageParam out{};
    out.bits = src.bits;
    // The division truncates: 2550 pixels at 300 per inch become 637, not 637.5. The product is
    // formed in 64 bits so that a large width does not wrap before it is divided.
    out.width = uint32_t(uint64_t(src.width) * kPreviewResolution / resolution);
    out.height = uint32_t(uint64_t(src.height) * kPreviewResolution / resolution);
    const uint64_t dstRowBytes = uint64_t(out.width) * pixelBytes;
    // The first test keeps the line length within rowBytes, and by doing so keeps the product in
    // the second from wrapping; the second makes the total fit the long that kNewPtr takes.
    if (dstRowBytes > std::numeric_limits<uint32_t>::max() ||
        dstRowBytes * out.height > uint64_t(std::numeric_limits<long>::max()))
        Throw_(paramErr);
    out.rowBytes = uint32_t(dstRowBytes);

    // Declared before the resampler is opened, so each throw from here on releases what exists by
    // then.
    ScaleGuard guard;
    ThrowIfZoomFailed(
        kImg_ZoomOpen(&guard.zoom, out.width, out.height, src.width, src.height, format));
    guard.buffer = kNewPtr(long(dstRowBytes * out.height));
    if (!guard.buffer)
        ThrowMemFail();
    out.data = reinterpret_cast<unsigned char*>(guard.buffer);

    uint32_t written = 0;
    for (uint32_t y = 0; y < src.height; ++y) {
        const unsigned char* line = Line(src, y);
        // Without a resampler handle the lines are copied one to one, cut to the shorter line
        // length, until the output is full.
        if (!guard.zoom) {
            if (written < out.height)
                std::memcpy(out.data + size_t(written++) * out.rowBytes, line,
                            std::min<size_t>(srcLineBytes, out.rowBytes));
            continue;
        }
        uint32_t ready = 0;
        ThrowIfZoomFailed(kImg_ZoomSend(guard.zoom, line, &ready));
        // A source line may complete no output line or several, so reading goes on while ready is
        // nonzero. The bound on written keeps surplus lines from running past the buffer.
        while (ready != 0 && written < out.height)
            ThrowIfZoomFailed(
                kImg_ZoomRead(guard.zoom, out.data + size_t(written++) * out.rowBytes, &ready));
    }
    const long result = long(guard.zoom ? kImg_ZoomClose(&guard.zoom) : 0);
    // A closing error throws while the guard still owns the buffer, so it is freed and dst stays
    // as it was. A normal return therefore carries 0.
    ThrowIfZoomFailed(result);
    // Ownership passes to dst; without this the guard would free the pixels just returned.
    guard.buffer = nullptr;
    outResolution = kPreviewResolution;
    dst = out;
    return result;
}
