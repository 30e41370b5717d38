// The film exposure file: the automatic-exposure record of a film image (11 big-endian
// words), its three first-gamma tables (red, green, blue; 65,536 big-endian 16-bit entries
// each) and, to the end of the file, a flattened copy of the image area it was measured on.
// It keeps a film exposure across a zoom preview and while the exposure is locked.
//
// The file is written whole beside its place and renamed into place: an older, longer file
// never leaves its tail behind as a stale image copy, and a full disk keeps the older file.
// A file too short for its tables, with a table that is no curve of ours (one that turns
// back: every first gamma rises, or falls for a negative, with the input), or whose image
// copy is refused, is renamed to "<name>.damaged" and read as no file.
#pragma once

#include "core/types/ExposureRecord.h"
#include "core/types/GammaTable.h"
#include "pipeline/image/CImage.h"
#include "toolbox/MacTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

inline constexpr size_t kAGDataSize = 4 * kAGDataWords; // 0x2C
inline constexpr size_t kAGGammaEntries = kGammaEntries;
inline constexpr size_t kAGGammaTableSize = 2 * kAGGammaEntries;                  // 0x20000
inline constexpr size_t kAGImageCopyOffset = kAGDataSize + 3 * kAGGammaTableSize; // 0x6002C

using SAGData = std::array<uint32_t, kAGDataWords>;

// The first-gamma tables of a film image, red, green and blue.
struct SFirstGamma {
    const uint16_t* red = nullptr;
    const uint16_t* green = nullptr;
    const uint16_t* blue = nullptr;
};

// Writes the file from a film image's record, tables and area copy (`copy` may be null: the
// file then ends after the tables). noErr, or the error of flattening or writing.
OSErr WriteAGFile(const std::string& path, const SAGData& record, const SFirstGamma& tables,
                  CImage* copy);
// What saving a non-film image does: the file is created empty when it is missing, and an
// existing one is left as it is.
OSErr TouchAGFile(const std::string& path);

// Tables to read into (each 65,536 entries), or null to skip them.
struct SFirstGammaOut {
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
};

// Reads the file's contents as below; nothing is written to the outputs on failure: noErr,
// eofErr for contents too short for the tables, paramErr for a table that turns back, or the
// image copy's refusal.
OSErr ParseAGFile(const uint8_t* bytes, size_t size, SAGData* record, const SFirstGammaOut* tables,
                  std::unique_ptr<CImage>* copyOut);
// Reads the file: the record into `record` when given, the tables into `tables` when given,
// and the image copy into `copyOut` when asked (null there when the file holds none or a copy
// that is not a film image). noErr, fnfErr, eofErr for a file that holds no exposure yet, or
// the reason a damaged file was put aside.
OSErr ReadAGFile(const std::string& path, SAGData* record, const SFirstGammaOut* tables,
                 std::unique_ptr<CImage>* copyOut);
