#include "core/controller/SettingsFile.h"

#include "classlib/LException.h"
#include "core/controller/CIop.h"
#include "core/support/CCommonRoutine.h"
#include "core/support/ReplaceFile.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CTwException.h"
#include "core/twain/PrivateCaps.h"
#include "toolbox/MacErrors.h"
#include "toolbox/PrivateFiles.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fv::settings {

namespace {

using enum ECapField;

constexpr SCapField kBaseFields[] = {
    {8, kCapColorMode, kLong},                // colour mode
    {12, 0x1118, kFixed},                     // x resolution
    {16, 0x1119, kFixed},                     // y resolution
    {20, 0x1122, kLong},                      // paper size
    {24, kCapUnits, kLong},                   // units of the user interface
    {28, kCapDescreen, kLong},                // descreen on
    {32, kCapUnsharp, kLong},                 // unsharp mask on
    {36, kCapDustRemoval, kLong},             // dust removal
    {40, kCapColorSetting, kLong},            // colour setting
    {44, kCapSavedColorSetting, kLong},       // saved colour setting
    {48, kCapSavedGrayColorSetting, kLong},   // saved colour setting for gray and line art
    {52, kCapColorDocument, kLong},           // colour document
    {56, kCapPreviewAtStart, kLong},          // preview type
    {60, kCapAutoTone, kLong},                // automatic tone adjustment
    {64, kCapAutoQuit, kLong},                // quit after the scan
    {68, kCapAutoToneApplied, kLong},         // automatic-tone processing
    {72, kCapNegaPosi, kLong},                // negative film
    {76, 0x1123, kFixed},                     // threshold
    {80, ICAP_LIGHTPATH, kLong},              // light path
    {84, 0x1100, kLong},                      // auto-bright
    {88, kCapCalibrateEveryScan, kLong},      // calibrate before every scan
    {92, kCapMultiPhotoResolution, kLong},    // multi-photo resolution
    {96, kCapMultiPhotoDescreen, kLong},      // multi-photo descreen
    {100, kCapCropPreference, kLong},         // preview crop type
    {104, kCapWhiteFrame, kLong},             // white frame
    {108, kCapHighQuality, kLong},            // high quality mode
    {112, kCapFading, kLong},                 // fading correction level
    {116, kCapGrain, kLong},                  // grain correction level
    {124, kCapBacklight, kLong},              // backlight correction level
    {128, kCapApplyHighBits, kLong},          // apply the high bits
    {132, kCapSoundFile, kFileSpec},          // scan-end sound file
    {204, kCapSoundOn, kLong},                // scan-end sound on
    {278, kCapTempFolder, kFileSpec},         // folder for temporary files
    {348, kCapMatchToMonitor, kLong},         // match to the monitor
    {352, kCapInputProfileFlatbed, kProfile}, // source profile
    {992, kCapOutputProfile, kProfile},       // output profile
    {1640, kCapFixedResolution, kLong},       // fixed input resolution
    {1644, kCapThumbnailSize, kLong},         // thumbnail size
    {1648, kCapFreeResolution, kLong},        // free resolution
    {1652, kCapPrintResolution, kLong},       // print resolution
    {1656, kCapScreenResolution, kLong},      // screen resolution
};

constexpr SCapField kFilmFields[] = {
    {1664, kCapFilmType, kLong},                // film type
    {1668, kCapFilmSize, kLong},                // film size
    {1672, kCapExposureMode, kLong},            // exposure mode
    {1676, kCapExposureRatio, kLong},           // manual exposure value
    {1680, kCapFixedExposure, kLong},           // exposure locked
    {1684, kCapLampOffCount, kLong},            // lamp-off count
    {1688, kCapThumbnailView, kLong},           // thumbnail mode
    {1692, kCapColorFilmColorMode, kLong},      // colour mode for colour film
    {1696, kCapMonoFilmColorMode, kLong},       // colour mode for monochrome film
    {1700, kCapFlatbedColorMode, kLong},        // colour mode for the flatbed
    {1704, kCapFilmMultiResolution, kLong},     // multi-frame output resolution
    {1708, kCapInputProfileNegative, kProfile}, // negative film profile
    {2348, kCapInputProfilePositive, kProfile}, // positive film profile
    {2988, kCapSilentMode, kLong},              // device option
    {2992, kCapFilmFreeResolution, kLong},      // film output resolution
};

// The numeric fields of the 128-byte profile header by the layout its version names.
constexpr uint32_t kIccHeaderLongs[] = {0,  4,  8,  12, 16, 20, 36, 40, 44,
                                        48, 52, 56, 60, 64, 68, 72, 76, 80};
constexpr uint32_t kIccHeaderShorts[] = {24, 26, 28, 30, 32, 34}; // creation date and time
constexpr uint32_t kColorSync1HeaderLongs[] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48};
constexpr uint32_t kColorSync1HeaderShorts[] = {52, 54, 56, 58, 60, 62}; // white and black
// Size, colour-management-module type and version: all a header of another version shares.
constexpr uint32_t kCommonHeaderLongs[] = {0, 4, 8};
constexpr uint32_t kHeaderVersionOffset = 8;
constexpr uint32_t kColorSync1Version = 0x00000100;
constexpr uint32_t kIcc2Version = 0x02000000;
constexpr uint32_t kIcc4Version = 0x04000000;

