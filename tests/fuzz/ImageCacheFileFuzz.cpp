// Fuzz target: reading an image's cache file back after it was cut short or changed under the
// image. A reload must give either the file's rows exactly or an error with no rows, and a
// gamma block must either hold the image's region whole or keep what it held.
//
// Input: u8 width - 1 (mod 16), u8 height - 1 (mod 16), u8 format (bit 0: 16 bits per sample,
// bit 1: three samples per pixel), u32 big-endian length the file is cut or grown to (taken
// modulo the raw region's end + 64), then bytes written over the file from the start of the
// raw region (as far as the file reaches) and, past them, over the automatic-tone region.
#include "fuzz/support/ImageCacheFolder.h"
#include "pipeline/image/CImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using fv::fuzz::Check;

namespace {

// Writes `bytes` at `offset` of the file without letting it grow past `limit`; the bytes
// written.
size_t Overwrite(int fd, uint64_t offset, const uint8_t* bytes, size_t count, uint64_t limit) {
    if (offset >= limit)
        return 0;
    count = size_t(std::min<uint64_t>(count, limit - offset));
    Check(::pwrite(fd, bytes, count, off_t(offset)) == ssize_t(count));
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fv::fuzz::ImageCacheFolder cache;
    if (size < 7)
        return 0;
    const long width = 1 + data[0] % 16;
    const long height = 1 + data[1] % 16;
    const long bits = (data[2] & 1) ? 16 : 8;
    const long samples = (data[2] & 2) ? 3 : 1;
    const uint32_t cut =
        (uint32_t(data[3]) << 24) | (uint32_t(data[4]) << 16) | (uint32_t(data[5]) << 8) | data[6];
    const uint8_t* payload = data + 7;
    const size_t payloadSize = size - 7;

    CImage image(Rect{0, 0, int16_t(height), int16_t(width)}, 75, bits, samples, 0,
                 kImageClassFlatbed, 0);
    const uint64_t raw = image.GetRawDataSize(0, 0);
    std::vector<unsigned char> rows(raw);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<unsigned char>(i * 31 + 7);
    Check(image.SetRawData(0, height, rows.data()) == noErr);
    // The image's own automatic-tone tables (all zeros) reach its file when another image takes
    // the shared block: the region is the image's, read back from the file from then on.
    std::vector<unsigned short> own(3 * kGammaEntries, 0);
    image.SetSTADGamma(own.data());
    CImage holder(Rect{0, 0, 1, 1}, 75, 8, 1, 0, kImageClassFlatbed, 0);
    holder.SetSTADGamma(own.data());
    Check(image.Purge() == noErr);

    const uint64_t rawEnd = uint64_t(CImage::kRawDataOffset) + raw;
    const uint64_t length = cut % (rawEnd + 64);
    const int fd = ::open(image.GetCacheFilePath().c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    Check(fd >= 0);
    Check(::ftruncate(fd, off_t(length)) == 0);
    std::vector<unsigned char> expected = rows;
    const size_t onRaw =
        Overwrite(fd, uint64_t(CImage::kRawDataOffset), payload, payloadSize, length);
    std::memcpy(expected.data(), payload, size_t(std::min<uint64_t>(onRaw, raw)));
    const size_t rest = payloadSize - onRaw;
    const size_t onTone =
        Overwrite(fd, uint64_t(CImage::kGammaSetBytes), payload + onRaw, rest, length);
    ::close(fd);

    // The raw region: whole or an error.
    const OSErr loaded = image.LoadRawImage();
    if (length < rawEnd) {
        Check(loaded != noErr && image.IsPurged() && image.GetRawImage() == nullptr);
    } else {
        Check(loaded == noErr && !image.IsPurged() && image.GetRawImage() != nullptr);
        Check(std::memcmp(image.GetRawImage(), expected.data(), raw) == 0);
    }

    // The automatic-tone region, taken over from another image's changed tables.
    CImage other(Rect{0, 0, 1, 1}, 75, 8, 1, 0, kImageClassFlatbed, 0);
    std::vector<unsigned short> tables(3 * kGammaEntries, 0x5A5A);
    other.SetSTADGamma(tables.data());
    image.UseSTADGamma(1);
    const auto* block =
        reinterpret_cast<const unsigned char*>(CImage::GetSharedGamma(CImage::kDataSTADGamma));
    if (length >= uint64_t(2 * CImage::kGammaSetBytes)) {
        std::vector<unsigned char> region(size_t(CImage::kGammaSetBytes), 0);
        std::memcpy(region.data(), payload + onRaw, onTone);
        Check(std::memcmp(block, region.data(), region.size()) == 0);
    } else {
        Check(std::memcmp(block, tables.data(), size_t(CImage::kGammaSetBytes)) == 0);
    }
    return 0;
}
