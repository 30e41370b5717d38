// Inside the File Manager: the table of open forks, and access to the sidecars that open
// resource forks share with the Finder-information calls.
#pragma once

#include "toolbox/AppleDouble.h"
#include "toolbox/Files.h"

#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace fv::files {

// A file's identity on the disk.
struct FileKey {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileKey&) const = default;
};

// The identity of the item at `path` itself (links are not followed); false when missing.
bool KeyOfPath(const std::string& path, FileKey& key);

// The lock of the open-fork table; the helpers below expect it held.
std::unique_lock<std::mutex> LockForks();

// Which forks of the item are open: kioFlAttrib* bits (data, resource, any).
SInt8 OpenForkAttributes(const FileKey& key);
// The item was renamed: open forks follow it.
void RenameOpenForks(const std::string& from, const std::string& to);

// Runs `use` with the item's sidecar: the one shared with its open resource forks when there
// are, else one opened for the call. The sidecar passed may be null when the item has none
// and `create` is false; with `create` a missing sidecar is made first. With `writable` the
// sidecar is opened for writing.
OSErr WithSidecar(const std::string& itemPath, bool writable, bool create,
                  const std::function<OSErr(Sidecar*)>& use);

// Makes `buffer` the whole contents of the open fork. A resource fork is written as a new
// sidecar beside the old one and renamed into place, so a failure keeps the old fork whole.
OSErr ReplaceForkWhole(SInt16 refNum, const void* buffer, size_t count);

} // namespace fv::files
