// The saved preview files: the last preview (shown again at the next start) and the un-zoomed
// preview (to come back from a zoom preview). Both are a 392-byte big-endian header followed
// by image records, each a big-endian byte count and a flattened image; in film thumbnail
// mode the whole-holder preview comes first as an extra record, then one image per frame.
//
// A file is written whole beside its place and renamed into place, so a full disk keeps the
// older file. A file is read only as far as its counts and lengths agree with it; one that
// does not (short, a count past its end, an image record that is refused) is renamed to
// "<name>.damaged" and read as no file.
#pragma once

#include "core/types/TRect.h"
#include "pipeline/image/CImage.h"
#include "toolbox/MacTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct SPrevData {
    static constexpr size_t kStoredSize = 392;
    static constexpr uint32_t kVersion = 8;
    // Per-frame backlight choices kept; frames past this many are not stored.
    static constexpr size_t kBackLightFrames = 13;

    uint32_t version = kVersion; // not checked when reading
    double areaLeft = 0.0;       // the preview area, pixels at the preview resolution
    double areaTop = 0.0;
    double areaWidth = 0.0;
    double areaHeight = 0.0;
    int16_t toneChannel = 0;
    uint8_t zoomed = 0;
    TRect<double> zoomCrop;
    // Film only: thumbnail maximum (thumbnail mode) or the preview-cut flag; focused
    // thumbnail; the check mask (bit n - 1 = frame n, so frames n and n + 32 share a bit).
    std::array<uint32_t, 3> filmBlock{};
    uint32_t imageCount = 0; // records after the optional extra one
    uint8_t extraFirst = 0;  // an extra record (the whole-holder preview) comes first
    uint8_t multiCrop = 0;   // the view was in multi-crop mode with a preview image
    std::array<uint32_t, kBackLightFrames> frameBackLight{};
};

void SPrevDataSwapHostToBig(const SPrevData& header, uint8_t out[SPrevData::kStoredSize]);
void SPrevDataSwapBigToHost(const uint8_t in[SPrevData::kStoredSize], SPrevData& header);

// Copies the backlight choices of the views, in view order, into the header's entries; views
// past the 13th have no entry and are left out (GetBackLightStatus).
void GetBackLightStatus(std::span<const uint32_t> perView,
                        std::array<uint32_t, SPrevData::kBackLightFrames>& out);

// Whether a preview image belongs to the light path (1 film: film classes; else flatbed).
bool IsPreviewOfLightPath(EImageClass imageClass, uint32_t lightPath);

// Writes the header and the images' records whole: the extra image first when the header
// says so, then `imageCount` images. noErr, paramErr when the images do not match the
// header's counts, the image's flatten error, or the write's error (the old file then stays),
// whose errno value lands in `systemError` when given (0 for the other errors).
OSErr WritePreviewFile(const std::string& path, const SPrevData& header,
                       std::span<CImage* const> images, int* systemError = nullptr);

// A file read back: its header and its images in file order (the extra one first).
struct SPreviewFile {
    SPrevData header;
    std::vector<std::unique_ptr<CImage>> images;
};

// Reads a preview file's contents; `out` is written only on success: noErr, or eofErr,
// paramErr or the image's refusal for contents that cannot be a preview file.
OSErr ParsePreviewFile(const uint8_t* bytes, size_t size, bool firstOnly, SPreviewFile& out);
// Reads a preview file. `firstOnly` stops after the first image record (the whole view
// needs no more). noErr, fnfErr when there is none, or the reason a damaged file was put
// aside (eofErr, paramErr, or the image's refusal).
OSErr ReadPreviewFile(const std::string& path, bool firstOnly, SPreviewFile& out);
