#include "toolbox/InstallPrefix.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>

#if !defined(FV_FRAMEWORKS_RELATIVE_DIR)
#error "the build names the data source's Frameworks folder below the prefix"
#endif

namespace fv::folders {

std::string PlatformLibrariesFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&PlatformLibrariesFolder), &info) || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    if (!::realpath(info.dli_fname, resolved))
        return {};
    const std::string path(resolved);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string PrefixOfFrameworks(const std::string& folder) {
    // <prefix>/<TWAIN folder>/<vendor folders, if any>/<bundle>/Contents/Frameworks: the
    // bundle's own part and the TWAIN folder's are told apart by the bundle's name.
    const std::string below = std::string("/") + FV_FRAMEWORKS_RELATIVE_DIR;
    const size_t bundleStart = below.rfind('/', below.find(".ds/"));
    if (bundleStart == std::string::npos || bundleStart == 0)
        return {};
    const std::string twain = below.substr(0, bundleStart);  // "/lib/twain"
    const std::string bundle = below.substr(bundleStart);    // "/<name>.ds/Contents/Frameworks"
    if (folder.size() <= bundle.size() ||
        folder.compare(folder.size() - bundle.size(), bundle.size(), bundle) != 0)
        return {};
    // What holds the bundle: the TWAIN folder itself, or vendor folders below it. The TWAIN
    // folder is the last one of that name, so that a prefix that happens to contain it stays
    // whole.
    const std::string holder = folder.substr(0, folder.size() - bundle.size());
    for (size_t at = holder.rfind(twain); at != std::string::npos && at > 0;
         at = holder.rfind(twain, at - 1)) {
        const size_t end = at + twain.size();
        if (end == holder.size() || holder[end] == '/')
            return holder.substr(0, at);
    }
    return {};
}

std::string InstallationPrefix() {
    return PrefixOfFrameworks(PlatformLibrariesFolder());
}

} // namespace fv::folders
