// The session's native and file transfers.
#include "TwainSession.h"

#include "ExitStatus.h"

#include <cstring>
#include <malloc.h>

namespace fv::scan {

namespace {

// Pascal strings hold at most 255 characters.
constexpr size_t kMaxRecordName = 255;

} // namespace

TW_UINT16 TwainSession::NativeXfer(std::vector<uint8_t>& image) {
    image.clear();
    TW_HANDLE handle = nullptr;
    const TW_UINT16 result = ToSource(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    // After the image, or a cancel, the host still ends the transfer itself.
    if (result == TWRC_XFERDONE || result == TWRC_CANCEL)
        mState = kTransferring;
    if (result != TWRC_XFERDONE || !handle) {
        Free(handle);
        return handle || result != TWRC_XFERDONE ? result : TW_UINT16(TWRC_FAILURE);
    }
    // On Linux a handle that locks to its own address is a block of the C allocator (the
    // convention of the source managers and their sources), whose size the allocator knows.
    // A TIFF reader ignores what follows the file in the block.
    void* data = UsesManagerMemory() ? mMemory.DSM_MemLock(handle) : handle;
    const bool sized = data && data == handle;
    if (sized) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        image.assign(bytes, bytes + ::malloc_usable_size(handle));
    }
    if (data && UsesManagerMemory())
        mMemory.DSM_MemUnlock(handle);
    Free(handle);
    return sized ? result : TW_UINT16(TWRC_FAILURE);
}

TW_UINT16 TwainSession::FileXfer(const std::string& path) {
    // The record names the file by its path from the root, colons between the folders (and
    // a colon in a name written as a slash, as the Mac does).
    std::string name = path;
    for (char& c : name)
        c = c == '/' ? ':' : c == ':' ? '/' : c;
    // The source reads names in its own 8-bit encoding: plain ASCII passes unchanged.
    bool usable = name.size() <= kMaxRecordName && !path.empty() && path[0] == '/';
    for (const char c : name)
        usable = usable && static_cast<unsigned char>(c) >= 0x20 &&
                 static_cast<unsigned char>(c) <= 0x7E;
    if (!usable)
        throw ScanError(ExitCode::kWriteError, "the temporary folder " + path +
                                                   " cannot be named to the source: set TMPDIR "
                                                   "to a short ASCII path");
    std::vector<uint8_t> pascal(1 + name.size());
    pascal[0] = static_cast<uint8_t>(name.size());
    std::memcpy(pascal.data() + 1, name.data(), name.size());
    TW_SETUPFILEXFER2 record{};
    record.FileName = pascal.data();
    record.FileNameType = TWTY_STR255;
    record.Format = TWFF_PICT;
    record.VRefNum = 0;
    record.parID = 0;
    const TW_UINT16 result = ToSource(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, &record);
    if (result == TWRC_XFERDONE || result == TWRC_CANCEL)
        mState = kTransferring;
    return result;
}

} // namespace fv::scan
