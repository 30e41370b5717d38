// The check made before the USB transport bundle is loaded: code is loaded only from a bundle
// directly inside one of the transport's fixed directories, and only when nobody but its owner
// (the system or the current user) can change what will be loaded.
#pragma once

#include <string>
#include <vector>

namespace fv::driver {

// The canonical path of the bundle at `path` when `path` is absolute and names a bundle folder
// directly inside a trusted transport directory, and every folder on the way, the trusted
// directory and the bundle's folders and files are owned by the system or by this user and
// writable by their owner alone (folders above the trusted directory may be shared when they
// are sticky, as /tmp is); empty otherwise. The bundle is then loaded from the path returned,
// never from `path`.
std::string TrustedTransportBundle(const char* path);
// The same check against the given trusted directories in place of the transport's own.
std::string TrustedTransportBundleIn(const char* path, const std::vector<std::string>& trusted);

} // namespace fv::driver
