// The exception that carries a TWAIN outcome: the return code the host receives and the
// condition code kept for its next DAT_STATUS.
#pragma once

#include "twain/TWAIN.h"

#include <exception>

class CTwException : public std::exception {
public:
    CTwException(TW_UINT16 result, TW_UINT16 condition) noexcept
        : mResult(result), mCondition(condition) {}
    CTwException(const CTwException&) noexcept = default;

    TW_UINT16 GetResult() const noexcept { return mResult; }
    TW_UINT16 GetCondition() const noexcept { return mCondition; }
    const char* what() const noexcept override { return "TWAIN failure"; }

    [[noreturn]] static void Throw(TW_UINT16 result, TW_UINT16 condition);

private:
    TW_UINT16 mResult;
    TW_UINT16 mCondition;
};

// A null pointer throws (TWRC_FAILURE, TWCC_LOWMEMORY).
void ThrowIfTwNil_(const void* pointer);
// A false condition throws (result, conditionCode).
void ThrowIfTwNot_(bool condition, TW_UINT16 result, TW_UINT16 conditionCode);
