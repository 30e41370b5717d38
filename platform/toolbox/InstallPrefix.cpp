#include "toolbox/InstallPrefix.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>

#if !defined(FV_FRAMEWORKS_RELATIVE_DIR)
#error "the build names the data source's Frameworks folder below the prefix"
#endif

namespace fv::folders {

namespace {

// The folder of the object that holds this function, as the loader found it.
std::string OwnFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnFolder), &info) || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    if (!::realpath(info.dli_fname, resolved))
        return {};
    const std::string path(resolved);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

std::string InstallationPrefix() {
    const std::string folder = OwnFolder();
    const std::string below = std::string("/") + FV_FRAMEWORKS_RELATIVE_DIR;
    if (folder.size() <= below.size() ||
        folder.compare(folder.size() - below.size(), below.size(), below) != 0)
        return {};
    return folder.substr(0, folder.size() - below.size());
}

} // namespace fv::folders
