/*
 * Loads the parameter file into one block that all COrvikParam holders share. The first
 * constructor calls ReadParamFile, which checks the magic and the stated size before it reads the
 * file from its start; the last destructor frees the block and resets the shared state. The static
 * getters therefore have something to give only while a holder exists.
 */
#include "core/params/COrvikParam.h"

#include "core/support/CCommonRoutine.h"
#include "core/controller/CIop.h"
#include "core/support/StringLists.h"
#include "core/support/StBundleRes.h"
#include "pipeline/device/CScanner.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Resources.h"

#include <cstring>

char* COrvikParam::sData = nullptr;
uint32_t COrvikParam::sDataSize = 0;
int16_t COrvikParam::sErr = 0;
CRefCount COrvikParam::sReference;

namespace {

// Assembling the value byte by byte makes it independent of the host's byte order: 20 00 00 00
// reads as 32.
uint32_t ReadLE32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

OSErr OpenParamFile(StOpenDataFork& fork) {
    Str255 name;
    {
        StCurResAndSetFVResFile frameworkResources;
        GetIndString(name, CScanner::Is2ndScanner() ? kDriverFilesList2nd : kDriverFilesList,
                     kParamFileItem);
    }
    short vRefNum = 0;
    long dirID = 0;
    if (OSErr err = kFindPrefDriverFolder(&vRefNum, &dirID, true))
        return err;
    FSSpec spec{};
    if (OSErr err = FSMakeFSSpec(vRefNum, int32_t(dirID), name, &spec))
        return err;
    return FSpOpenDF(&spec, fsRdPerm, fork.out());
}

} // namespace

char* ReadParamFile(unsigned long* size, short* err) {
    if (!CIop::GetIop() || !size || !err)
        return nullptr;
    StOpenDataFork fork;
    if (OSErr e = OpenParamFile(fork)) {
        *err = e;
        return nullptr;
    }
    unsigned char header[16];
    SInt32 count = sizeof(header);
    if (OSErr e = FSRead(fork.get(), &count, header)) {
        *err = e;
        return nullptr;
    }
    if (std::memcmp(header, kParamFileMagic, sizeof(kParamFileMagic)) != 0) {
        *err = kParamFileBadMagic;
        return nullptr;
    }
    const uint32_t fileSize = ReadLE32(header + 12);
    // A header that claims more than the file holds is refused before anything is allocated.
    SInt32 eof = 0;
    if (OSErr e = GetEOF(fork.get(), &eof)) {
        *err = e;
        return nullptr;
    }
    // A stated size below the header's own cannot describe a file of this format.
    if (fileSize < kParamFileHeaderSize || uint64_t(fileSize) > uint64_t(eof)) {
        *err = kParamFileShortRead;
        return nullptr;
    }
    char* block = kNewPtr(long(fileSize));
    if (!block) {
        *err = kParamFileNoMemory;
        return nullptr;
    }
    // Back to the start, since the returned block includes the header already read and its offsets
    // count from the file's first byte.
    if (OSErr e = SetFPos(fork.get(), fsFromStart, 0)) {
        kDisposePtr(block);
        *err = e;
        return nullptr;
    }
    *size = fileSize;
    count = SInt32(fileSize);
    // *size is already set when this read fails, so a caller must test the returned pointer and
    // not the size.
    if (FSRead(fork.get(), &count, block) != noErr || uint32_t(count) != fileSize) {
        kDisposePtr(block);
        *err = kParamFileShortRead;
        return nullptr;
    }
    *err = noErr;
    return block;
}

COrvikParam::COrvikParam() {
    // Later holders share the first one's outcome, even a failure; the file is not tried again
    // until the last holder is gone.
    if (sReference.AddRef() != 1)
        return;
    // Seeded from the statics because ReadParamFile leaves both values untouched when there is no
    // controller.
    unsigned long size = sDataSize;
    short err = sErr;
    sData = ReadParamFile(&size, &err);
    sDataSize = uint32_t(size);
    sErr = err;
}

COrvikParam::~COrvikParam() {
    if (sReference.Release() > 0)
        return;
    sReference.Clear();
    kDisposePtr(sData);
    sData = nullptr;
    sDataSize = 0;
    sErr = 0;
}
