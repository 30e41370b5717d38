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

bool OwnedBySystemOrUser(const struct stat& info) {
    return info.st_uid == 0 || info.st_uid == ::geteuid();
}

// Writable by anyone but the owner: its group or everyone.
bool OthersMayWrite(const struct stat& info) {
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// A folder or file inside the trusted area: not a symbolic link, owned by the system or by
// this user, and writable by its owner alone.
bool Sound(const std::string& path, bool wantFolder) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    if (wantFolder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
        return false;
    return OwnedBySystemOrUser(info) && !OthersMayWrite(info);
}

// A folder above the trusted directory: owned by the system or by this user, and writable by
// its owner alone unless only owners may remove or rename entries in it (the sticky bit, as
// on /tmp).
bool SoundAncestor(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return OwnedBySystemOrUser(info) && (!OthersMayWrite(info) || (info.st_mode & S_ISVTX));
}

bool SoundAncestors(const std::string& dir) {
    for (size_t slash = dir.find('/', 1); slash != std::string::npos;
         slash = dir.find('/', slash + 1)) {
        if (!SoundAncestor(dir.substr(0, slash)))
            return false;
    }
    return SoundAncestor("/");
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
    return TrustedTransportBundleIn(path, fv::usb::TransportDirectories());
}

std::string TrustedTransportBundleIn(const char* path, const std::vector<std::string>& trusted) {
    if (!path || path[0] != '/')
        return {};
    std::string bundle = Canonical(path);
    if (bundle.empty())
        return {};
    std::string parent = bundle.substr(0, bundle.find_last_of('/'));

    for (const std::string& dir : trusted) {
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
