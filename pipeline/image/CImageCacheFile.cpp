/*
 * Makes an image's cache file only when something is written: SetPath just stores the name, the
 * first WriteAt creates the file, and whether it is open then decides if reading and removing do
 * anything.
 */
#include "pipeline/image/CImageCacheFile.h"

#include "toolbox/MacErrors.h"

CImageCacheFile::~CImageCacheFile() {
    Remove();
}

void CImageCacheFile::SetPath(const std::string& folder, const std::string& name) {
    Remove();
    mFolder = folder;
    mName = name;
    mPath = folder.empty() ? std::string() : folder + "/" + name;
}

OSErr CImageCacheFile::WriteAt(uint64_t offset, const void* data, uint64_t size, uint64_t minSize) {
    if (!mFile.IsOpen()) {
        if (mPath.empty())
            return fnfErr;
        if (OSErr err = mFile.Create(mFolder, mName)) {
            // Closed after a failed Create because an open file alone counts as existing, and the
            // next write would skip creation.
            mFile.Close();
            return err;
        }
    }
    if (OSErr err = mFile.GrowTo(minSize))
        return err;
    return mFile.WriteAt(offset, data, size);
}

OSErr CImageCacheFile::ReadAt(uint64_t offset, void* data, uint64_t size) {
    if (!mFile.IsOpen())
        return fnfErr;
    return mFile.ReadAt(offset, data, size);
}

void CImageCacheFile::Remove() {
    if (mFile.IsOpen())
        mFile.Delete();
}
