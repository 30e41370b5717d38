/*
 * Opens, reads, writes and closes a file's data fork through an FSRef and a fork reference number.
 * OpenDataFork sets mDataForkRefNum, the other data fork methods work on it, and CloseDataFork
 * clears it. Reading and writing take the fork whole from byte 0, so it has to be open before
 * either is called.
 */
#include "core/support/CFork.h"

#include "toolbox/Memory.h"

namespace {

// A data fork this large does not fit the handle sizes of the 32-bit interface.
constexpr SInt64 kLargestReadableFork = SInt64(1) << 31;

} // namespace

CFork::CFork(const FSSpec& inFileSpec) : LFile(inFileSpec) {}

CFork::~CFork() {
    // Each close has its own try block, so a failed data fork close still lets the resource fork
    // be closed. An exception leaving the destructor would end the program.
    try {
        CFork::CloseDataFork();
    } catch (...) {
    }
    try {
        LFile::CloseResourceFork();
    } catch (...) {
    }
}

SInt16 CFork::OpenDataFork(SInt16 inPermission) {
    mDataForkRefNum = refNum_Undefined;
    ThrowIfOSErr_(FSpMakeFSRef(&mMacFileSpec, &mFileRef));
    HFSUniStr255 dataForkName;
    FSGetDataForkName(&dataForkName);
    FSIORefNum refNum = refNum_Undefined;
    const OSErr err = FSOpenFork(&mFileRef, dataForkName.length, dataForkName.unicode,
                                 SInt8(inPermission), &refNum);
    ThrowIfOSErr_(err);
    mDataForkRefNum = refNum;
    return mDataForkRefNum;
}

void CFork::CloseDataFork() {
    if (mDataForkRefNum == refNum_Undefined)
        return;
    const OSErr err = FSCloseFork(mDataForkRefNum);
    // Cleared before the error is thrown, so a later call, such as the destructor's, does not
    // close the same number twice.
    mDataForkRefNum = refNum_Undefined;
    ThrowIfOSErr_(err);
    FlushVol(nullptr, mMacFileSpec.vRefNum);
}

Handle CFork::ReadDataFork() {
    SInt64 size = 0;
    ThrowIfOSErr_(FSGetForkSize(mDataForkRefNum, &size));
    if (size >= kLargestReadableFork)
        Throw_(-1);
    Handle data = NewHandle(Size(size));
    ThrowIfMemFail_(data);
    ByteCount actual = 0;
    const OSErr err = FSReadFork(mDataForkRefNum, fsFromStart, 0, ByteCount(size), *data, &actual);
    if (err != noErr) {
        DisposeHandle(data);
        Throw_(err);
    }
    return data;
}

SInt32 CFork::WriteDataFork(const void* inData, SInt32 inCount) {
    if (inCount < 0)
        Throw_(paramErr);
    ThrowIfOSErr_(SetFPos(mDataForkRefNum, fsFromStart, 0));
    ByteCount actual = 0;
    const OSErr err =
        FSWriteFork(mDataForkRefNum, fsFromStart, 0, ByteCount(inCount), inData, &actual);
    // Runs before either error is thrown: 40 bytes written over a 100-byte fork leave a fork of
    // 40, without the old tail.
    const OSErr sizeErr = SetEOF(mDataForkRefNum, long(actual));
    ThrowIfOSErr_(err);
    // A fork left longer than what was written would be reported as written correctly.
    ThrowIfOSErr_(sizeErr);
    return SInt32(actual);
}
