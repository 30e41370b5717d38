// Pixel data as it comes from the scanner, in every format and shape the pixel operations
// take. The first bytes choose the format (bits), width, height, line padding, threshold and
// kind; the rest fills the lines. Each operation runs on its own copy; operations that undo
// themselves (negation, mirroring, a rotation and its inverse, two half turns) must give the
// input back.
#include "core/support/CCommonRoutine.h"
#include "pipeline/imageops/UImage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The first input byte picks two depths from this table: its low three bits the source depth, the
// next three the gray output depth. For 26 (binary 011 010) these are entry 2, 16 bits, and entry
// 3, 24 bits.
constexpr uint32_t kBits[] = {1, 8, 16, 24, 32, 48, 128, 7};

// param.data points into bytes, so a copied Buffer still points at the storage of the one it came
// from. Each copy must set param.data to its own bytes before an operation writes through it.
struct Buffer {
    std::vector<unsigned char> bytes;
    SImageParam param;
};

// Repeats the input until the lines are full, padding included; with no input left they stay zero.
// The one extra byte at the end is not filled.
Buffer Make(uint32_t bits, uint32_t width, uint32_t height, uint32_t rowBytes, const uint8_t* data,
            size_t size) {
    Buffer b;
    b.bytes.assign(size_t(rowBytes) * height + 1, 0);
    for (size_t i = 0; i + 1 < b.bytes.size() && size > 0; ++i)
        b.bytes[i] = data[i % size];
    // The pointer outlives the return, because moving a vector keeps its storage.
    b.param = SImageParam{bits, width, height, rowBytes, b.bytes.data()};
    return b;
}

uint32_t PackedBytes(uint32_t bits, uint32_t width) {
    switch (bits) {
    case 1:
        return (width + 7) / 8;
    // Here 128 takes six bytes a pixel, not sixteen: 3 pixels need 18 bytes.
    case 128:
        return width * 6;
    default:
        return (width * bits + 7) / 8;
    }
}

// The visible pixels of two buffers are the same (bilevel: the bits within the width).
bool SamePixels(const Buffer& a, const Buffer& b) {
    const SImageParam& p = a.param;
    for (uint32_t y = 0; y < p.height; ++y) {
        const unsigned char* la = a.bytes.data() + size_t(y) * p.rowBytes;
        // Each buffer steps by its own line spacing, so a padded image can be compared with a
        // packed one.
        const unsigned char* lb = b.bytes.data() + size_t(y) * b.param.rowBytes;
        if (p.bits == 1) {
            // The leftmost pixel is the highest bit: x = 10 is byte 1, mask 0x20. Unused bits at
            // the line's end are not compared.
            for (uint32_t x = 0; x < p.width; ++x)
                if ((la[x / 8] ^ lb[x / 8]) & (0x80 >> (x % 8)))
                    return false;
        } else if (std::memcmp(la, lb, PackedBytes(p.bits, p.width)) != 0) {
            return false;
        }
    }
    return true;
}

