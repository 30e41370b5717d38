/*
 * Turns a preview header and its images into one byte buffer for saving, and rebuilds them from
 * such a buffer. On the way out the header is encoded at fixed offsets, AppendRecord adds a
 * counted record per image, and the finished buffer goes to disk in one replacing write. On the
 * way in the file is loaded whole, the header is decoded first, and its counts drive the walk over
 * the records. Both swap functions use the same offsets, so a layout change has to be made in
 * both.
 */
#include "ui/main/settings/SPrevData.h"

#include "core/support/ReplaceFile.h"
#include "core/types/BigEndian.h"
#include "toolbox/MacErrors.h"
#include "toolbox/PrivateFiles.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kVersionOffset = 0x000;
constexpr size_t kAreaOffset = 0x004; // left, top, width, height
constexpr size_t kToneChannelOffset = 0x028;
constexpr size_t kZoomedOffset = 0x02A;
constexpr size_t kZoomCropOffset = 0x02C; // top, left, bottom, right
// 256 bytes are set apart here, up to 0x14C, but only three words (12 bytes) are used; the rest is
// written as zero.
constexpr size_t kFilmBlockOffset = 0x04C;
constexpr size_t kImageCountOffset = 0x14C;
constexpr size_t kExtraFirstOffset = 0x150;
constexpr size_t kMultiCropOffset = 0x151;
constexpr size_t kBackLightOffset = 0x154;
constexpr size_t kRecordLengthSize = 4;
// A preview file is never near this; a larger one is not read into memory.
constexpr uint64_t kPreviewFileLimit = uint64_t(1) << 31;

static_assert(kBackLightOffset + 4 * SPrevData::kBackLightFrames == SPrevData::kStoredSize);

// Flatten is called twice: with no buffer it gives the byte count, then it fills the space made
// for it. A negative count is passed on as the error. After a failure the buffer may already have
// grown, so the caller must drop it.
OSErr AppendRecord(std::vector<uint8_t>& file, CImage* image) {
    if (!image)
        return paramErr;
    const long size = image->Flatten(nullptr, 0);
    if (size <= 0)
        return size < 0 ? OSErr(size) : OSErr(paramErr);
    if (uint64_t(size) > std::numeric_limits<uint32_t>::max())
        return paramErr;
    // An index, not a pointer, because resize can move the buffer.
    const size_t at = file.size();
    file.resize(at + kRecordLengthSize + size_t(size));
    be::Put32(file.data() + at, uint32_t(size));
    const long err =
        image->Flatten(file.data() + at + kRecordLengthSize, static_cast<unsigned long>(size));
    return err == 0 ? OSErr(noErr) : OSErr(err);
}

} // namespace

void SPrevDataSwapHostToBig(const SPrevData& h, uint8_t out[SPrevData::kStoredSize]) {
    // Clears the gaps that no field covers, such as the four bytes before the tone channel at
    // 0x028.
    std::memset(out, 0, SPrevData::kStoredSize);
    be::Put32(out + kVersionOffset, h.version);
    be::PutDouble(out + kAreaOffset, h.areaLeft);
    be::PutDouble(out + kAreaOffset + 8, h.areaTop);
    be::PutDouble(out + kAreaOffset + 16, h.areaWidth);
    be::PutDouble(out + kAreaOffset + 24, h.areaHeight);
    be::Put16(out + kToneChannelOffset, uint16_t(h.toneChannel));
    out[kZoomedOffset] = h.zoomed;
    be::PutDouble(out + kZoomCropOffset, h.zoomCrop.top);
    be::PutDouble(out + kZoomCropOffset + 8, h.zoomCrop.left);
    be::PutDouble(out + kZoomCropOffset + 16, h.zoomCrop.bottom);
    be::PutDouble(out + kZoomCropOffset + 24, h.zoomCrop.right);
    for (size_t i = 0; i < h.filmBlock.size(); ++i)
        be::Put32(out + kFilmBlockOffset + 4 * i, h.filmBlock[i]);
    be::Put32(out + kImageCountOffset, h.imageCount);
    out[kExtraFirstOffset] = h.extraFirst;
    out[kMultiCropOffset] = h.multiCrop;
    for (size_t i = 0; i < SPrevData::kBackLightFrames; ++i)
        be::Put32(out + kBackLightOffset + 4 * i, h.frameBackLight[i]);
}

