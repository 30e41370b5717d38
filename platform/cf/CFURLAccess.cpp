/*
 * Loads the file a URL names into a data object, or only tests that it exists when the caller
 * wants no data. The URL is first turned into a path in a fixed buffer, then read in chunks; each
 * failure becomes one of the CFURL error codes, and zero means success.
 */
#include "cf/CFURLAccess.h"

#include "cf/CFRuntime.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads a whole regular file; 0 or a CFURL error code.
SInt32 ReadFile(const char* path, std::vector<UInt8>& bytes) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? kCFURLResourceNotFoundError
                                                   : kCFURLResourceAccessViolationError;
    SInt32 result = 0;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        result = kCFURLUnknownError;
    } else if (!S_ISREG(st.st_mode)) {
        result = kCFURLImproperArgumentsError;
    } else {
        try {
            // The size is only a hint that saves reallocations. The loop reads until end of file,
            // so a file that grows or shrinks meanwhile is still taken as read.
            bytes.reserve(static_cast<size_t>(st.st_size));
            UInt8 chunk[65536];
            for (;;) {
                ssize_t n = read(fd, chunk, sizeof chunk);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    result = kCFURLUnknownError;
                    break;
                }
                if (n == 0)
                    break;
                bytes.insert(bytes.end(), chunk, chunk + n);
            }
        } catch (const std::bad_alloc&) {
            // Caught here so that the descriptor is still closed below; the caller drops the
            // partial bytes on a nonzero result.
            result = kCFURLUnknownError;
        }
    }
    close(fd);
    return result;
}

} // namespace

Boolean CFURLCreateDataAndPropertiesFromResource(CFAllocatorRef, CFURLRef url,
                                                 CFDataRef* resourceData,
                                                 CFDictionaryRef* properties, CFArrayRef,
                                                 SInt32* errorCode) {
    if (resourceData)
        *resourceData = nullptr;
    if (properties)
        *properties = nullptr;
    SInt32 result = 0;
    UInt8 path[4096];
    if (!CFURLGetFileSystemRepresentation(url, true, path, sizeof path)) {
        result = kCFURLImproperArgumentsError;
    } else if (resourceData) {
        std::vector<UInt8> bytes;
        result = ReadFile(reinterpret_cast<const char*>(path), bytes);
        if (result == 0)
            *resourceData = fv::cf::CreateData(std::move(bytes));
    } else if (access(reinterpret_cast<const char*>(path), F_OK) != 0) {
        // This branch checks existence alone: a file that exists but may not be read still counts
        // as success.
        result = kCFURLResourceNotFoundError;
    }
    if (errorCode)
        *errorCode = result;
    return result == 0;
}
