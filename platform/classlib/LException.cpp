/*
 * Builds exceptions from a code and a Pascal string, formatting the C string for what() whenever
 * the message is set. The throw helpers turn the toolbox's last error into such an exception.
 */
#include "classlib/LException.h"

#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstdio>

LException::LException(ExceptionCode inErrorCode, ConstStringPtr inErrorString)
    : mErrorCode(inErrorCode), mErrorString{}, mWhat{} {
    SetErrorString(inErrorString);
}

StringPtr LException::GetErrorString(Str255 outString) const noexcept {
    fv::pstr::Copy(mErrorString, outString);
    return outString;
}

void LException::SetErrorString(ConstStringPtr inErrorString) noexcept {
    if (inErrorString)
        fv::pstr::Copy(inErrorString, mErrorString);
    else
        mErrorString[0] = 0;
    UpdateWhat();
}

void LException::UpdateWhat() noexcept {
    char message[256];
    fv::pstr::ToC(mErrorString, message, sizeof message);
    // Code -43 with "Gone" reads "class library exception -43: Gone". The longest case, 24 + 11 +
    // 2 + 255 characters and the closing zero, is 293 bytes and fits in mWhat.
    std::snprintf(mWhat, sizeof mWhat, "class library exception %ld%s%s", long(mErrorCode),
                  message[0] ? ": " : "", message);
}

void Throw_(ExceptionCode inErr, ConstStringPtr inErrorString) {
    throw LException(inErr, inErrorString);
}

void ThrowMemFail() {
    const OSErr err = MemError();
    // The caller has already seen a failure, so this throws even when MemError reports none.
    Throw_(err != noErr ? err : OSErr(memFullErr));
}

void ThrowIfMemError_() {
    const OSErr err = MemError();
    if (err != noErr)
        Throw_(err);
}

void ThrowIfResError_() {
    const OSErr err = ResError();
    if (err != noErr)
        Throw_(err);
}

void ThrowResFail() {
    const OSErr err = ResError();
    Throw_(err != noErr ? err : OSErr(resNotFound));
}
