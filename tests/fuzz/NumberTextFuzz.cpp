// Number text as users and settings files write it: the first byte picks the decimal point
// of the number parts, the rest (up to 255 bytes) is read as a number, as a number format,
// and as an integer; numbers read are written back in the general format and read again.
#include "toolbox/TextUtils.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const NumberParts parts = MakeNumberParts(data[0] & 1 ? ',' : '.');
    Str255 text;
    text[0] = UInt8(std::min<size_t>(size - 1, 255));
    std::memcpy(text + 1, data + 1, text[0]);

    NumFormatString general;
    Str255 empty = {0};
    if (StringToFormatRec(empty, parts, general) != fFormatOK)
        __builtin_trap();
    double value = 0;
    const FormatStatus read = StringToExtended(text, general, parts, &value);
    Str255 written;
    if ((read == fFormatOK || read == fSpuriousChars) &&
        ExtendedToString(value, general, parts, written) == fFormatOK) {
        double again = 0;
        if (StringToExtended(written, general, parts, &again) != fFormatOK)
            __builtin_trap();
        // Fifteen significant digits, and what overflows to infinity stays infinite.
        if (std::isfinite(value) && std::fabs(again - value) > 1e-14 * std::fabs(value) + 1e-300)
            __builtin_trap();
    }

    NumFormatString picture;
    if (StringToFormatRec(text, parts, picture) == fFormatOK)
        ExtendedToString(value, picture, parts, written);

    long number = 0;
    StringToNum(text, &number);
    NumToString(number, written);
    return 0;
}
