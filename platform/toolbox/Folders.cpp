/*
 * Turns a classic folder type and domain into a POSIX path, taken from environment variables with
 * fixed fallbacks, and hands it back as a path, a volume and directory ID, or an FSRef. The
 * toolbox calls at the end go through FindFolderPath, which reduces the domain argument to user or
 * local, lets PathFor choose the path, normalises it, and then checks or creates the directory.
 * The environment is read again on each lookup, so a changed variable takes effect at the next
 * one. DataFolders and TwainDataSourcesDir use the same environment helpers but return their
 * candidates without checking that they exist.
 */
#include "toolbox/Folders.h"

#include "toolbox/FileNodes.h"
#include "toolbox/InstallPrefix.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fv::folders {

namespace {

enum class Domain { User, Local };

// An environment value that XDG accepts: set, non-empty and absolute.
bool AbsoluteEnv(const char* name, std::string& value) {
    const char* v = std::getenv(name);
    // An empty value fails here too, since its first character is the terminator. On false, value
    // keeps what it had.
    if (!v || v[0] != '/')
        return false;
    value = v;
    return true;
}

std::string Home() {
    std::string home;
    if (AbsoluteEnv("HOME", home))
        return home;
    std::vector<char> buffer(16384);
    passwd pw;
    passwd* result = nullptr;
    // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested.
    // pw_dir points into buffer; the return copies it into a string before the buffer goes away.
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir && result->pw_dir[0] == '/')
        return result->pw_dir;
    return "/";
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string EnvOr(const char* name, const std::string& fallback) {
    std::string value;
    return AbsoluteEnv(name, value) ? value : fallback;
}

// Returns the first absolute entry of the colon-separated list: "conf::/opt/xdg:/etc/xdg" skips
// the relative and the empty entry and gives /opt/xdg.
std::string FirstConfigDir() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    if (dirs) {
        std::string_view list = dirs;
        while (!list.empty()) {
            size_t colon = list.find(':');
            std::string_view first = list.substr(0, colon);
            if (!first.empty() && first[0] == '/')
                return std::string(first);
            if (colon == std::string_view::npos)
                break;
            // The break above has ruled out npos, so this stays inside the view. A trailing colon
            // leaves the view empty, which ends the loop.
            list.remove_prefix(colon + 1);
        }
    }
    return "/etc/xdg";
}

std::string DesktopDir() {
    std::string desktop;
    if (AbsoluteEnv("XDG_DESKTOP_DIR", desktop))
        return desktop;
    const std::string home = Home();
    const std::string candidate = files::JoinPath(home, "Desktop");
    // Home stands in for a missing Desktop, so createFolder does not make ~/Desktop.
    return IsDirectory(candidate) ? candidate : home;
}

bool PathFor(Domain domain, OSType type, std::string& path) {
    switch (type) {
    case kPreferencesFolderType:
        path = domain == Domain::User ? EnvOr("XDG_CONFIG_HOME", files::JoinPath(Home(), ".config"))
                                      : EnvOr("FV_LOCAL_PREFERENCES_DIR", FirstConfigDir());
        return true;
    case kTemporaryFolderType:
        path = EnvOr("TMPDIR", "/tmp");
        return true;
    case kDesktopFolderType:
        path = DesktopDir();
        return true;
    case kColorSyncProfilesFolderType:
        path = domain == Domain::User
                   ? files::JoinPath(
                         EnvOr("XDG_DATA_HOME", files::JoinPath(Home(), ".local/share")), "icc")
                   : EnvOr("FV_LOCAL_PROFILES_DIR", "/usr/share/color/icc");
        return true;
    case kFrameworksFolderType:
        path = domain == Domain::User ? files::JoinPath(Home(), ".local/lib")
                                      : EnvOr("FV_LOCAL_FRAMEWORKS_DIR", "/usr/local/lib");
        return true;
    default:
        return false;
    }
}

// Creates a folder and the folders above it that are missing.
OSErr MakeFolders(const std::string& path) {
    // An existing directory ends the recursion. For /a/b/c with only /a present, the calls climb
    // to /a, then create /a/b and /a/b/c on the way back.
    if (IsDirectory(path))
        return noErr;
    if (path != "/") {
        if (OSErr err = MakeFolders(files::ParentPath(path)); err != noErr)
            return err;
    }
    // Another process may create the folder between the check and mkdir, so EEXIST is let through.
    // The last check then tells a directory from a file of that name, which gives dupFNErr.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        return files::ErrnoToOSErr(errno);
    return IsDirectory(path) ? OSErr(noErr) : OSErr(dupFNErr);
}

} // namespace

