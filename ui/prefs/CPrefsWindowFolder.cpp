// The temporary-file folder of the preferences window: its path, the folder chooser, a typed
// path with the folders it names made on request, and the write test that accepts a folder.
#include "core/messages/MessageCodes.h"
#include "toolbox/MacErrors.h"
#include "ui/prefs/CPrefsWindow.h"

#include "chooser/FileChooser.h"
#include "classlib/UDesktop.h"
#include "core/messages/ShowMessage.h"
#include "core/support/CCommonRoutine.h"
#include "toolbox/FileNodes.h"
#include "toolbox/Folders.h"
#include "toolbox/PrivateFiles.h"
#include "toolbox/TextEncoding.h"
#include "ui/framework/PathText.h"
#include "ui/framework/UUI.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr short kPathSlack = 14;
constexpr int kCheckNameTries = 100;

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The test file's name for a try: "~FVCheck.tmp", then "~FVCheck 2.tmp", ...
std::string CheckFileName(int attempt) {
    const std::string name = CPrefsWindow::kCheckFileName;
    if (attempt == 0)
        return name;
    const size_t dot = name.rfind('.');
    return name.substr(0, dot) + " " + std::to_string(attempt + 1) + name.substr(dot);
}

// Removes what the user typed around a path (trailing slashes but the root's).
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

OSErr CPrefsWindow::CheckFolderAccess(const FSSpec& inFolder) {
    std::string folder;
    if (OSErr err = fv::files::SpecToPath(inFolder, folder); err != noErr)
        return err;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        const OSErr err = fv::files::ErrnoToOSErr(errno);
        return err == fnfErr ? OSErr(dirNFErr) : err;
    }
    if (!S_ISDIR(st.st_mode))
        return dirNFErr;

    // A file of the user's own under the test file's name is never touched: the test takes
    // the first free name, made exclusively, and removes only the file it made.
    int fd = -1;
    std::string made;
    for (int attempt = 0; attempt < kCheckNameTries && fd < 0; ++attempt) {
        made = folder + "/" + CheckFileName(attempt);
        fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return fv::files::ErrnoToOSErr(errno);
    }
    if (fd < 0)
        return dupFNErr;
    fv::files::StFd file(fd);
    OSErr result = noErr;
    const char byte = 0;
    if (::write(file.get(), &byte, 1) != 1)
        result = fv::files::ErrnoToOSErr(errno);
    else if (::fsync(file.get()) != 0)
        result = fv::files::ErrnoToOSErr(errno);
    if (const int closed = file.Close(); closed != 0 && result == noErr)
        result = fv::files::ErrnoToOSErr(closed);
    if (::unlink(made.c_str()) != 0 && result == noErr)
        result = fv::files::ErrnoToOSErr(errno);
    return result;
}

OSErr CPrefsWindow::LoadDefultPrefsFolder(FSSpec* outSpec) {
    short vRefNum = 0;
    long dirID = 0;
    if (OSErr err = kFindPrefDriverFolder(&vRefNum, &dirID, false); err != noErr)
        return err;
    const unsigned char itself[1] = {0};
    return FSMakeFSSpec(vRefNum, int32_t(dirID), itself, outSpec);
}

void CPrefsWindow::DrowFullPathName(FSSpec inFolder) {
    std::string path;
    // A specification without a name names no folder (an all-zero one would resolve to the
    // root folder).
    if (inFolder.name[0] != 0 && fv::files::SpecToPath(inFolder, path) == noErr && IsFolder(path)) {
        fv::ui::ShowPathInPane(FindPaneByID(kFolderPath), WithoutTrailingSlash(path), kPathSlack);
        return;
    }
    // The stored folder is gone: the driver's preferences folder takes its place.
    FSSpec fallback{};
    if (LoadDefultPrefsFolder(&fallback) != noErr)
        return;
    if (fv::files::SpecToPath(fallback, path) != noErr || !IsFolder(path))
        return;
    fv::ui::ShowPathInPane(FindPaneByID(kFolderPath), WithoutTrailingSlash(path), kPathSlack);
    mFolder = fallback;
}

void CPrefsWindow::ShowPreviousFolder() {
    DrowFullPathName(mFolder);
}