void SPrevDataSwapBigToHost(const uint8_t in[SPrevData::kStoredSize], SPrevData& h) {
    h.version = be::Get32(in + kVersionOffset);
    h.areaLeft = be::GetDouble(in + kAreaOffset);
    h.areaTop = be::GetDouble(in + kAreaOffset + 8);
    h.areaWidth = be::GetDouble(in + kAreaOffset + 16);
    h.areaHeight = be::GetDouble(in + kAreaOffset + 24);
    h.toneChannel = int16_t(be::Get16(in + kToneChannelOffset));
    h.zoomed = in[kZoomedOffset];
    h.zoomCrop.top = be::GetDouble(in + kZoomCropOffset);
    h.zoomCrop.left = be::GetDouble(in + kZoomCropOffset + 8);
    h.zoomCrop.bottom = be::GetDouble(in + kZoomCropOffset + 16);
    h.zoomCrop.right = be::GetDouble(in + kZoomCropOffset + 24);
    for (size_t i = 0; i < h.filmBlock.size(); ++i)
        h.filmBlock[i] = be::Get32(in + kFilmBlockOffset + 4 * i);
    h.imageCount = be::Get32(in + kImageCountOffset);
    h.extraFirst = in[kExtraFirstOffset];
    h.multiCrop = in[kMultiCropOffset];
    for (size_t i = 0; i < SPrevData::kBackLightFrames; ++i)
        h.frameBackLight[i] = be::Get32(in + kBackLightOffset + 4 * i);
}

void GetBackLightStatus(std::span<const uint32_t> perView,
                        std::array<uint32_t, SPrevData::kBackLightFrames>& out) {
    // Entries past the last view keep their old values: with 4 views, entries 4 to 12 are not
    // touched.
    const size_t n = std::min(perView.size(), out.size());
    std::copy_n(perView.begin(), n, out.begin());
}

bool IsPreviewOfLightPath(EImageClass imageClass, uint32_t lightPath) {
    // The two tests must agree: a film class matches path 1 only, and another class matches any
    // path but 1, so a flatbed image with path 0 gives false == false, which is true.
    const bool film = imageClass == kImageClassFilm || imageClass == kImageClassFilmZoom;
    return film == (lightPath == 1);
}

OSErr WritePreviewFile(const std::string& path, const SPrevData& header,
                       std::span<CImage* const> images, int* systemError) {
    if (systemError)
        *systemError = 0;
    const size_t wanted = size_t(header.extraFirst != 0) + size_t(header.imageCount);
    if (images.size() != wanted)
        return paramErr;
    std::vector<uint8_t> file(SPrevData::kStoredSize);
    SPrevDataSwapHostToBig(header, file.data());
    // Every record is built in memory before the disk is touched, so an image that cannot be
    // flattened leaves the existing file alone.
    for (CImage* image : images)
        if (const OSErr err = AppendRecord(file, image))
            return err;
    if (const int error = fv::files::ReplaceFileWhole(path, file)) {
        if (systemError)
            *systemError = error;
        return ErrnoToOSErr(error);
    }
    return noErr;
}

OSErr ParsePreviewFile(const uint8_t* bytes, size_t size, bool firstOnly, SPreviewFile& out) {
    if (size < SPrevData::kStoredSize)
        return eofErr;
    SPreviewFile read;
    SPrevDataSwapBigToHost(bytes, read.header);
    // Added in 64 bits so that an extra record plus a count of 0xFFFFFFFF does not wrap to 0. No
    // memory is reserved from the count; one that is too high runs into the length checks below.
    const uint64_t records = uint64_t(read.header.extraFirst != 0) + read.header.imageCount;
    // A preview file always holds an image, a blank one at least.
    if (records == 0)
        return paramErr;
    size_t at = SPrevData::kStoredSize;
    for (uint64_t i = 0; i < records; ++i) {
        // The position never passes size, so this subtraction cannot wrap. A header and one
        // 1000-byte image need 392 + 4 + 1000 = 1396 bytes.
        if (size - at < kRecordLengthSize)
            return eofErr;
        const uint32_t length = be::Get32(bytes + at);
        at += kRecordLengthSize;
        if (size - at < length)
            return eofErr;
        OSErr refused = noErr;
        std::unique_ptr<CImage> image(CImage::UnflattenImage(bytes + at, length, &refused));
        if (!image)
            return refused != noErr ? refused : OSErr(paramErr);
        read.images.push_back(std::move(image));
        at += length;
        // The header keeps the full count, so after this break it can exceed images.size(); later
        // records are not checked.
        if (firstOnly)
            break;
    }
    out = std::move(read);
    return noErr;
}

OSErr ReadPreviewFile(const std::string& path, bool firstOnly, SPreviewFile& out) {
    std::vector<uint8_t> file;
    if (const int error = fv::files::ReadFileWhole(path, kPreviewFileLimit, file))
        return error == ENOENT ? OSErr(fnfErr) : ErrnoToOSErr(error);
    const OSErr err = ParsePreviewFile(file.data(), file.size(), firstOnly, out);
    // Only bad contents move the file; a read error returns above and leaves it in place.
    if (err != noErr)
        fv::files::SetAsideDamaged(path);
    return err;
}
