/*
 * Obtains colour-masking coefficients from the parameter database and applies them to pixels in
 * place. GetSoftMaskingData turns a block into a matrix held in the shared State together with its
 * key, and DoMaskingImage runs such a matrix over an image, with MaskLines choosing the loop by
 * the number of terms. The matrix pointer handed out belongs to that cache, so a later request
 * with a different key changes what it points to. GetDownloadMaskingData bypasses the cache and
 * copies the block's raw values to the caller.
 */
#include "pipeline/imageops/PixelLayout.h"
#include "pipeline/imageops/UImage.h"
#include "pipeline/imageops/UImageState.h"

#include <algorithm>
#include <cstring>
#include <new>

using imageops::State;

namespace {

constexpr uint32_t kMaskingBlockKind = kPDBMatchIdByteKey;
constexpr uint32_t kSoftMaskingRaw1 = 1;
constexpr uint32_t kSoftMaskingRaw2 = 16;
constexpr uint32_t kDownloadMasking1 = 2;
constexpr uint32_t kDownloadMasking2 = 32;
// The divisor follows the coefficients, three rows of nine at indexes 0 to 26.
constexpr int kMaskingScaleIndex = 27;

SPDBHeader MaskingKey(uint16_t source, uint8_t negative, uint32_t kind, uint32_t mask) {
    return SPDBHeader{kMaskingBlockKind, source, kind, negative, mask};
}

bool SameKey(const SPDBHeader& a, const SPDBHeader& b) {
    return a.kind == b.kind && a.id == b.id && a.key == b.key && a.byte == b.byte &&
           a.mask == b.mask;
}

// A missing database looks the same to callers as a missing block.
const void* FetchBlock(const SPDBHeader& key) {
    CParamDB* db = CParamDB::GetDB();
    return db ? db->GetData(key) : nullptr;
}

// The index counts 16-bit values, not bytes; memcpy avoids assuming that the block is aligned.
int16_t BlockValue(const void* block, int index) {
    int16_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(block) + 2 * index, 2);
    return v;
}

// A count of 3 sends MaskLines to the loop without product terms.
void MakeIdentity(SMasking& m) {
    m = SMasking{};
    m.count = 3;
    for (int c = 0; c < 3; ++c)
        m.m[c][c] = kMaskingOne;
}

// One output component from the pixel's terms (r, g, b, then the six scaled products); the
// sum wraps as 32-bit two's-complement arithmetic.
template <uint32_t Max, int Terms>
inline uint32_t MaskChannel(const int32_t* k, const uint32_t* t) {
    // Summing in unsigned keeps overflow defined. The shift makes 8192 count as 1.0: weights 8192
    // on r = 200 and -4096 on g = 100 sum to 1228800, which gives 150. Negative results become 0
    // and large ones Max.
    uint32_t sum = 0;
    for (int i = 0; i < Terms; ++i)
        sum += uint32_t(k[i]) * t[i];
    const int32_t v = int32_t(sum) >> 13;
    return uint32_t(std::clamp<int32_t>(v, 0, int32_t(Max)));
}

template <typename Sample, uint32_t Max, int Terms>
void MaskPixels(const SImageParam& p, const SMasking& m, uint32_t pixelBytes, uint32_t first) {
    for (uint32_t y = 0; y < p.height; ++y) {
        // `first` skips the leading byte of 32-bit pixels, which therefore stays as it was.
        unsigned char* px = imageops::Line(p, y) + first;
        for (uint32_t x = 0; x < p.width; ++x, px += pixelBytes) {
            Sample in[3];
            std::memcpy(in, px, sizeof in);
            // Widening comes before the products: 65535 * 65535 fits uint32_t, but uint16_t
            // operands would be promoted to int and overflow.
            const uint32_t r = in[0], g = in[1], b = in[2];
            // The products scaled back to the component range, truncated.
            uint32_t t[kMaskingTerms] = {r, g, b};
            if constexpr (Terms == kMaskingTerms) {
                t[3] = r * r / Max;
                t[4] = g * g / Max;
                t[5] = b * b / Max;
                t[6] = r * g / Max;
                t[7] = g * b / Max;
                t[8] = b * r / Max;
            }
            // The results are collected first, so each channel is computed from the original r, g
            // and b.
            Sample out[3];
            for (int c = 0; c < 3; ++c)
                out[c] = Sample(MaskChannel<Max, Terms>(m.m[c], t));
            std::memcpy(px, out, sizeof out);
        }
    }
}