bool CPrefsWindow::TempFileFilter(const std::string& inPath, bool inIsFolder) {
    if (!inIsFolder)
        return true;
    // A link to a folder is not offered (the folder itself is, where it is).
    struct stat st {};
    if (::lstat(inPath.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    return true;
}

void CPrefsWindow::OnTempFileSaveButton() {
    fv::chooser::ChooserRequest request;
    request.folder = true;
    std::string current;
    if (mFolder.name[0] != 0 && fv::files::SpecToPath(mFolder, current) == noErr &&
        IsFolder(current))
        request.startFolder = current;
    else
        fv::folders::FindFolderPath(kOnSystemDisk, kDesktopFolderType, false, request.startFolder);
    request.shows = &TempFileFilter;
    request.idle = [] { CFVWindow::ProcessEvent(); };

    fv::chooser::ChooserReply reply;
    UDesktop::Deactivate();
    const OSStatus result = fv::chooser::RunChooser(request, reply);
    UDesktop::Activate();
    if (result == userCanceledErr)
        return;
    if (result != noErr) {
        // A chooser that could not run is told, and the folder stays.
        ShowMessage(short(result), nullptr, 0, 0);
        return;
    }
    FSSpec chosen{};
    const std::string path = WithoutTrailingSlash(reply.path);
    OSErr err = fv::files::PathToSpec(path, chosen);
    if (err == noErr && !IsFolder(path))
        err = dirNFErr;
    if (err == noErr)
        err = CheckFolderAccess(chosen);
    if (err == noErr) {
        mFolder = chosen;
        DrowFullPathName(mFolder);
        return;
    }
    if (err == dirFulErr || err == dskFulErr) {
        ShowMessage(kFolderFullErr, nullptr, 0, 0);
    } else {
        std::string text = path;
        ShowMessage(kFolderNotWritable, text.data(), 0, 0);
    }
}

bool CPrefsWindow::OnReferToEdit() {
    Str255 typed{};
    UUI::GetDescriptor(this, kFolderPath, typed);
    if (typed[0] == 0) {
        ShowMessage(paramErr, nullptr, 0, 0);
        ShowPreviousFolder();
        return true;
    }
    std::string path;
    try {
        path = fv::text::PStringToUtf8(typed);
        if (path.back() != '/')
            path += '/';
    } catch (const std::bad_alloc&) {
        // Too little memory for a path: the entry is refused, the data source runs on.
        ShowMessage(memFullErr, nullptr, 0, 0);
        ShowPreviousFolder();
        return true;
    }

    // A folder path is a full path; one that is not, or that names a file, is refused.
    const std::string folder = WithoutTrailingSlash(path);
    struct stat st {};
    const bool exists = ::stat(folder.c_str(), &st) == 0;
    if (path.front() != '/' || (exists && !S_ISDIR(st.st_mode))) {
        ShowMessage(kGeneralErr, nullptr, 0, 0);
        ShowPreviousFolder();
        return true;
    }
    FSSpec resolved{};
    if (exists) {
        if (fv::files::PathToSpec(folder, resolved) != noErr) {
            ShowMessage(kGeneralErr, nullptr, 0, 0);
            ShowPreviousFolder();
            return true;
        }
        mFolder = resolved;
        return false;
    }

    // The folder is missing. While errors are kept quiet every question answers yes: folders
    // are made only on the user's own yes, so nothing is made then.
    if (IsErrDisabled()) {
        ShowPreviousFolder();
        return true;
    }
    std::string argument = folder;
    if (ShowMessage(kAskMakeFolder, argument.data(), 0, 0) == 0) {
        ShowPreviousFolder();
        return true;
    }
    int32_t rootID = 0;
    if (fv::files::DirIDForPath("/", rootID) != noErr) {
        ShowMessage(kGeneralErr, nullptr, 0, 0);
        ShowPreviousFolder();
        return true;
    }
    FSSpec made{};
    if (MakeDir(kFVVolumeRefNum, rootID, path.c_str() + 1, &made) != noErr) {
        // Made as far as it went; the folder stays as it was and the user is told.
        ShowMessage(kFolderNotWritable, argument.data(), 0, 0);
        ShowPreviousFolder();
        return true;
    }
    mFolder = made;
    return false;
}

OSErr CPrefsWindow::MakeDir(short inVRefNum, long inDirID, const char* inPath, FSSpec* outSpec) {
    std::string rest = inPath ? inPath : "";
    int32_t dirID = int32_t(inDirID);
    while (true) {
        const size_t slash = rest.find('/');
        if (slash == std::string::npos)
            return noErr;
        const std::string component = rest.substr(0, slash);
        rest.erase(0, slash + 1);
        if (component.empty() || component == ".")
            continue;
        Str255 name{};
        if (component == ".." || !fv::text::Utf8ToPString(component, name, 64))
            return bdNamErr;
        FSSpec spec{};
        OSErr err = FSMakeFSSpec(inVRefNum, dirID, name, &spec);
        if (err == fnfErr) {
            long created = 0;
            if ((err = FSpDirCreate(&spec, smSystemScript, &created)) != noErr)
                return err;
            dirID = int32_t(created);
        } else if (err == noErr) {
            std::string path;
            if ((err = fv::files::SpecToPath(spec, path)) != noErr)
                return err;
            if (!IsFolder(path))
                return dupFNErr;
            if ((err = fv::files::DirIDForPath(path, dirID)) != noErr)
                return err;
        } else {
            return err;
        }
        *outSpec = spec;
    }
}
