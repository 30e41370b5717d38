// Fuzz target: the film exposure file, damaged or foreign. Any input must end in the record,
// the tables and an image copy, or a refusal, never a read outside the file.
//
// Input: the file's image copy (from byte 0x6002C), which holds the only lengths, without its
// two gamma blocks as the image-record target's inputs are: a copy of 144 bytes or more gets
// them back (a fixed pattern) after its 144th byte. The record and tables before it are a
// fixed pattern. An input beginning with the byte 0xFF stands for a file cut short by the
// rest of the input's length.
#include "fuzz/support/ImageCacheFolder.h"
#include "ui/main/settings/AGDataFile.h"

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
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = uint8_t(i * 7 + (i >> 11));
    if (size > 0 && data[0] == 0xFF)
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
    if (copy)
        Check(copy->GetImageClass() == kImageClassFilm ||
              copy->GetImageClass() == kImageClassFilmZoom);
    return 0;
}
