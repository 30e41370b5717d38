/*
 * Converts between Pascal strings and doubles, swapping the system's decimal point for '.' on the
 * way in and back on the way out. StrToDouble also needs the number parts resource, which
 * LoadNumberFormat turns into a format record, while DoubleToStr needs just the decimal point.
 * Both remembered values are plain globals filled on first use without a lock.
 */
#include "core/support/NumberText.h"

#include "classlib/LException.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/TextUtils.h"
#include "ui/simple/CImageValue.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

constexpr ResType kNumberPartsType = 'NoPt';
constexpr ResID kNumberPartsID = 200;
constexpr long kDecPointOffset = 28;

// 0 means not read yet; GetLocalizedDecPointChar never stores 0, since it puts '.' in its place.
char gDecimalPoint = 0;

struct NumberFormat {
    NumberParts parts;
    NumFormatString format;
};
std::optional<NumberFormat> gNumberFormat;

const NumberFormat& LoadNumberFormat() {
    if (gNumberFormat)
        return *gNumberFormat;
    Handle resource = GetResource(kNumberPartsType, kNumberPartsID);
    if (!resource) {
        // GetResource can return null while ResError reports no error, so resNotFound stands in
        // and a zero code is not thrown.
        OSErr err = ResError();
        Throw_(err != noErr ? err : OSErr(resNotFound));
    }
    // Filled as a local and remembered only when complete, so a failed read leaves nothing behind
    // and the next call tries again.
    NumberFormat loaded;
    bool read = ReadNumberParts(*resource, size_t(GetHandleSize(resource)), loaded.parts);
    ReleaseResource(resource);
    if (!read)
        Throw_(resNotFound);
    Str255 empty = {0};
    StringToFormatRec(empty, loaded.parts, loaded.format);
    gNumberFormat = loaded;
    return *gNumberFormat;
}

} // namespace

char GetLocalizedDecPointChar() {
    if (gDecimalPoint != 0)
        return gDecimalPoint;
    Handle table = nullptr;
    long offset = 0;
    long length = 0;
    GetIntlResourceTable(smSystemScript, iuNumberPartsTable, &table, &offset, &length);
    char point = '.';
    if (table && offset >= 0 && length > kDecPointOffset &&
        offset + kDecPointOffset < GetHandleSize(table))
        point = (*table)[offset + kDecPointOffset];
    gDecimalPoint = point != 0 ? point : '.';
    return gDecimalPoint;
}

double StrToDouble(const unsigned char* text, unsigned char localized) {
    // Loaded before the text is looked at, so missing number parts throw even for a null text.
    const NumberFormat& number = LoadNumberFormat();
    if (!text)
        return 0.0;
    if (text[0] == 1 && !(text[1] >= '0' && text[1] <= '9'))
        return 0.0;
    Str255 copy;
    fv::pstr::Copy(text, copy);
    if (localized) {
        const unsigned char point = static_cast<unsigned char>(GetLocalizedDecPointChar());
        // Byte 0 is the length, so the characters start at 1. Only the first match is changed:
        // with ',' as the point, "1,5" becomes "1.5" and "1,2,3" becomes "1.2,3".
        for (int i = 1; i <= copy[0]; ++i) {
            if (copy[i] == point) {
                copy[i] = '.';
                break;
            }
        }
    }
    double value = 0.0;
    StringToExtended(copy, number.format, number.parts, &value);
    return value;
}

void DoubleToStr(double value, unsigned char* text, short decimals) {
    text[0] = 0;
    const int places = decimals < 0 ? 0 : decimals;
    // Written in the C library's notation whatever the process's locale, then given the
    // system's point. What does not fit a Str255 (or is no number) is refused, not cut short.
    char buffer[1024];
    double cut = value;
    // The cut comes before to_chars, which rounds: 2.679 with two places has to give 2.67, not
    // 2.68.
    CImageValue::OmitValue(cut, short(places));
    const std::to_chars_result written =
        std::isfinite(value)
            ? std::to_chars(buffer, buffer + sizeof buffer, cut, std::chars_format::fixed, places)
            : std::to_chars_result{buffer, std::errc::invalid_argument};
    if (written.ec != std::errc() || written.ptr - buffer > 255)
        return;
    *written.ptr = '\0';
    if (char* point = std::strchr(buffer, '.'))
        *point = GetLocalizedDecPointChar();
    fv::pstr::FromC(buffer, text);
}

void fv::numbertext::ForgetRemembered() {
    gDecimalPoint = 0;
    gNumberFormat.reset();
}
