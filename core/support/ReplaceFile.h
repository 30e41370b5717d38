// Replacing a file whole: the new contents go into a file beside the old one, which is renamed
// into place only once it is complete, so that a failure on the way (a full disk, a folder
// that cannot be written) leaves the old file as it was and no partial file behind.
#pragma once

#include "toolbox/MacTypes.h"

#include <cstddef>
#include <functional>
#include <string>

// The error code of a failed system call's errno: dskFulErr, wrPermErr or ioErr.
OSErr ErrnoToOSErr(int error);

// Writes `size` bytes to a new file in the folder of `path` and renames it over `path`.
// `prepare`, when given, finishes the new file under its temporary path first (Finder
// information, resource fork); a sidecar it made replaces the old file's, while without one
// the old file's sidecar stays. An error of `prepare` stops the replacement.
OSErr ReplaceFileWhole(const std::string& path, const void* data, size_t size,
                       const std::function<OSErr(const std::string& tempPath)>& prepare = {});
