// Where the USB transport bundle may be loaded from: lib/QVLR7731 below the installation prefix
// the system itself was loaded from (toolbox/InstallPrefix.h: the prefix it was installed
// under, or the build tree it runs from), else the directory of the configured prefix. Code is
// loaded only from a bundle directly inside that directory.
//
// The directory never comes from the environment or from a caller: a system that runs from a
// build tree takes that tree's transport, an installed one only its own prefix's.
#pragma once

#include "toolbox/InstallPrefix.h"

#include <string>
#include <sys/stat.h>
#include <vector>

#if !defined(FV_USB_TRANSPORT_INSTALL_DIR)
#error "link the target fvusb_location to learn the transport bundle's directories"
#endif

namespace fv::usb {

constexpr const char* kTransportBundleName = "QVLR7731_Driver.bundle";
// Its folder below the installation prefix.
constexpr const char* kTransportRelativeDir = "lib/QVLR7731";

// The trusted directory (one).
inline std::vector<std::string> TransportDirectories() {
    const std::string prefix = fv::folders::InstallationPrefix();
    if (!prefix.empty())
        return {prefix + "/" + kTransportRelativeDir};
    return {FV_USB_TRANSPORT_INSTALL_DIR};
}

// The transport bundle a client hands to the driver: the first trusted directory that holds
// it, or the installed location when none does.
inline std::string TransportBundlePath() {
    std::vector<std::string> dirs = TransportDirectories();
    for (const std::string& dir : dirs) {
        std::string path = dir + "/" + kTransportBundleName;
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return path;
    }
    return dirs.back() + "/" + kTransportBundleName;
}

} // namespace fv::usb
