// Fuzz target: the film exposure file, damaged or foreign. Any input must end in the record,
// first-gamma tables that never turn back, and an image copy, or a refusal, never a read
// outside the file.
//
// Input: the file's image copy (from byte 0x6002C), which holds the only lengths, without its
// two gamma blocks as the image-record target's inputs are: a copy of 144 bytes or more gets
// them back (a fixed pattern) after its 144th byte. The record and tables before it are a
// fixed sound pattern (red and green rise, blue falls). An input beginning with the byte 0xFF
// stands for a file cut short by the rest of the input's length; one beginning with 0xFE
// damages the record and tables: a 24-bit big-endian offset (taken modulo 0x6002C), then the
// bytes written over the file from there (the rest cut at the copy's start), no copy.
#include "fuzz/support/ImageCacheFolder.h"
#include "ui/main/settings/AGDataFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using fv::fuzz::Check;

namespace {
constexpr size_t kRecordHead = 144;
constexpr size_t kGammaBlocks = 0xC0090 - kRecordHead;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fv::fuzz::ImageCacheFolder cache;
    CImage::Register(CImage::kFlattenKind, CImage::CreateImage);
    std::vector<uint8_t> file(kAGImageCopyOffset);
    for (size_t i = 0; i < kAGDataSize; ++i)
        file[i] = uint8_t(i * 7);
    for (size_t i = 0; i < kAGGammaEntries; ++i) {
        const uint16_t entries[] = {uint16_t(std::min<size_t>(i * 2, 65535)), uint16_t(i),
                                    uint16_t(65535 - i)};
        for (size_t t = 0; t < 3; ++t) {
            file[kAGDataSize + t * kAGGammaTableSize + 2 * i] = uint8_t(entries[t] >> 8);
            file[kAGDataSize + t * kAGGammaTableSize + 2 * i + 1] = uint8_t(entries[t]);
        }
    }
    if (size >= 4 && data[0] == 0xFE) {
        const size_t at =
            (size_t(data[1]) << 16 | size_t(data[2]) << 8 | size_t(data[3])) % kAGImageCopyOffset;
        const size_t count = std::min(size - 4, kAGImageCopyOffset - at);
        std::copy(data + 4, data + 4 + count, file.begin() + long(at));
    } else if (size > 0 && data[0] == 0xFF)
        file.resize(file.size() - std::min(file.size(), size - 1));
    else if (size < kRecordHead)
        file.insert(file.end(), data, data + size);
    else {
        file.insert(file.end(), data, data + kRecordHead);
        for (size_t i = kRecordHead; i < kRecordHead + kGammaBlocks; ++i)
            file.push_back(uint8_t(i * 13 + (i >> 9)));
        file.insert(file.end(), data + kRecordHead, data + size);
    }
    auto exact = std::make_unique<uint8_t[]>(file.size() + 1);
    std::copy(file.begin(), file.end(), exact.get());

    SAGData record{};
    std::vector<uint16_t> red(kAGGammaEntries), green(kAGGammaEntries), blue(kAGGammaEntries);
    SFirstGammaOut tables{red.data(), green.data(), blue.data()};
    std::unique_ptr<CImage> copy;
    const OSErr err = ParseAGFile(exact.get(), file.size(), &record, &tables, &copy);
    if (err != noErr) {
        Check(!copy);
        return 0;
    }
    Check(file.size() >= kAGImageCopyOffset);
    Check(record[0] ==
          (uint32_t(file[0]) << 24 | uint32_t(file[1]) << 16 | uint32_t(file[2]) << 8 | file[3]));
    Check(red[0] == uint16_t(file[kAGDataSize] << 8 | file[kAGDataSize + 1]));
    // Every table taken never turns back.
    for (const std::vector<uint16_t>* table : {&red, &green, &blue}) {
        bool rises = false, falls = false;
        for (size_t i = 1; i < kAGGammaEntries; ++i) {
            rises = rises || (*table)[i] > (*table)[i - 1];
            falls = falls || (*table)[i] < (*table)[i - 1];
        }
        Check(!(rises && falls));
    }
    if (copy)
        Check(copy->GetImageClass() == kImageClassFilm ||
              copy->GetImageClass() == kImageClassFilmZoom);
    return 0;
}
