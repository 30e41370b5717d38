// Where the USB transport bundle may be loaded from: a fixed directory of the installation
// (<prefix>/lib/QVLR7731) and, in a build that accepts it, the build tree's mirror of it
// (<build>/lib/QVLR7731). Code is loaded only from a bundle directly inside one of these.
//
// The directories are fixed when the system is built (target fvusb_location); they never come
// from the environment or from a caller.
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

#if !defined(FV_USB_TRANSPORT_INSTALL_DIR)
#error "link the target fvusb_location to learn the transport bundle's directories"
#endif

namespace fv::usb {

constexpr const char* kTransportBundleName = "QVLR7731_Driver.bundle";

// The trusted directories, the build tree's mirror first when the build accepts it.
inline std::vector<std::string> TransportDirectories() {
    std::vector<std::string> dirs;
#if defined(FV_USB_TRANSPORT_BUILD_DIR)
    dirs.emplace_back(FV_USB_TRANSPORT_BUILD_DIR);
#endif
    dirs.emplace_back(FV_USB_TRANSPORT_INSTALL_DIR);
    return dirs;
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