OSErr FindFolderPath(SInt16 vRefNumOrDomain, OSType folderType, bool createFolder,
                     std::string& path) {
    Domain domain = Domain::User;
    switch (vRefNumOrDomain) {
    case kUserDomain:
        domain = Domain::User;
        break;
    case kLocalDomain:
    case kSystemDomain:
        domain = Domain::Local;
        break;
    case kOnSystemDisk:
    case kFVVolumeRefNum:
    case 0:
        domain = folderType == kColorSyncProfilesFolderType || folderType == kFrameworksFolderType
                     ? Domain::Local
                     : Domain::User;
        break;
    case kNetworkDomain:
        return fnfErr;
    default:
        return nsvErr;
    }
    // Works on a local string, so the caller's path changes only on success.
    std::string found;
    if (!PathFor(domain, folderType, found))
        return fnfErr;
    found = files::NormalizePath(found);
    if (!IsDirectory(found)) {
        if (!createFolder)
            return fnfErr;
        if (OSErr err = MakeFolders(found); err != noErr)
            return err;
    }
    path = found;
    return noErr;
}

std::string HomeFolder() {
    return Home();
}

std::vector<std::string> DataFolders() {
    std::string explicitFolder;
    if (AbsoluteEnv("FV_LOCAL_PREFERENCES_DIR", explicitFolder))
        return {files::NormalizePath(explicitFolder)};
    std::vector<std::string> folders;
    // Compares normalised spellings and keeps the first place of a duplicate, so the search order
    // holds and no folder is listed twice.
    auto add = [&folders](const std::string& folder) {
        const std::string normal = files::NormalizePath(folder);
        for (const std::string& known : folders)
            if (known == normal)
                return;
        folders.push_back(normal);
    };
    if (const std::string prefix = InstallationPrefix(); !prefix.empty())
        add(prefix + "/share");
    add(EnvOr("XDG_DATA_HOME", files::JoinPath(Home(), ".local/share")));
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An empty XDG_DATA_DIRS counts as unset, but one holding only relative entries replaces the
    // defaults and adds nothing.
    std::string_view list = dirs && dirs[0] ? dirs : "/usr/local/share:/usr/share";
    while (!list.empty()) {
        const size_t colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        if (!entry.empty() && entry[0] == '/')
            add(std::string(entry));
        if (colon == std::string_view::npos)
            break;
        list.remove_prefix(colon + 1);
    }
    add(FirstConfigDir());
    return folders;
}

std::string TwainDataSourcesDir() {
    // The TWAIN folder of the prefix this system runs from, installed or a build tree.
    const std::string prefix = InstallationPrefix();
    // A prefix of /opt/fv gives /opt/fv/lib/twain.
    return EnvOr("FV_TWAIN_DIR", prefix.empty() ? "/usr/local/lib/twain" : prefix + "/lib/twain");
}

} // namespace fv::folders

namespace {

template <typename DirIdOut>
OSErr FindFolderId(SInt16 vRefNumOrDomain, OSType folderType, Boolean createFolder,
                   SInt16* foundVRefNum, DirIdOut* foundDirID) {
    // Tested before the lookup, so a call with a null out-parameter cannot create a folder.
    if (!foundVRefNum || !foundDirID)
        return paramErr;
    std::string path;
    if (OSErr err = fv::folders::FindFolderPath(vRefNumOrDomain, folderType, createFolder, path);
        err != noErr)
        return err;
    int32_t dirID = 0;
    // The last step that can fail; the two out-parameters are set together after it or not at all.
    if (OSErr err = fv::files::DirIDForPath(path, dirID); err != noErr)
        return err;
    *foundVRefNum = kFVVolumeRefNum;
    *foundDirID = dirID;
    return noErr;
}

} // namespace

OSErr FindFolder(SInt16 vRefNumOrDomain, OSType folderType, Boolean createFolder,
                 SInt16* foundVRefNum, long* foundDirID) {
    return FindFolderId(vRefNumOrDomain, folderType, createFolder, foundVRefNum, foundDirID);
}

OSErr FindFolder(SInt16 vRefNumOrDomain, OSType folderType, Boolean createFolder,
                 SInt16* foundVRefNum, SInt32* foundDirID) {
    return FindFolderId(vRefNumOrDomain, folderType, createFolder, foundVRefNum, foundDirID);
}

OSErr FSFindFolder(SInt16 vRefNumOrDomain, OSType folderType, Boolean createFolder,
                   FSRef* foundRef) {
    if (!foundRef)
        return paramErr;
    std::string path;
    if (OSErr err = fv::folders::FindFolderPath(vRefNumOrDomain, folderType, createFolder, path);
        err != noErr)
        return err;
    return FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), foundRef, nullptr);
}
