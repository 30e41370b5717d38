// The check made before the USB transport bundle is loaded: code is loaded only from a bundle
// directly inside one of the transport's fixed directories, and only when nobody but its owner
// (the system or the current user) can change what will be loaded.
#pragma once

#include <string>

namespace fv::driver {

// The canonical path of the bundle at `path` when `path` is absolute and names a bundle folder
// directly inside a trusted transport directory, no folder on the way is open to everyone, and
// the bundle's folders and files are neither writable by everyone nor owned by another user;
// empty otherwise. The bundle is then loaded from the path returned, never from `path`.
std::string TrustedTransportBundle(const char* path);

} // namespace fv::driver