template <typename Sample, uint32_t Max>
void MaskLines(const SImageParam& p, const SMasking& m, uint32_t pixelBytes, uint32_t first) {
    if (m.count == 3)
        MaskPixels<Sample, Max, 3>(p, m, pixelBytes, first);
    else
        MaskPixels<Sample, Max, kMaskingTerms>(p, m, pixelBytes, first);
}

} // namespace

// Without a block, out keeps its previous contents and is still returned, so the result doesn't
// tell whether data was found. The buffer must hold kDownloadMaskingValues entries.
uint16_t* UImage::GetDownloadMaskingData(uint16_t source, uint8_t negative, uint32_t kind,
                                         bool variant, uint16_t* out) {
    if (!out)
        return out;
    const auto key =
        MaskingKey(source, negative, kind, variant ? kDownloadMasking2 : kDownloadMasking1);
    if (const void* block = FetchBlock(key))
        std::memcpy(out, block, kDownloadMaskingValues * sizeof(uint16_t));
    return out;
}

const SMasking* UImage::GetSoftMaskingData(uint16_t source, uint8_t negative, uint32_t kind,
                                           bool variant) {
    auto& s = State();
    const auto key =
        MaskingKey(source, negative, kind, variant ? kSoftMaskingRaw2 : kSoftMaskingRaw1);
    if (s.masking && s.maskHeader && SameKey(*s.maskHeader, key))
        return s.masking.get();
    // The allocated matrix is reused for later keys, so its address stays the same while its
    // contents change.
    if (!s.masking)
        s.masking.reset(new (std::nothrow) SMasking{});
    if (!s.maskHeader)
        s.maskHeader.reset(new (std::nothrow) SPDBHeader{});
    // DoMaskingImage accepts this null and leaves the image alone.
    if (!s.masking || !s.maskHeader)
        return nullptr;

    const void* block = FetchBlock(key);
    // A missing block and a stored divisor of 0 both give 0 here, which also keeps the division
    // below from dividing by zero.
    const int32_t scale = block ? BlockValue(block, kMaskingScaleIndex) : 0;
    if (scale == 0) {
        // Without usable data the colours pass unchanged; the key is not kept, so the block
        // is asked for again next time.
        MakeIdentity(*s.masking);
        *s.maskHeader = SPDBHeader{};
        return s.masking.get();
    }
    s.masking->count = kMaskingTerms;
    // Coefficients are stored relative to the divisor: 500 with a divisor of 1000 becomes half of
    // kMaskingOne. The key is recorded only once the matrix is complete.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < kMaskingTerms; ++k)
            s.masking->m[c][k] = BlockValue(block, kMaskingTerms * c + k) * kMaskingOne / scale;
    *s.maskHeader = key;
    return s.masking.get();
}

uint16_t* UImage::MakeLinearMasking(uint16_t* out) {
    if (!out)
        return out;
    std::fill(out, out + kDownloadMaskingValues, 0);
    // With nine values a row these are the diagonal: 0, 9 + 1 and 18 + 2.
    out[0] = out[10] = out[20] = kMaskingOne;
    return out;
}

// The description is const, but the pixels it points to are overwritten.
void UImage::DoMaskingImage(const SImageParam& param, const SMasking* masking) {
    if (!masking)
        return;
    const uint32_t pixelBytes = imageops::BytesPerPixel(param.bits);
    if (!(param.bits == 24 || param.bits == 32 || param.bits == 48) ||
        !imageops::Walkable(param, pixelBytes))
        return;
    switch (param.bits) {
    case 24:
        MaskLines<uint8_t, 255>(param, *masking, 3, 0);
        break;
    case 32:
        MaskLines<uint8_t, 255>(param, *masking, 4, 1);
        break;
    case 48:
        MaskLines<uint16_t, 65535>(param, *masking, 6, 0);
        break;
    }
}
