/*
 * Builds the full paths of the main window's saved files, and checks for or deletes some of them.
 * Each operation goes through SavedFilePath, which joins a name from the string list to the driver
 * preferences folder, so name and folder are settled in one place.
 */
#include "ui/main/settings/SavedFilePaths.h"

#include "core/support/CCommonRoutine.h"
#include "core/support/ReplaceFile.h"
#include "core/support/StringLists.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Resources.h"
#include "toolbox/TextEncoding.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// The path is assigned only on success; after an error the caller's string is unchanged.
OSErr SavedFilePath(short item, std::string& path) {
    Str255 name;
    GetIndString(name, kSettingsFilesList, item);
    const std::string text = fv::text::PStringToUtf8(name, fv::text::SystemScript());
    // The names are the bundle's own; one that could lead out of the folder is not taken.
    if (text.empty() || text.find('/') != std::string::npos || text == "." || text == "..")
        return resNotFound;
    short vRefNum = 0;
    long dirID = 0;
    if (const OSErr err = kFindPrefDriverFolder(&vRefNum, &dirID, false))
        return err;
    std::string folder;
    if (const OSErr err = fv::files::PathForDirID(int32_t(dirID), folder))
        return err;
    path = folder + "/" + text;
    return noErr;
}

OSErr PreviewFilePath(bool unzoomed, std::string& path) {
    return SavedFilePath(unzoomed ? kUnzoomedPreviewItem : kLastPreviewItem, path);
}

bool PreviewImageFileExists(bool unzoomed) {
    std::string path;
    // lstat does not follow links, so a symbolic link at that path counts as no file, and so does
    // a folder.
    struct stat st {};
    return PreviewFilePath(unzoomed, path) == noErr && ::lstat(path.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

void DeletePreviewImage(unsigned long which) {
    std::string path;
    if (PreviewFilePath(which != 0, path) == noErr)
        ::unlink(path.c_str());
}

OSErr DeleteSaveAGFile() {
    std::string path;
    if (const OSErr err = SavedFilePath(kFilmExposureItem, path))
        return err;
    // errno is read straight after unlink, before another call can change it.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return ErrnoToOSErr(errno);
    return noErr;
}
