/*
 * Raises TWAIN failures from one place, so that a check elsewhere is a single call that returns or
 * throws.
 */
#include "core/twain/CTwException.h"

void CTwException::Throw(TW_UINT16 result, TW_UINT16 condition) {
    throw CTwException(result, condition);
}

void ThrowIfTwNil_(const void* pointer) {
    if (!pointer)
        CTwException::Throw(TWRC_FAILURE, TWCC_LOWMEMORY);
}

void ThrowIfTwNot_(bool condition, TW_UINT16 result, TW_UINT16 conditionCode) {
    if (!condition)
        CTwException::Throw(result, conditionCode);
}
