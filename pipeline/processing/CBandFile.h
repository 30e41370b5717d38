// A scan's temporary image file under a fixed name in the folder for temporary files: rows
// written and read back in order, every transfer checked.
//
// The folder may be any folder the user chose, so the fixed name is never trusted: the file is
// created exclusively, without following a link, readable by its owner alone. A leftover
// regular file of ours under the name (an earlier scan that ended abruptly) is replaced; a
// link, or a file of another user, is refused (permErr) and left alone.
#pragma once

#include "toolbox/MacTypes.h"

#include <cstdint>
#include <string>

class CBandFile {
public:
    CBandFile() = default;
    // Closes the file; it stays on disk unless Delete was called.
    ~CBandFile();
    CBandFile(const CBandFile&) = delete;
    CBandFile& operator=(const CBandFile&) = delete;

    // A new empty file `name` in `folder`, open for writing and reading.
    OSErr Create(const std::string& folder, const std::string& name);
    // Opens an existing file of ours for reading; a link or another user's file is refused.
    OSErr Open(const std::string& folder, const std::string& name);

    // Appends `size` bytes; dskFulErr when the disk (or the file size limit) is full.
    OSErr Write(const void* data, uint64_t size);
    // Reads exactly `size` bytes at the current position; eofErr when the file ends first.
    OSErr Read(void* data, uint64_t size);
    // Reads exactly `size` bytes at `offset` from the start, leaving the current position
    // alone; eofErr when the file ends first.
    OSErr ReadAt(uint64_t offset, void* data, uint64_t size);
    OSErr Rewind();

    // Positioned access for files kept in regions (the image cache files): writes exactly
    // `size` bytes at `offset` without moving the current position (dskFulErr when the disk or
    // the file size limit is full), and grows the file to at least `size` bytes, the new bytes
    // reading as 0.
    OSErr WriteAt(uint64_t offset, const void* data, uint64_t size);
    OSErr GrowTo(uint64_t size);

    // The file's length in bytes, for reading a finished file back whole.
    OSErr GetSize(uint64_t& size) const;

    // Renames the file within its folder, replacing a leftover file of ours under the new name
    // (a link or another user's file there is refused). The file stays open.
    OSErr Rename(const std::string& newName);
    // Closes the file and removes it, but only while the name still leads to this file.
    void Delete();
    void Close();

    bool IsOpen() const { return mFd >= 0; }
    const std::string& Path() const { return mPath; }
    const std::string& Folder() const { return mFolder; }

private:
    int mFd = -1;
    std::string mFolder;
    std::string mName;
    std::string mPath;
};

// Whether `path` may be replaced by a file of ours: missing, or a regular file of this user
// with no other name. permErr for a link, another user's file or anything but a file.
OSErr CheckReplaceable(const std::string& path);
