/*
 * Puts the platform's whole-file writers behind File Manager error codes. Both public functions
 * pass WriteWhole a small lambda naming the writer to use, and WriteWhole adapts the caller's
 * `prepare` to that writer's errno convention and translates the outcome.
 */
#include "core/support/ReplaceFile.h"

#include "toolbox/MacErrors.h"
#include "toolbox/PrivateFiles.h"

#include <cerrno>
#include <cstdint>
#include <span>

OSErr ErrnoToOSErr(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return dskFulErr;
    case EACCES:
    case EPERM:
    case EROFS:
        return wrPermErr;
    default:
        return ioErr;
    }
}

namespace {

// `write` is called once with the bytes and the finishing step, and answers 0 or an errno value.
// Without `prepare` the finishing step stays an empty function.
template <class Write>
OSErr WriteWhole(Write&& write, const void* data, size_t size,
                 const std::function<OSErr(const std::string& tempPath)>& prepare) {
    // The writer answers errno values; the error of `prepare` is kept apart and answered as
    // it stands.
    OSErr prepared = noErr;
    fv::files::FinishNewFile finish;
    if (prepare) {
        finish = [&](const std::string& temp) {
            prepared = prepare(temp);
            // ECANCELED only tells the writer to stop; the caller gets the code kept in
            // `prepared`.
            return prepared == noErr ? 0 : ECANCELED;
        };
    }
    // Null data gives an empty file, whatever `size` says.
    const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(data), data ? size : 0);
    const int error = write(bytes, finish);
    // Tested first, because ECANCELED would otherwise be translated to ioErr.
    if (prepared != noErr)
        return prepared;
    // ErrnoToOSErr has no case for EEXIST and would turn it into ioErr.
    if (error == EEXIST)
        return dupFNErr;
    return error == 0 ? OSErr(noErr) : ErrnoToOSErr(error);
}

} // namespace

OSErr ReplaceFileWhole(const std::string& path, const void* data, size_t size,
                       const std::function<OSErr(const std::string& tempPath)>& prepare) {
    return WriteWhole(
        [&](auto bytes, const auto& finish) {
            return fv::files::ReplaceFileWhole(path, bytes, finish);
        },
        data, size, prepare);
}

OSErr CreateFileWhole(const std::string& path, const void* data, size_t size,
                      const std::function<OSErr(const std::string& tempPath)>& prepare) {
    return WriteWhole(
        [&](auto bytes, const auto& finish) {
            return fv::files::CreateFileWhole(path, bytes, finish);
        },
        data, size, prepare);
}
