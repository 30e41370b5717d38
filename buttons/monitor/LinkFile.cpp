/*
 * Reads the toolbox application's identifiers from a string list resource. The folder overload
 * opens the file, hands the raw resource bytes to LinkListItems and restores the previous resource
 * file; the other overload first looks up the folder.
 */
#include "buttons/monitor/LinkFile.h"

#include "buttons/monitor/StateFile.h"

#include "toolbox/Files.h"
#include "toolbox/Folders.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

namespace fv::buttons {

std::vector<std::string> LinkListItems(const uint8_t* data, size_t size) {
    std::vector<std::string> items;
    if (size < 2)
        return items;
    const size_t count = size_t(data[0]) << 8 | data[1];
    size_t at = 2;
    for (size_t i = 0; i < count && at < size; ++i) {
        const size_t length = data[at];
        // The bytes 0, 2, 3, 'a', 'b', 'c', 0 give just "abc": the count is 2, but the second
        // length is 0. A length beyond the remaining bytes ends the list too.
        if (length == 0 || size - at - 1 < length)
            break;
        items.emplace_back(reinterpret_cast<const char*>(data + at + 1), length);
        at += 1 + length;
    }
    return items;
}

bool GetBundleIDFromLinkFile(const std::string& preferencesFolder, std::vector<std::string>& ids) {
    ids.clear();
    FSSpec spec{};
    const std::string path = preferencesFolder + "/" + kModelFolderName + "/" + kLinkFileName;
    if (fv::files::PathToSpec(path, spec) != noErr)
        return false;
    const ResFileRefNum previous = CurResFile();
    const ResFileRefNum file = FSpOpenResFile(&spec, fsRdPerm);
    if (file == -1) {
        UseResFile(previous);
        return false;
    }
    // A file without the list still answers true, with ids empty.
    if (Handle list = Get1Resource('STR#', kLinkListID)) {
        HLock(list);
        ids = LinkListItems(reinterpret_cast<const uint8_t*>(*list), size_t(GetHandleSize(list)));
        HUnlock(list);
    }
    CloseResFile(file);
    UseResFile(previous);
    return true;
}

bool GetBundleIDFromLinkFile(std::vector<std::string>& ids) {
    std::string prefs;
    if (fv::folders::FindFolderPath(kLocalDomain, kPreferencesFolderType, false, prefs) != noErr) {
        ids.clear();
        return false;
    }
    return GetBundleIDFromLinkFile(prefs, ids);
}

} // namespace fv::buttons
