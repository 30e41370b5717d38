// Fuzz target: rebuilding an image from a flattened record that may come from a damaged or
// foreign saved preview. Any input must end in an image or a refusal, never a read outside the
// record; an image that was rebuilt must write a record that reads back to the same record.
// Film images ("FImg", the base record and the film extension after it) are read as well.
//
// Input: the record without its two gamma blocks (bytes 144 to 0xC008F), which hold no counts
// and would only make the inputs large: bytes 0 to 143 of the record, then the record from
// 0xC0090 on. The gamma blocks are filled in with a fixed pattern. Inputs shorter than 144
// bytes are handed over as they stand.
#include "fuzz/support/ImageCacheFolder.h"
#include "film/CFImage.h"
#include "pipeline/image/CImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using fv::fuzz::Check;

namespace {

constexpr size_t kHeader = 144;
constexpr size_t kTail = 0xC0090;

std::vector<unsigned char> FlattenAll(CImage& image) {
    const long size = image.Flatten(nullptr, 0);
    Check(size > 0);
    std::vector<unsigned char> record(size_t(size), 0);
    Check(image.Flatten(record.data(), record.size()) == 0);
    return record;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fv::fuzz::ImageCacheFolder cache;
    CImage::Register(CImage::kFlattenKind, CImage::CreateImage);
    CImage::Register(CFImage::kFlattenKindFilm, CFImage::CreateImage);
    if (size < kHeader) {
        OSErr err = noErr;
        Check(CImage::UnflattenImage(data, size, &err) == nullptr && err != noErr);
        return 0;
    }
    std::vector<unsigned char> record(kTail + (size - kHeader));
    std::memcpy(record.data(), data, kHeader);
    for (size_t i = kHeader; i < kTail; ++i)
        record[i] = static_cast<unsigned char>(i * 13 + (i >> 9));
    std::memcpy(record.data() + kTail, data + kHeader, size - kHeader);

    // Exactly the record's size, so that a read past its end is seen.
    auto exact = std::make_unique<unsigned char[]>(record.size());
    std::memcpy(exact.get(), record.data(), record.size());
    OSErr err = noErr;
    std::unique_ptr<CImage> image(CImage::UnflattenImage(exact.get(), record.size(), &err));
    Check((image != nullptr) == (err == noErr));
    Check(std::memcmp(exact.get(), record.data(), record.size()) == 0);
    if (!image)
        return 0;

    const std::vector<unsigned char> first = FlattenAll(*image);
    std::unique_ptr<CImage> again(CImage::UnflattenImage(first.data(), first.size(), &err));
    Check(again != nullptr);
    Check(FlattenAll(*again) == first);
    return 0;
}