uint32_t BigLong(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void PutBigLong(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void Short_SwapBigToHost(uint8_t* p) {
    const uint16_t v = uint16_t(p[0] << 8 | p[1]);
    std::memcpy(p, &v, sizeof v);
}

void Short_SwapHostToBig(uint8_t* p) {
    uint16_t v = 0;
    std::memcpy(&v, p, sizeof v);
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void SwapProfileHeader(uint8_t* header, uint32_t version, bool toHost) {
    std::span<const uint32_t> longs = kCommonHeaderLongs;
    std::span<const uint32_t> shorts;
    if (version == kColorSync1Version) {
        longs = kColorSync1HeaderLongs;
        shorts = kColorSync1HeaderShorts;
    } else if (version == kIcc2Version || version == kIcc4Version) {
        longs = kIccHeaderLongs;
        shorts = kIccHeaderShorts;
    }
    for (uint32_t offset : longs)
        toHost ? Long_SwapBigToHost(header + offset) : Long_SwapHostToBig(header + offset);
    for (uint32_t offset : shorts)
        toHost ? Short_SwapBigToHost(header + offset) : Short_SwapHostToBig(header + offset);
}

void SwapFileSpec(uint8_t* spec, bool toHost) {
    toHost ? Short_SwapBigToHost(spec) : Short_SwapHostToBig(spec);
    toHost ? Long_SwapBigToHost(spec + 2) : Long_SwapHostToBig(spec + 2);
}

uint32_t FieldSize(ECapField kind) {
    switch (kind) {
    case kFileSpec:
        return kFileSpecFieldSize;
    case kProfile:
        return kProfileFieldSize;
    case kLong:
    case kFixed:
        break;
    }
    return 4;
}

// The platform's code for a write that failed; the user learns which file and why.
OSErr WriteFailed(const std::string& path, int error) {
    fv::files::ReportRefused(path, fv::files::ErrnoReason(error));
    return ErrnoToOSErr(error);
}

} // namespace

std::span<const SCapField> BaseCapFields() {
    return kBaseFields;
}
std::span<const SCapField> FilmCapFields() {
    return kFilmFields;
}

uint32_t HostLong(const uint8_t* block, uint32_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, block + offset, sizeof v);
    return v;
}

void SetHostLong(uint8_t* block, uint32_t offset, uint32_t value) {
    std::memcpy(block + offset, &value, sizeof value);
}

void Long_SwapBigToHost(uint8_t* field) {
    SetHostLong(field, 0, BigLong(field));
}

void Long_SwapHostToBig(uint8_t* field) {
    PutBigLong(field, HostLong(field, 0));
}

// The value word holds a TW_FIX32 as it lies in memory: whole part first, then the fraction;
// each half keeps its place and changes its order.
void Fix32_SwapBigToHost(uint8_t* field) {
    Short_SwapBigToHost(field);
    Short_SwapBigToHost(field + 2);
}

void Fix32_SwapHostToBig(uint8_t* field) {
    Short_SwapHostToBig(field);
    Short_SwapHostToBig(field + 2);
}

void CmmSwapBigToHost(uint8_t* record) {
    uint8_t* header = record + kProfileHeaderOffset;
    SwapProfileHeader(header, BigLong(header + kHeaderVersionOffset), true);
}

void CmmSwapHostToBig(uint8_t* record) {
    uint8_t* header = record + kProfileHeaderOffset;
    SwapProfileHeader(header, HostLong(header, kHeaderVersionOffset), false);
}

void StoreCapFields(std::span<const SCapField> fields, uint8_t* block) {
    for (const SCapField& f : fields) {
        switch (f.kind) {
        case kLong:
        case kFixed:
            SetHostLong(block, f.offset, CCapMgr::GetCapValue(f.capID, -1));
            break;
        case kFileSpec:
        case kProfile:
            if (const void* bytes = CCapMgr::GetCapPtr(f.capID))
                std::memcpy(block + f.offset, bytes, FieldSize(f.kind));
            else
                std::memset(block + f.offset, 0, FieldSize(f.kind));
            break;
        }
    }
}

void ApplyCapFields(std::span<const SCapField> fields, const uint8_t* block) {
    for (const SCapField& f : fields) {
        switch (f.kind) {
        case kLong:
        case kFixed:
            CCapMgr::SetCapValue(f.capID, HostLong(block, f.offset), -1);
            break;
        case kFileSpec:
        case kProfile:
            CCapMgr::SetCapPtr(f.capID, block + f.offset);
            break;
        }
    }
}

void SwapCapFields(std::span<const SCapField> fields, uint8_t* block, bool toHost) {
    for (const SCapField& f : fields) {
        uint8_t* field = block + f.offset;
        switch (f.kind) {
        case kLong:
            toHost ? Long_SwapBigToHost(field) : Long_SwapHostToBig(field);
            break;
        case kFixed:
            toHost ? Fix32_SwapBigToHost(field) : Fix32_SwapHostToBig(field);
            break;
        case kFileSpec:
            SwapFileSpec(field, toHost);
            break;
        case kProfile:
            toHost ? CmmSwapBigToHost(field) : CmmSwapHostToBig(field);
            break;
        }
    }
}

OSErr ReplaceDataFork(const FSSpec& file, const void* data, size_t size) {
    std::string path;
    const OSErr err = fv::files::SpecToPath(file, path);
    if (err != noErr)
        return err;
    const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(data), data ? size : 0);
    if (const int error = fv::files::ReplaceFileWhole(path, bytes))
        return WriteFailed(path, error);
    return noErr;
}

