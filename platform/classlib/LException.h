// The class library's exception: a 32-bit error code (a toolbox result or a four-character
// code such as 'nilP') and an optional message, with the Throw helpers the library names.
#pragma once

#include "toolbox/MacErrors.h"
#include "toolbox/MacTypes.h"

#include <exception>

using ExceptionCode = SInt32;

// Codes of the class library's own failures.
enum : ExceptionCode {
    err_NilPointer = 'nilP',
    err_AssertFailed = 'asrt',
};

class LException : public std::exception {
public:
    explicit LException(ExceptionCode inErrorCode, ConstStringPtr inErrorString = nullptr);

    ExceptionCode GetErrorCode() const noexcept { return mErrorCode; }
    void SetErrorCode(ExceptionCode inErrorCode) noexcept { mErrorCode = inErrorCode; }
    // Copies the message (empty when none was given) into outString and returns it.
    StringPtr GetErrorString(Str255 outString) const noexcept;
    void SetErrorString(ConstStringPtr inErrorString) noexcept;

    const char* what() const noexcept override { return mWhat; }

private:
    void UpdateWhat() noexcept;

    ExceptionCode mErrorCode;
    Str255 mErrorString;
    char mWhat[300];
};

[[noreturn]] void Throw_(ExceptionCode inErr, ConstStringPtr inErrorString = nullptr);

inline void ThrowIfOSErr_(OSErr inErr) {
    if (inErr != noErr)
        Throw_(inErr);
}

inline void ThrowIfOSStatus_(OSStatus inStatus) {
    if (inStatus != noErr)
        Throw_(inStatus);
}

inline void ThrowIfError_(ExceptionCode inErr) {
    if (inErr != 0)
        Throw_(inErr);
}

inline void ThrowIf_(bool inCondition) {
    if (inCondition)
        Throw_(err_AssertFailed);
}

inline void ThrowIfNot_(bool inCondition) {
    if (!inCondition)
        Throw_(err_AssertFailed);
}

// A null pointer or handle throws err_NilPointer.
template <typename P>
inline void ThrowIfNil_(const P& inPointer) {
    if (inPointer == nullptr)
        Throw_(err_NilPointer);
}

template <typename P>
inline void ThrowIfNULL_(const P& inPointer) {
    ThrowIfNil_(inPointer);
}

// A failed allocation throws the Memory Manager's error (memFullErr when it has none).
void ThrowMemFail();
template <typename P>
inline void ThrowIfMemFail_(const P& inPointer) {
    if (inPointer == nullptr)
        ThrowMemFail();
}
// Throws the Memory Manager's last error, if any.
void ThrowIfMemError_();

// Throws the Resource Manager's last error, if any.
void ThrowIfResError_();
// A missing resource throws the Resource Manager's error (resNotFound when it has none).
void ThrowResFail();
template <typename P>
inline void ThrowIfResFail_(const P& inResource) {
    if (inResource == nullptr)
        ThrowResFail();
}
