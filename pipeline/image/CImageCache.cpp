// The image cache: the cache folder, the images' cache files, and the four gamma blocks that
// all images share.
#include "pipeline/image/CImage.h"

#include "classlib/LException.h"
#include "core/support/CCommonRoutine.h"
#include "pipeline/imageops/SToneParam.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

std::string CImage::sCacheFolder;
uint32_t CImage::sFileNumber = 0;
CImage::SGammaSet CImage::sGammaSets[CImage::kGammaKinds];

namespace {

// The folder of a directory id; empty for "no folder" (0) or an id that names none.
std::string FolderOf(short vRefNum, long dirID) {
    if (dirID == 0 || (vRefNum != 0 && vRefNum != kFVVolumeRefNum))
        return {};
    std::string path;
    if (fv::files::PathForDirID(int32_t(dirID), path) != noErr)
        return {};
    return path;
}

// Removes what earlier runs left: entries named with the prefix that are not folders, and,
// among regular files, only our own (a link is removed, never followed).
void DeleteCacheFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> found;
    const size_t prefixLength = std::strlen(CImage::kCacheFilePrefix);
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, CImage::kCacheFilePrefix, prefixLength) == 0)
            found.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : found) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        if (S_ISREG(st.st_mode) && st.st_uid != ::geteuid())
            continue;
        ::unlink(path.c_str());
    }
}

} // namespace

void CImage::InitializeImageCache(short vRefNum, long dirID) {
    sCacheFolder = FolderOf(vRefNum, dirID);
    sFileNumber = 0;
    ReleaseImageCache();
    sCacheFolder = FolderOf(vRefNum, dirID);
    // Every block starts as the identity: an image rendered, read or analysed before anyone
    // has set its curves shows the scanned values instead of black. The identity is written
    // when a block is first used, so the blocks are not cleared: a process that never uses
    // them (a scan without the window) never touches their pages.
    for (SGammaSet& set : sGammaSets) {
        set.tables = reinterpret_cast<uint16_t*>(NewPtr(kGammaSetBytes));
        if (!set.tables) {
            const OSErr err = MemError();
            Throw_(err != noErr ? err : OSErr(memFullErr));
        }
        set.identityPending = true;
    }
}

uint16_t* CImage::Tables(EGammaKind kind) {
    SGammaSet& set = sGammaSets[kind];
    if (set.tables && set.identityPending) {
        for (int channel = 0; channel < 3; ++channel)
            MakeLinearCurve(set.tables + channel * kGammaEntries, kGammaEntries);
    }
    set.identityPending = false;
    return set.tables;
}

void CImage::ReleaseImageCache() {
    for (SGammaSet& set : sGammaSets) {
        if (set.tables)
            DisposePtr(reinterpret_cast<Ptr>(set.tables));
        set.tables = nullptr;
        set.owner = nullptr;
        set.identityPending = false;
    }
    if (!sCacheFolder.empty())
        DeleteCacheFiles(sCacheFolder);
    sCacheFolder.clear();
}

void CImage::GetDataOffsetAndSize(EImageDataType type, long& offset, long& size) {
    switch (type) {
    case kDataSecondGamma:
    case kDataSTADGamma:
    case kDataFirstGamma:
    case kDataHistGamma:
        offset = long(type) * kGammaSetBytes;
        size = kGammaSetBytes;
        return;
    case kDataRaw:
    default:
        offset = kRawDataOffset;
        size = 0;
        return;
    }
}

OSErr CImage::SetImageData(EImageDataType type, const void* data, long size) {
    if (size < 0 || (!data && size > 0))
        return paramErr;
    long offset = 0;
    long regionSize = 0;
    GetDataOffsetAndSize(type, offset, regionSize);
    if (type != kDataRaw && size > regionSize)
        return paramErr;
    const OSErr err =
        mCacheFile.WriteAt(uint64_t(offset), data, uint64_t(size), uint64_t(kRawDataOffset));
    if (err == noErr && type != kDataRaw)
        mGammaStored[KindOf(type)] = true;
    return err;
}

OSErr CImage::GetImageData(EImageDataType type, void* buffer, long& size) {
    long offset = 0;
    long regionSize = 0;
    GetDataOffsetAndSize(type, offset, regionSize);
    if (type == kDataRaw)
        regionSize = long(OwnRawSize());
    if (!mCacheFile.Exists()) {
        size = type == kDataRaw ? 0 : regionSize;
        return type == kDataRaw ? OSErr(fnfErr) : OSErr(noErr);
    }
    size = 0;
    if (OSErr err = mCacheFile.ReadAt(uint64_t(offset), buffer, uint64_t(regionSize)))
        return err;
    size = regionSize;
    return noErr;
}

// --- Shared gamma blocks -------------------------------------------------------------------

// The cache-file region of each kind of shared tables, in the order of EGammaKind.
constexpr CImage::EImageDataType kGammaRegions[] = {CImage::kDataFirstGamma,
                                                    CImage::kDataSecondGamma,
                                                    CImage::kDataSTADGamma, CImage::kDataHistGamma};

CImage::EImageDataType CImage::RegionOf(EGammaKind kind) {
    return kGammaRegions[kind];
}

