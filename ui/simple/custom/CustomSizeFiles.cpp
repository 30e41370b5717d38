/*
 * Keeps the user's own sizes on disk, one file of fixed-size big-endian records for each purpose
 * class and language. Saving flattens the custom sub-items of a purpose item and sorts them into
 * the two files by class; loading drops the item's custom sizes and rebuilds them from the files
 * that fit its purpose. CustomSizeFolder supplies the folder both directions need. A file is
 * accepted as a whole or not at all, and one that is refused is set aside so that a later save
 * doesn't overwrite it.
 */
#include "ui/simple/custom/CustomSizeFiles.h"

#include "core/support/CCommonRoutine.h"
#include "core/support/ReplaceFile.h"
#include "core/types/UGeometry.h"
#include "toolbox/MacErrors.h"
#include "toolbox/PrivateFiles.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr size_t kRecordSize = SAdvItemDesc::kStoredSize;
// Stored name: a length byte and at most 63 characters.
constexpr size_t kNameOffset = 8;
// One length byte and 63 characters fill a 64-byte name field; a larger length would reach past
// it.
constexpr uint8_t kMaxNameLength = 63;
// No file the system writes holds more than the sizes of a purpose.
constexpr size_t kMaxRecords = kMaxCustomSizes;

bool KnownUnits(uint32_t units) {
    return units == simitem::kUnitsInches || units == simitem::kUnitsCentimetres ||
           units == simitem::kUnitsPixels;
}

// Refuses NaN and infinity as well as zero and negative lengths, all of which damaged bytes can
// produce.
bool SoundLength(double v) {
    return std::isfinite(v) && v > 0.0;
}

// What a purpose item keeps of its custom sizes, in order.
std::vector<COutputSizeItem*> CustomSizesOf(const CSimItem& purpose) {
    // The list is separate from the item's own, so callers may remove sub-items while walking it.
    // A missing sub-item list gives an empty result.
    std::vector<COutputSizeItem*> sizes;
    if (const auto* subs = purpose.GetSubItems())
        for (CSimItem* sub : *subs)
            if (auto* size = dynamic_cast<COutputSizeItem*>(sub); size && size->IsCustomItem())
                sizes.push_back(size);
    return sizes;
}

OSErr WriteClass(const std::string& path, const std::vector<SAdvItemDesc>& records,
                 uint32_t purposeClass) {
    std::vector<uint8_t> bytes;
    for (const SAdvItemDesc& r : records) {
        // A record whose class is neither print nor screen matches neither call and so reaches no
        // file.
        if (r.pourType != purposeClass)
            continue;
        const size_t at = bytes.size();
        bytes.resize(at + kRecordSize);
        AdvSwapHostToBig(r, bytes.data() + at);
    }
    // With no sizes left the file is deleted; otherwise the old sizes would return at the next
    // load. A file that was never there counts as success.
    if (bytes.empty()) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return ErrnoToOSErr(errno);
        return noErr;
    }
    // The bytes are complete before the file is touched, and they replace its whole content at
    // once.
    if (const int error = fv::files::ReplaceFileWhole(path, bytes))
        return ErrnoToOSErr(error);
    return noErr;
}

void AppendFile(CSimItem* purpose, const std::string& path) {
    std::vector<uint8_t> bytes;
    // The limit leaves room for a partial record after the last permitted one, since the parser
    // ignores such a remainder. One byte more would make another whole record. Other read errors,
    // such as a file that doesn't exist yet, simply add no sizes.
    if (const int error =
            fv::files::ReadFileWhole(path, kMaxRecords * kRecordSize + kRecordSize - 1, bytes)) {
        // Too large to be ours: kept for the user, and no sizes from it.
        if (error == EFBIG)
            fv::files::SetAsideDamaged(path);
        return;
    }
    std::vector<SAdvItemDesc> records;
    if (ParseCustomSizeFile(bytes.data(), bytes.size(), records) != noErr) {
        fv::files::SetAsideDamaged(path);
        return;
    }
    for (const SAdvItemDesc& r : records) {
        auto* item = new COutputSizeItem(r.desc);
        // The constructor receives only the inner description, so the class is set separately.
        // Without it the next save could not tell which file the size belongs to.
        item->SetPourType(r.pourType);
        purpose->AddSubItem(item);
    }
}

} // namespace

// Gives (0, 0) when nothing changed, whatever the current item, (0, 1) for a change with no
// current item and (1, 1) for a change with one.
uint32_t DistinguishPurposeParam(const SCustomItemData& data) {
    const uint16_t current = data.changed && data.currentItemID != 0 ? 1 : 0;
    return MakeUInt32_(current, data.changed ? 1 : 0);
}

// A class that is neither print nor screen gives an empty name, which callers must not append to a
// folder.
std::string CustomSizeFileName(uint32_t purposeClass, const std::string& language) {
    if (purposeClass == simitem::kPrintPurpose)
        return "PCustomFile_" + language;
    if (purposeClass == simitem::kScreenPurpose)
        return "SCustomFile_" + language;
    return {};
}