void Free(void* p) {
    kDisposePtr(static_cast<char*>(p));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Seven bytes of choices come first; the pixel data after them may be empty.
    if (size < 7)
        return 0;
    const uint32_t bits = kBits[data[0] % 8];
    const uint32_t width = 1 + data[1] % 40;
    const uint32_t height = 1 + data[2] % 12;
    const uint32_t pad = data[3] % 5;
    const uint32_t threshold = data[4];
    const uint32_t kind = data[5] % 5;
    const bool green = data[6] & 1;
    const uint32_t grayBits = kBits[(data[0] >> 3) % 8];
    data += 7;
    size -= 7;
    const uint32_t rowBytes = PackedBytes(bits, width) + pad;
    const Buffer input = Make(bits, width, height, rowBytes, data, size);

    std::vector<uint16_t> t16(65536);
    std::vector<uint8_t> t8(256);
    // The product wraps at 65536, so the table jumps up and down instead of rising: entry 3000 is
    // 93000 - 65536 = 27464 plus one input byte.
    for (uint32_t i = 0; i < 65536; ++i)
        t16[i] = uint16_t(i * 31 + (size ? data[i % size] : 0));
    for (uint32_t i = 0; i < 256; ++i)
        t8[i] = uint8_t(255 - i);

    Buffer b = input;
    // Without this the operations would write into input, which every later comparison relies on.
    b.param.data = b.bytes.data();
    UImage::DoNegaPosi(b.param);
    UImage::DoNegaPosi(b.param);
    if (!SamePixels(b, input))
        __builtin_trap();
    UImage::DoInversion(b.param);
    UImage::DoInversion(b.param);
    if (!SamePixels(b, input))
        __builtin_trap();

    // Rotations into buffers of the documented size, and back.
    const uint32_t turnedRow = bits == 1 ? (height + 7) / 8 : PackedBytes(bits, height);
    // Width and height change places: 40 x 12 pixels at 24 bits become 40 lines of 36 bytes.
    std::vector<unsigned char> turned(size_t(turnedRow) * width + 1, 0);
    std::vector<unsigned char> back(input.bytes.size(), 0);
    if (bits != 7 && bits != 32 && bits != 128) {
        UImage::DoRotate(input.param, 1, turned.data());
        const SImageParam turnedParam{bits, height, width, turnedRow, turned.data()};
        // The inverse rotation writes packed lines.
        Buffer restored{back, SImageParam{bits, width, height, PackedBytes(bits, width), nullptr}};
        restored.param.data = restored.bytes.data();
        // One and three quarter turns add up to a full turn, so the picture must come back.
        UImage::DoRotate(turnedParam, 3, restored.bytes.data());
        if (!SamePixels(restored, input))
            __builtin_trap();
        // A half turn keeps the source's line spacing.
        Buffer half{std::vector<unsigned char>(input.bytes.size(), 0), input.param};
        half.param.data = half.bytes.data();
        std::vector<unsigned char> twice(input.bytes.size(), 0);
        UImage::DoRotate(input.param, 2, half.bytes.data());
        UImage::DoRotate(half.param, 2, twice.data());
        Buffer again{twice, input.param};
        again.param.data = again.bytes.data();
        if (!SamePixels(again, input))
            __builtin_trap();
    }

    Buffer m = input;
    m.param.data = m.bytes.data();
    SMasking masking{};
    masking.count = 9;
    // The product is formed unsigned so that it wraps instead of overflowing. Threshold 255 gives
    // 0xFFFFFFFF times 1 to 11, which is -1 to -11 as signed coefficients; threshold 0 gives all
    // zeros.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
            masking.m[c][k] = int32_t(uint32_t(threshold) * 0x01010101u * uint32_t(c + k + 1));
    // From here on no result is compared; the calls only have to run without a fault.
    UImage::DoMaskingImage(m.param, &masking);

    // The gamma calls share this one copy, so each gets the pixels the one before it left.
    Buffer g = input;
    g.param.data = g.bytes.data();
    UImage::DoApply8bitUserGamma(g.param, t8.data(), t8.data(), t8.data(), nullptr);
    UImage::DoApply16bitUserGamma(g.param, t16.data(), t16.data(), t16.data());
    UImage::DoApply16bitUserGamma(g.param, t16.data(), t16.data(), t16.data(), t16.data(),
                                  t16.data(), t16.data());
    UImage::DoApplyGammaRGB48(g.param, t16.data(), t16.data(), t16.data());
    Free(UImage::DoApplyGammaAnd8bitTo16bit(input.param, t16.data(), t16.data(), t16.data(),
                                            nullptr));
    Free(UImage::Do8bitTo16bit(input.param, nullptr));
    Free(UImage::Do16bitTo8bit(input.param, true));
    UImage::Do16bitTo8bit(g.param, false);

    std::vector<unsigned char> bw(size_t(width) * height + 1, 0);
    // Lines are spaced one byte per pixel for both output depths, which is more than the 1-bit
    // output needs.
    SImageParam bwParam{green ? 1u : 8u, width, height, width, bw.data()};
    UImage::DoConvertToBW(input.param, bwParam, threshold, kind, false);

    // Six bytes a pixel is the widest PackedBytes gives for the depths in kBits, so a line of any
    // chosen gray depth fits.
    std::vector<unsigned char> gray(size_t(width) * height * 6 + 1, 0);
    const SImageParam grayParam{grayBits, width, height, width * 6, gray.data()};
    UImage::DoColorToGray(input.param, grayParam, green);
    Buffer inPlace = input;
    inPlace.param.data = inPlace.bytes.data();
    UImage::DoColorToGray(inPlace.param, green);

    if (bits == 8 || bits == 16 || bits == 24 || bits == 48) {
        SImageParam scaled{};
        uint32_t outRes = 0;
        // The resolution runs from 76 to 841, always above the 75 of the target. An exception is
        // accepted as a refusal.
        try {
            UImage::DoScale75DPI(76 + threshold * 3, input.param, outRes, scaled);
            Free(scaled.data);
        } catch (...) {
        }
    }
    return 0;
}