OSErr SetAsideDataFork(const FSSpec& file) {
    std::string path;
    const OSErr err = fv::files::SpecToPath(file, path);
    if (err != noErr)
        return err;
    // The copy replaces whatever has the copy's name (a link there is not followed), and the
    // damaged fork is emptied only once the copy is safe.
    const std::string aside = path + kSetAsideSuffix;
    if (const int error = fv::files::CopyFileWhole(path, aside))
        return WriteFailed(error == EINVAL || error == ELOOP ? path : aside, error);
    if (const int error = fv::files::ReplaceFileWhole(path, {}))
        return WriteFailed(path, error);
    return noErr;
}

} // namespace fv::settings

namespace {

using namespace fv::settings;

// A block from kNewPtr, freed at the end of the scope.
struct StBlock {
    explicit StBlock(unsigned long size) : bytes(reinterpret_cast<uint8_t*>(kNewPtr(long(size)))) {}
    ~StBlock() { kDisposePtr(reinterpret_cast<char*>(bytes)); }
    StBlock(const StBlock&) = delete;
    StBlock& operator=(const StBlock&) = delete;
    uint8_t* bytes;
};

} // namespace

unsigned long CIop::GetFVCapDataSize() {
    return kCapBlockSize;
}

bool CIop::LoadCapabilitiesSelf(const void* block) {
    const auto* b = static_cast<const uint8_t*>(block);
    if (HostLong(b, 0) != kCapBlockSignature || HostLong(b, 4) != kCapBlockVersion)
        return false;
    ApplyCapFields(BaseCapFields(), b);
    return true;
}

