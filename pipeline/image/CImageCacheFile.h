// The temporary file of one image: its gamma tables and, when purged, its raw rows, at fixed
// regions (CImage::EImageDataType). Only the process that wrote it reads it back.
//
// The folder holds nothing but our own files, yet the name is predictable, so the file is
// made exclusively, without following a link, readable by its owner alone; a leftover regular
// file of ours under the name is replaced, anything else there is refused (permErr). Once made
// the file stays open with the image, and it is removed with it, but only while the name still
// leads to this file.
#pragma once

#include "pipeline/processing/CBandFile.h"
#include "toolbox/MacTypes.h"

#include <cstdint>
#include <string>

class CImageCacheFile {
public:
    CImageCacheFile() = default;
    ~CImageCacheFile();
    CImageCacheFile(const CImageCacheFile&) = delete;
    CImageCacheFile& operator=(const CImageCacheFile&) = delete;

    // Names the file; an empty folder means that the image has no cache file (every write
    // then fails with fnfErr).
    void SetPath(const std::string& folder, const std::string& name);
    const std::string& Path() const { return mPath; }
    bool Exists() const { return mFile.IsOpen(); }

    // Writes exactly `size` bytes at `offset`, making the file on first use and growing it to
    // at least `minSize` bytes (new bytes read as 0). dskFulErr when the disk or the file
    // size limit is reached.
    OSErr WriteAt(uint64_t offset, const void* data, uint64_t size, uint64_t minSize);
    // Reads exactly `size` bytes at `offset`; fnfErr before the file exists, eofErr when the
    // file ends first.
    OSErr ReadAt(uint64_t offset, void* data, uint64_t size);
    // Removes the file (see above) and forgets it.
    void Remove();

private:
    CBandFile mFile;
    std::string mFolder;
    std::string mName;
    std::string mPath;
};
