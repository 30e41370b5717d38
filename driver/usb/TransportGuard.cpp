#include "driver/usb/TransportGuard.h"

#include "usb/TransportLocation.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fv::driver {
namespace {

// The canonical form of an existing path (symbolic links resolved); empty when it has none.
std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool WorldWritable(const struct stat& info) {
    return (info.st_mode & S_IWOTH) != 0;
}

// A folder or file inside the trusted area: not a symbolic link, not writable by everyone,
// owned by the system or by this user.
bool Sound(const std::string& path, bool wantFolder) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    if (wantFolder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
        return false;
    if (WorldWritable(info))
        return false;
    return info.st_uid == 0 || info.st_uid == ::geteuid();
}

// The folders above the trusted directory: none may be open to everyone unless only owners
// may remove or rename entries in it (the sticky bit, as on /tmp).
bool SoundAncestors(const std::string& dir) {
    for (size_t slash = dir.find('/', 1); slash != std::string::npos;
         slash = dir.find('/', slash + 1)) {
        struct stat info {};
        if (::stat(dir.substr(0, slash).c_str(), &info) != 0)
            return false;
        if (WorldWritable(info) && !(info.st_mode & S_ISVTX))
            return false;
    }
    struct stat root {};
    return ::stat("/", &root) == 0 && !(WorldWritable(root) && !(root.st_mode & S_ISVTX));
}

// Every entry of the folder holding the executable must be a sound file or folder.
bool SoundExecutableFolder(const std::string& dir) {
    if (!Sound(dir, true))
        return false;
    DIR* listing = ::opendir(dir.c_str());
    if (!listing)
        return false;
    bool sound = true;
    while (struct dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = dir + "/" + name;
        if (!Sound(path, false) && !Sound(path, true)) {
            sound = false;
            break;
        }
    }
    ::closedir(listing);
    return sound;
}

} // namespace

std::string TrustedTransportBundle(const char* path) {
    if (!path || path[0] != '/')
        return {};
    std::string bundle = Canonical(path);
    if (bundle.empty())
        return {};
    std::string parent = bundle.substr(0, bundle.find_last_of('/'));

    for (const std::string& dir : fv::usb::TransportDirectories()) {
        std::string trusted = Canonical(dir);
        if (trusted.empty() || trusted != parent)
            continue;
        bool sound = SoundAncestors(trusted) && Sound(trusted, true) && Sound(bundle, true) &&
                     Sound(bundle + "/Contents", true) &&
                     Sound(bundle + "/Contents/Info.plist", false) &&
                     SoundExecutableFolder(bundle + "/Contents/Linux");
        return sound ? bundle : std::string();
    }
    return {};
}

} // namespace fv::driver