OSErr CustomSizeFolder(const std::string& language, std::string& folder) {
    // The language comes from the bundle's strings; it still must not lead out of the folder.
    if (language.empty() || language.find('/') != std::string::npos || language == "." ||
        language == "..")
        return paramErr;
    short vRefNum = 0;
    long dirID = 0;
    if (const OSErr err = kFindPrefDriverFolder(&vRefNum, &dirID, false))
        return err;
    std::string prefs;
    if (const OSErr err = fv::files::PathForDirID(int32_t(dirID), prefs))
        return err;
    const std::string path = prefs + "/Data_" + language;
    // An empty string means the folder can be used; any other text is the reason for refusal,
    // which is reported before the call fails.
    const std::string problem = fv::files::MakeOwnFolder(path, fv::files::kWritableByOthers);
    if (!problem.empty()) {
        fv::files::ReportRefused(path, problem);
        return permErr;
    }
    // Set only on success, so after an error the caller's string is unchanged.
    folder = path;
    return noErr;
}

OSErr ParseCustomSizeFile(const uint8_t* bytes, size_t size, std::vector<SAdvItemDesc>& out) {
    out.clear();
    // A size of 0 gives no records and no error, while two and a half records give two.
    const size_t count = size / kRecordSize;
    // A remainder after whole records is ignored; a file with bytes but not one whole record
    // is no file of sizes (it was cut short): saving over it would lose what it holds.
    if (count > kMaxRecords || (count == 0 && size > 0))
        return paramErr;
    // Records gather here and are handed over only at the end, so one bad record leaves the
    // caller's list empty instead of half filled.
    std::vector<SAdvItemDesc> records;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* record = bytes + i * kRecordSize;
        SAdvItemDesc desc;
        AdvSwapBigToHost(record, desc);
        // Id 0 marks an unused slot. It is skipped before the checks because its zero lengths
        // would otherwise condemn the whole file.
        if (desc.desc.id == 0)
            continue;
        // The name length is taken from the raw bytes: 63 passes and 64 refuses the file.
        if (record[kNameOffset] > kMaxNameLength || !KnownUnits(desc.desc.value3.AsUInt()) ||
            !SoundLength(desc.desc.value1.AsDouble()) || !SoundLength(desc.desc.value2.AsDouble()))
            return paramErr;
        records.push_back(desc);
    }
    out = std::move(records);
    return noErr;
}

OSErr SaveCustomSizes(const CSimItem& purpose, const std::string& folder,
                      const std::string& language) {
    std::vector<SAdvItemDesc> records;
    for (COutputSizeItem* size : CustomSizesOf(purpose)) {
        // The limit counts both classes together, so neither file can grow beyond the number of
        // records the parser accepts.
        if (records.size() == kMaxCustomSizes)
            break;
        SAdvItemDesc desc;
        size->Flatten(&desc);
        records.push_back(desc);
    }
    OSErr result = noErr;
    // Both files are attempted even if the first fails, and the first error is the one returned.
    for (uint32_t purposeClass : {simitem::kPrintPurpose, simitem::kScreenPurpose}) {
        const OSErr err = WriteClass(folder + "/" + CustomSizeFileName(purposeClass, language),
                                     records, purposeClass);
        if (result == noErr)
            result = err;
    }
    return result;
}

void AppendCustomSizes(CSimItem* purpose, const std::string& folder, const std::string& language) {
    auto* item = dynamic_cast<CPurposeItem*>(purpose);
    if (!item)
        return;
    // Old custom sizes go first, so loading twice doesn't double them. They go even when no file
    // can be read.
    for (COutputSizeItem* size : CustomSizesOf(*item))
        item->RemoveSubItem(size);
    // An item for either purpose loads both files, print sizes before screen sizes.
    if (item->IsPrintItem() || item->EitherPurpose())
        AppendFile(item, folder + "/" + CustomSizeFileName(simitem::kPrintPurpose, language));
    if (item->IsScreenItem() || item->EitherPurpose())
        AppendFile(item, folder + "/" + CustomSizeFileName(simitem::kScreenPurpose, language));
}

// Answers 0 for print, 1 for screen and -1 for neither. The flag selects which item type is
// expected; a null item or one of another type fails the cast and also gives -1.
int GetCustomItemResID(const CSimItem* item, bool isPurpose) {
    if (isPurpose) {
        const auto* purpose = dynamic_cast<const CPurposeItem*>(item);
        if (!purpose)
            return -1;
        if (purpose->IsPrintItem())
            return 0;
        return purpose->IsScreenItem() ? 1 : -1;
    }
    const auto* size = dynamic_cast<const COutputSizeItem*>(item);
    if (!size)
        return -1;
    if (size->GetPourType() == simitem::kPrintPurpose)
        return 0;
    return size->GetPourType() == simitem::kScreenPurpose ? 1 : -1;
}