bool CIop::SaveCapabilitiesSelf(void* block) {
    auto* b = static_cast<uint8_t*>(block);
    // Reserved ranges are written as zeros.
    std::memset(b, 0, kCapBlockSize);
    SetHostLong(b, 0, kCapBlockSignature);
    SetHostLong(b, 4, kCapBlockVersion);
    StoreCapFields(BaseCapFields(), b);
    return true;
}

void CIop::LoadCapSwapBigToHost(void* block) {
    auto* b = static_cast<uint8_t*>(block);
    Long_SwapBigToHost(b);
    Long_SwapBigToHost(b + 4);
    SwapCapFields(BaseCapFields(), b, true);
}

void CIop::SaveCapSwapHostToBig(void* block) {
    auto* b = static_cast<uint8_t*>(block);
    Long_SwapHostToBig(b);
    Long_SwapHostToBig(b + 4);
    SwapCapFields(BaseCapFields(), b, false);
}

bool CIop::LoadCapabilities() {
    try {
        const unsigned long size = GetFVCapDataSize();
        StBlock block(size);
        if (!block.bytes)
            return false;
        FSSpec spec{};
        if (GetPrefFileSpec(spec, false) != noErr)
            return false;
        long count = long(size);
        {
            StOpenDataFork fork;
            if (FSpOpenDF(&spec, fsRdPerm, fork.out()) != noErr)
                return false;
            const OSErr err = FSRead(fork.get(), &count, block.bytes);
            if (err != noErr && err != eofErr)
                return false;
        }
        // A settings file that holds only records of its resource fork has no block yet.
        if (count == 0)
            return false;
        LoadCapSwapBigToHost(block.bytes);
        if (static_cast<unsigned long>(count) == size && ApplyWhole(block.bytes))
            return true;
        // A block too short, of another kind or damaged: kept aside for the user, and the
        // defaults stay.
        SetAsideDataFork(spec);
        return false;
    } catch (const CTwException&) {
        return false;
    } catch (const LException&) {
        return false;
    }
}

bool CIop::ApplyWhole(const void* block) {
    StBlock current(GetFVCapDataSize());
    if (!current.bytes || !SaveCapabilitiesSelf(current.bytes))
        return false;
    try {
        return LoadCapabilitiesSelf(block);
    } catch (const CTwException&) {
        // A value its capability refuses: the values applied before it are taken back.
        LoadCapabilitiesSelf(current.bytes);
        return false;
    }
}

bool CIop::SaveCapabilities() {
    try {
        const unsigned long size = GetFVCapDataSize();
        StBlock block(size);
        if (!block.bytes)
            return false;
        FSSpec spec{};
        // Creates a missing settings file with its type, creator and icon.
        if (GetPrefFileSpec(spec, true) != noErr)
            return false;
        if (!SaveCapabilitiesSelf(block.bytes))
            return false;
        SaveCapSwapHostToBig(block.bytes);
        return ReplaceDataFork(spec, block.bytes, size) == noErr;
    } catch (const CTwException&) {
        return false;
    } catch (const LException&) {
        return false;
    }
}

short CIop::LoadDefultPrefsFolder(FSSpec* spec) {
    short vRefNum = 0;
    long dirID = 0;
    const short err = kFindPrefDriverFolder(&vRefNum, &dirID, false);
    if (err != noErr)
        return err;
    *spec = FSSpec{};
    spec->vRefNum = vRefNum;
    spec->parID = int32_t(dirID);
    return noErr;
}