CImage::EGammaKind CImage::KindOf(EImageDataType type) {
    for (int kind = 0; kind < kGammaKinds; ++kind) {
        if (kGammaRegions[kind] == type)
            return EGammaKind(kind);
    }
    return kGammaHist;
}

uint16_t* CImage::GetSharedGamma(EImageDataType type) {
    return type == kDataRaw ? nullptr : Tables(KindOf(type));
}

CImage* CImage::GetSharedGammaOwner(EImageDataType type) {
    return type == kDataRaw ? nullptr : sGammaSets[KindOf(type)].owner;
}

void CImage::UseGamma(EGammaKind kind, bool load) {
    Tables(kind);
    SGammaSet& set = sGammaSets[kind];
    if (set.owner == this)
        return;
    CImage* previous = set.owner;
    if (previous && previous->mGammaDirty[kind] && set.tables) {
        // The previous owner's changes exist only in the block: it keeps the block until
        // they are in its file.
        ThrowIfOSErr_(previous->SetImageData(RegionOf(kind), set.tables, kGammaSetBytes));
        previous->mGammaDirty[kind] = false;
    }
    set.owner = this;
    if (!load || !set.tables || !mCacheFile.Exists())
        return;
    if (!mGammaStored[kind]) {
        // The file holds other regions but never got tables of this kind: the region reads as
        // zeros, a curve that turns every value black. The image has no tables of its own and
        // reads through the identity, as every image starts.
        set.identityPending = true;
        Tables(kind);
        return;
    }
    // A region that cannot be read whole leaves the block as it was.
    std::unique_ptr<unsigned char[]> tables(new (std::nothrow) unsigned char[kGammaSetBytes]);
    if (!tables)
        return;
    long read = kGammaSetBytes;
    if (GetImageData(RegionOf(kind), tables.get(), read) == noErr && read == kGammaSetBytes)
        std::memcpy(set.tables, tables.get(), size_t(kGammaSetBytes));
}

void CImage::Use1stGamma(unsigned char load) {
    UseGamma(kGammaFirst, load != 0);
}

void CImage::Use2ndGamma(unsigned char load) {
    UseGamma(kGammaSecond, load != 0);
}

void CImage::UseSTADGamma(unsigned char load) {
    UseGamma(kGammaSTAD, load != 0);
}

void CImage::UseHistGamma(unsigned char load) {
    UseGamma(kGammaHist, load != 0);
}

void CImage::SetGammaSet(EGammaKind kind, const unsigned short* tables) {
    Tables(kind);
    SGammaSet& set = sGammaSets[kind];
    CImage* owner = set.owner;
    if (owner && owner->mGammaDirty[kind] && set.tables) {
        ThrowIfOSErr_(owner->SetImageData(RegionOf(kind), set.tables, kGammaSetBytes));
        owner->mGammaDirty[kind] = false;
    }
    set.owner = this;
    mGammaDirty[kind] = true;
    if (tables && set.tables)
        std::memcpy(set.tables, tables, size_t(kGammaSetBytes));
}

void CImage::SetFirstGamma(unsigned short* tables) {
    SetGammaSet(kGammaFirst, tables);
    mStadStale = true;
}

void CImage::GetGammaTables(EGammaKind kind, unsigned short** red, unsigned short** green,
                            unsigned short** blue) {
    UseGamma(kind, true);
    uint16_t* tables = Tables(kind);
    unsigned short** outs[3] = {red, green, blue};
    for (int channel = 0; channel < 3; ++channel) {
        if (outs[channel])
            *outs[channel] = tables ? tables + channel * kGammaEntries : nullptr;
    }
}

void CImage::GetFirstGamma(unsigned short** red, unsigned short** green, unsigned short** blue) {
    GetGammaTables(kGammaFirst, red, green, blue);
}

void CImage::SetSTADGamma(unsigned short* tables) {
    SetGammaSet(kGammaSTAD, tables);
}

void CImage::CopyIntoGammaSet(EGammaKind kind, const unsigned short* red,
                              const unsigned short* green, const unsigned short* blue) {
    UseGamma(kind, false);
    mGammaDirty[kind] = true;
    uint16_t* tables = Tables(kind);
    if (!tables)
        return;
    const unsigned short* sources[3] = {red, green, blue};
    for (int channel = 0; channel < 3; ++channel) {
        if (sources[channel])
            std::memcpy(tables + channel * kGammaEntries, sources[channel],
                        kGammaEntries * sizeof(uint16_t));
    }
}

short CImage::SetToneCurve(const unsigned short* red, const unsigned short* green,
                           const unsigned short* blue, bool refresh) {
    CopyIntoGammaSet(kGammaSecond, red, green, blue);
    return refresh ? ImageProcessing(0, GetHeight(), 1, 1) : short(0);
}

void CImage::GetToneCurve(unsigned short** red, unsigned short** green, unsigned short** blue) {
    GetGammaTables(kGammaSecond, red, green, blue);
}

void CImage::SetHistCurve(const unsigned short* red, const unsigned short* green,
                          const unsigned short* blue) {
    CopyIntoGammaSet(kGammaHist, red, green, blue);
}
