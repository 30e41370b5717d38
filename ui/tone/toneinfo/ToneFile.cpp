/*
 * Loads and saves one tone record as a whole file. Reading insists on the exact length, then
 * ParseToneFile swaps the bytes to host order and validates them. Writing swaps a copy and gives
 * ReplaceFileWhole a callback that sets the Finder information and icon on the temporary file.
 */
#include "ui/tone/toneinfo/ToneFile.h"

#include "core/support/CCommonRoutine.h"
#include "core/support/ReplaceFile.h"

#include <cstring>

namespace {

// Closes a data fork at the end of the scope.
class StFork {
public:
    ~StFork() {
        // The reference stays 0 until an open fills it in, and 0 is not closed.
        if (mRef)
            FSClose(mRef);
    }
    SInt16* out() { return &mRef; }
    SInt16 get() const { return mRef; }

private:
    SInt16 mRef = 0;
};

} // namespace

short ParseToneFile(const uint8_t* bytes, size_t size, EColorMode mode, SToneInfo& out) {
    if (!bytes || size != sizeof(SToneInfo))
        return kToneFileErr;
    SToneInfo info;
    // Copying avoids any alignment demand on the caller's bytes and leaves them unswapped.
    std::memcpy(&info, bytes, sizeof info);
    SetToneInfoSwapBigToHost(&info);
    if (info.version != kToneInfoVersion ||
        info.kind != (IsColorMode(mode) ? kToneKindColor : kToneKindGray)) {
        // A record of the other mode or another version is refused as such; anything that is
        // not a record at all is a damaged file.
        if (info.kind == kToneKindColor || info.kind == kToneKindGray)
            return kToneMismatchErr;
        return kToneFileErr;
    }
    // Version and kind already match here, so a failure means some field is out of range.
    if (!CheckToneInfo(info))
        return kToneFileErr;
    out = info;
    return noErr;
}

short ReadToneFile(const FSSpec& file, EColorMode mode, SToneInfo& out) {
    StFork fork;
    if (FSpOpenDF(&file, fsRdPerm, fork.out()) != noErr)
        return kToneFileErr;
    long length = 0;
    // A fork of 447 or 449 bytes is refused before anything is read.
    if (GetEOF(fork.get(), &length) != noErr || length != long(sizeof(SToneInfo)))
        return kToneFileErr;
    uint8_t bytes[sizeof(SToneInfo)];
    long count = sizeof bytes;
    // FSRead sets count to the bytes it delivered, so a short read is caught too.
    if (FSRead(fork.get(), &count, bytes) != noErr || count != long(sizeof bytes))
        return kToneFileErr;
    return ParseToneFile(bytes, sizeof bytes, mode, out);
}

short WriteToneFile(const FSSpec& file, const SToneInfo& info) {
    std::string path;
    if (fv::files::SpecToPath(file, path) != noErr)
        return kToneFileErr;
    // The swap works in place; a copy keeps info in host order for the kind test below.
    SToneInfo stored = info;
    GetToneInfoSwapHostToBig(&stored);
    const bool color = info.kind == kToneKindColor;
    const OSErr err = ReplaceFileWhole(path, &stored, sizeof stored, [&](const std::string& temp) {
        FSSpec spec{};
        if (const OSErr e = fv::files::PathToSpec(temp, spec))
            return e;
        FInfo finder{};
        FSpGetFInfo(&spec, &finder);
        finder.fdType = color ? kToneKindColor : kToneKindGray;
        finder.fdCreator = kToneFileCreator;
        if (const OSErr e = FSpSetFInfo(&spec, &finder))
            return e;
        return SetCustomIcon(spec, color ? kToneIconColor : kToneIconGray) ? OSErr(noErr)
                                                                           : OSErr(resNotFound);
    });
    return err == noErr ? short(noErr) : kToneFileErr;
}

bool ToneFileFilter(const SToneFileItem& item, short filterMode, OSType supportType,
                    const char* supportExtension) {
    if (filterMode != kToneFilterBrowser && filterMode != kToneFilterFavorites &&
        filterMode != kToneFilterRecents)
        return true;
    if (!item.isFileSystemItem || item.isFolder)
        return true;
    if (item.fileType == supportType)
        return true;
    // Only the last dot counts: in "a.b.adc" the text compared is "adc". A name without a dot is
    // not listed on its extension.
    const size_t dot = item.name.rfind('.');
    return dot != std::string::npos && supportExtension &&
           item.name.compare(dot + 1, std::string::npos, supportExtension) == 0;
}
