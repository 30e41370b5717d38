// Replacing a file whole, in the file manager's error codes: the platform's whole-file writer
// (a private file beside the old one, renamed into place once complete).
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
// The same where no file is at `path` yet: dupFNErr, and nothing written, when one is.
OSErr CreateFileWhole(const std::string& path, const void* data, size_t size,
                      const std::function<OSErr(const std::string& tempPath)>& prepare = {});
