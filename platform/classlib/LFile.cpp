/*
 * Keeps a file specification together with its open forks: opening stores a reference number,
 * reading and writing the data fork use it, and closing resets it. ReadDataFork and WriteDataFork
 * do not open the fork themselves, so OpenDataFork must come first.
 */
#include "classlib/LFile.h"

#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

LFile::LFile() : mMacFileSpec{} {}

LFile::LFile(const FSSpec& inFileSpec) : mMacFileSpec(inFileSpec) {}

LFile::~LFile() {
    // Each fork has its own try block, so a failed data fork close does not leave the resource
    // fork open, and no exception leaves the destructor.
    try {
        LFile::CloseDataFork();
    } catch (...) {
    }
    try {
        LFile::CloseResourceFork();
    } catch (...) {
    }
}

void LFile::SetSpecifier(const FSSpec& inFileSpec) {
    // Both closes come before the assignment because CloseDataFork flushes the old file's volume;
    // if one throws, the old specification stays.
    CloseDataFork();
    CloseResourceFork();
    mMacFileSpec = inFileSpec;
}

bool LFile::UsesSpecifier(const FSSpec& inFileSpec) const {
    return mMacFileSpec.vRefNum == inFileSpec.vRefNum && mMacFileSpec.parID == inFileSpec.parID &&
           fv::pstr::Equal(mMacFileSpec.name, inFileSpec.name);
}

bool LFile::SpecifierExists() const {
    FInfo info;
    // An error of another kind than a missing file also answers false.
    return FSpGetFInfo(&mMacFileSpec, &info) == noErr;
}

void LFile::CreateNewFile(OSType inCreator, OSType inFileType, ScriptCode inScriptCode) {
    FSpCreateResFile(&mMacFileSpec, inCreator, inFileType, inScriptCode);
    // FSpCreateResFile returns no result, so its error is read from ResError before another
    // resource call can replace it.
    ThrowIfResError_();
}

void LFile::CreateNewDataFile(OSType inCreator, OSType inFileType, ScriptCode inScriptCode) {
    ThrowIfOSErr_(FSpCreate(&mMacFileSpec, inCreator, inFileType, inScriptCode));
}

SInt16 LFile::OpenDataFork(SInt16 inPrivileges) {
    SInt16 refNum = refNum_Undefined;
    const OSErr err = FSpOpenDF(&mMacFileSpec, SInt8(inPrivileges), &refNum);
    if (err != noErr) {
        mDataForkRefNum = refNum_Undefined;
        Throw_(err);
    }
    mDataForkRefNum = refNum;
    return mDataForkRefNum;
}

void LFile::CloseDataFork() {
    if (mDataForkRefNum == refNum_Undefined)
        return;
    const OSErr err = FSClose(mDataForkRefNum);
    // Reset before the throw, so a failed close is not tried again on a number that may by then
    // belong to another file.
    mDataForkRefNum = refNum_Undefined;
    ThrowIfOSErr_(err);
    FlushVol(nullptr, mMacFileSpec.vRefNum);
}

Handle LFile::ReadDataFork() {
    long length = 0;
    ThrowIfOSErr_(GetEOF(mDataForkRefNum, &length));
    Handle data = NewHandle(length);
    ThrowIfMemFail_(data);
    OSErr err = SetFPos(mDataForkRefNum, fsFromStart, 0);
    if (err == noErr) {
        long count = length;
        err = FSRead(mDataForkRefNum, &count, *data);
    }
    if (err != noErr) {
        // The handle is not yet the caller's, so a failed seek or read must free it here.
        DisposeHandle(data);
        Throw_(err);
    }
    return data;
}

SInt32 LFile::WriteDataFork(const void* inBuffer, SInt32 inByteCount) {
    ThrowIfOSErr_(SetFPos(mDataForkRefNum, fsFromStart, 0));
    SInt32 count = inByteCount;
    // FSWrite sets count to the bytes really written. Writing 5 bytes over a 12-byte fork leaves
    // count at 5, and setting the end there cuts the old 7. A write error is thrown ahead of a
    // sizing error.
    const OSErr err = FSWrite(mDataForkRefNum, &count, inBuffer);
    // The fork ends after what was written, even when the write stopped early.
    const OSErr sizeErr = SetEOF(mDataForkRefNum, count);
    ThrowIfOSErr_(err);
    ThrowIfOSErr_(sizeErr);
    return count;
}

SInt16 LFile::OpenResourceFork(SInt16 inPrivileges) {
    const ResFileRefNum refNum = FSpOpenResFile(&mMacFileSpec, SInt8(inPrivileges));
    if (refNum == kResFileNotOpened) {
        mResourceForkRefNum = refNum_Undefined;
        const OSErr err = ResError();
        Throw_(err != noErr ? err : OSErr(resFNotFound));
    }
    mResourceForkRefNum = refNum;
    return mResourceForkRefNum;
}

void LFile::CloseResourceFork() {
    if (mResourceForkRefNum == refNum_Undefined)
        return;
    const SInt16 refNum = mResourceForkRefNum;
    // Cleared first, so the object already counts as closed while CloseResFile runs.
    mResourceForkRefNum = refNum_Undefined;
    CloseResFile(refNum);
}
