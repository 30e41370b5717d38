/*
 * Loads and saves the main window's state as resources of the settings file. Saving converts the
 * record to its stored form and writes it together with the simple block. Loading reverses that
 * and falls back to the defaults when the stored record cannot be used; the bytes that were read
 * are then copied aside first, and both saved previews are deleted.
 */
#include "ui/main/settings/UiInfoFile.h"

#include "core/support/CCommonRoutine.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/PrivateCaps.h"
#include "toolbox/MacErrors.h"
#include "toolbox/PrivateFiles.h"
#include "twain/TWAIN.h"
#include "ui/main/settings/SavedFilePaths.h"

#include <string>

namespace {

// Loading goes on whatever happens here: a settings path that cannot be found ends it quietly, and
// a failed write is only reported.
void KeepAside(const FSSpec& settings, const std::vector<uint8_t>& bytes) {
    std::string path;
    if (fv::files::SpecToPath(settings, path) != noErr)
        return;
    const std::string aside = path + kUiInfoAsideSuffix;
    if (const int error = fv::files::ReplaceFileWhole(aside, bytes))
        fv::files::ReportRefused(aside, fv::files::ErrnoReason(error));
}

} // namespace

OSErr LoadUiInfo(const FSSpec& settings, short id, unsigned long expectedSize,
                 std::vector<uint8_t>& out) {
    std::vector<uint8_t> bytes;
    if (const OSErr err = GetWholeResource(settings, kUiInfoResType, id, bytes))
        return err;
    // The bytes are handed over even when the size is wrong, so that the caller can keep them
    // aside; an expected size of 0 accepts any length.
    if (expectedSize != 0 && bytes.size() != expectedSize) {
        out = std::move(bytes);
        return kUiInfoSizeErr;
    }
    out = std::move(bytes);
    return noErr;
}

OSErr SaveUiInfoRecords(const FSSpec& settings, std::span<const uint8_t> windowRecord,
                        std::span<const uint8_t> simpleBlock) {
    const std::span<const uint8_t> records[] = {windowRecord, simpleBlock};
    const short ids[] = {kUiInfoWindowID, kUiInfoSimpleID};
    for (size_t i = 0; i < 2; ++i) {
        // An empty span leaves the stored resource as it is.
        if (records[i].empty())
            continue;
        if (!SetResource(settings, kUiInfoResType, ids[i], const_cast<uint8_t*>(records[i].data()),
                         records[i].size()))
            return ioErr;
    }
    return noErr;
}

OSErr SaveSettingRecords(const FSSpec& settings, const SUiInfo& record,
                         std::span<const uint8_t> simpleBlock) {
    // Nothing is saved while this capability is non-zero, and that still counts as success.
    if (CCapMgr::GetCapValue(kCapUIOffMode, TWTY_UINT32) != 0)
        return noErr;
    uint8_t stored[SUiInfo::kStoredSize];
    GetUIInfoSwapHostToBig(record, stored);
    return SaveUiInfoRecords(settings, stored, simpleBlock);
}

SLoadedUiInfo LoadSettingRecords(const FSSpec& settings, uint32_t currentLightPath,
                                 uint32_t currentFilmType, const SUiInfoDefaults& defaults) {
    SLoadedUiInfo loaded;
    std::vector<uint8_t> bytes;
    const OSErr err = LoadUiInfo(settings, kUiInfoWindowID, SUiInfo::kStoredSize, bytes);
    if (err == noErr || err == kUiInfoSizeErr) {
        SUiInfo stored;
        if (err == noErr && SetUIInfoSwapBigToHost(bytes.data(), bytes.size(), stored)) {
            loaded.storedNotJapanese = stored.notJapanese;
            if (stored.version == SUiInfo::kVersion) {
                // The caller's current light path and film type replace the stored ones.
                stored.lightPath = currentLightPath;
                stored.filmType = currentFilmType;
                loaded.record = stored;
                loaded.fromFile = true;
            }
        }
        // Reached with a wrong size, an unusable tone record or another version. When the resource
        // could not be read at all there are no bytes to keep.
        if (!loaded.fromFile)
            KeepAside(settings, bytes);
    }
    if (!loaded.fromFile) {
        SetDefaultUiInfo(loaded.record, defaults);
        // Saved previews belong to the settings they were made with.
        DeletePreviewImage(0);
        DeletePreviewImage(1);
        return loaded;
    }
    std::vector<uint8_t> simple;
    // Any size is taken, and a block that cannot be read does not fail the load.
    if (LoadUiInfo(settings, kUiInfoSimpleID, 0, simple) == noErr)
        loaded.simpleBlock = std::move(simple);
    return loaded;
}
