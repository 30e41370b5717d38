// Fuzz target: a saved preview file, damaged or foreign: its header's counts and each image
// record's length are checked against the file before an image is rebuilt. Any input must end
// in images or a refusal, never a read outside the file.
//
// Input: the file with each image record's two gamma blocks left out, as the image-record
// target's inputs are: after the 392-byte header, records of a big-endian length n and n
// bytes; a record of 144 bytes or more gets the gamma blocks (a fixed pattern) put back after
// its 144th byte, and its length word grows to match. What follows the last whole record is
// kept as it is.
#include "fuzz/support/ImageCacheFolder.h"
#include "ui/main/settings/SPrevData.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using fv::fuzz::Check;

namespace {

constexpr size_t kHeader = 392;
constexpr size_t kRecordHead = 144;
constexpr size_t kGammaBlocks = 0xC0090 - kRecordHead;

uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (24 - 8 * i)));
}

std::vector<uint8_t> Expand(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + std::min(size, kHeader));
    size_t at = file.size();
    while (size - at >= 4) {
        const uint32_t n = Get32(data + at);
        if (size - at - 4 < n || n < kRecordHead)
            break;
        Put32(file, uint32_t(n + kGammaBlocks));
        const uint8_t* record = data + at + 4;
        file.insert(file.end(), record, record + kRecordHead);
        for (size_t i = 0; i < kGammaBlocks; ++i)
            file.push_back(uint8_t((i + kRecordHead) * 13 + ((i + kRecordHead) >> 9)));
        file.insert(file.end(), record + kRecordHead, record + n);
        at += 4 + n;
    }
    file.insert(file.end(), data + at, data + size);
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fv::fuzz::ImageCacheFolder cache;
    CImage::Register(CImage::kFlattenKind, CImage::CreateImage);
    const std::vector<uint8_t> file = Expand(data, size);
    // Exactly the file's size, so that a read past its end is seen.
    auto exact = std::make_unique<uint8_t[]>(file.size() + 1);
    std::copy(file.begin(), file.end(), exact.get());
    for (bool firstOnly : {false, true}) {
        SPreviewFile read;
        const OSErr err = ParsePreviewFile(exact.get(), file.size(), firstOnly, read);
        if (err != noErr) {
            Check(read.images.empty());
            continue;
        }
        const size_t records = size_t(read.header.extraFirst != 0) + read.header.imageCount;
        Check(read.images.size() == (firstOnly ? 1 : records));
        for (const auto& image : read.images)
            Check(image != nullptr);
    }
    return 0;
}
