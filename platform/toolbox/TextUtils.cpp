/*
 * Formats and parses numbers with the characters of a number-parts table, and compares Mac Roman
 * text. A caller gets the table from GetIntlResourceTable or MakeNumberParts, turns a picture into
 * a NumFormatString with StringToFormatRec, and passes both on to ExtendedToString or
 * StringToExtended. Those two work in the C library's notation inside and swap the table's
 * characters in or out at the edges. The comparisons share CompareFolded, which folds case and
 * accents byte by byte. The system table and the decimal point override are shared state under one
 * mutex.
 */
#include "toolbox/TextUtils.h"

#include "toolbox/Memory.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <string>

namespace {

// A 16-bit count and ten two-byte entries make 22 bytes. The stored table adds up as 2 + 31 * 2 +
// 4 * 22 + 20 = 172.
constexpr size_t kAltArraySize = 2 + 10 * 2;

std::mutex gSystemTableMutex;
// 0 means no override, and the locale decides. Guarded by gSystemTableMutex, like the handle
// below.
char gDecimalPointOverride = 0;
Handle gSystemNumberParts = nullptr;

// The C library's reading of numbers in its own notation, whatever locale the process has
// chosen: the characters of the number were already taken from the number-parts table.
double ReadCanonicalNumber(const std::string& canonical) {
    // Created once on first use and kept for the life of the process, since making a locale for
    // every number would be wasteful.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return cLocale ? strtod_l(canonical.c_str(), nullptr, cLocale) : 0.0;
}

char LocaleDecimalPoint() {
    // The empty name selects the locale from the environment, so the answer does not depend on
    // whether the process has called setlocale.
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", locale_t(nullptr));
    if (!loc)
        return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    // A radix of several bytes cannot be held as a one-byte table character, so it falls back to
    // '.'.
    char point = (radix && radix[0] && !radix[1]) ? radix[0] : '.';
    freelocale(loc);
    return point;
}

WideChar Wide(char c) {
    WideChar w;
    w.a[0] = UInt8(c);
    return w;
}

void SetAlternates(WideCharArr& arr, const char* text) {
    // The text may have at most ten characters, the number of entries in the array.
    arr.size = SInt16(std::strlen(text));
    for (SInt16 i = 0; i < arr.size; ++i)
        arr.data[size_t(i)] = Wide(text[i]);
}

// The one-byte character of a token, 0 when the table has none for it.
UInt8 TokenChar(const NumberParts& parts, SInt16 token) {
    // Tokens count from 1, so tokDecPoint (14) reads entry 13. An entry with a second byte, such
    // as 'E+' for tokEPlus, answers 0 as if it were absent.
    const WideChar& w = parts.data[size_t(token - 1)];
    return w.a[1] == 0 ? w.a[0] : 0;
}

SInt16 ReadBE16(const UInt8* p) {
    return SInt16((UInt16(p[0]) << 8) | p[1]);
}

void WriteBE16(UInt8* p, SInt16 v) {
    p[0] = UInt8(UInt16(v) >> 8);
    p[1] = UInt8(v);
}

void ReadAlternates(const UInt8* p, WideCharArr& arr) {
    // The count is kept as stored and is not used as a loop bound: all ten entries are read
    // whatever it says, which keeps the next array at its fixed distance.
    arr.size = ReadBE16(p);
    for (size_t i = 0; i < arr.data.size(); ++i)
        arr.data[i].a = {p[2 + 2 * i], p[3 + 2 * i]};
}

void WriteAlternates(UInt8* p, const WideCharArr& arr) {
    WriteBE16(p, arr.size);
    for (size_t i = 0; i < arr.data.size(); ++i) {
        p[2 + 2 * i] = arr.data[i].a[0];
        p[3 + 2 * i] = arr.data[i].a[1];
    }
}

bool IsDigit(UInt8 c) {
    return c >= '0' && c <= '9';
}

// --- Mac Roman letters ---------------------------------------------------------------------

struct LetterInfo {
    UInt8 base;  // the letter without its accent
    UInt8 upper; // the upper-case form (the letter itself when it has none)
};

// Accented and special letters of Mac Roman: the letter, its base letter and its upper-case
// form.
struct RomanLetter {
    UInt8 letter;
    UInt8 base;
    UInt8 upper;
};
// Upper-case letters map to themselves in the last column. For example 0x8A has the base 'a' and
// the upper-case form 0x80, whose own base is 'A'. Rows whose base is the letter itself, such as
// 0xBE, change with case but not with accents.
constexpr RomanLetter kRomanLetters[] = {
    {0x80, 'A', 0x80}, {0x81, 'A', 0x81}, {0x82, 'C', 0x82},  {0x83, 'E', 0x83},  {0x84, 'N', 0x84},
    {0x85, 'O', 0x85}, {0x86, 'U', 0x86}, {0x87, 'a', 0xE7},  {0x88, 'a', 0xCB},  {0x89, 'a', 0xE5},
    {0x8A, 'a', 0x80}, {0x8B, 'a', 0xCC}, {0x8C, 'a', 0x81},  {0x8D, 'c', 0x82},  {0x8E, 'e', 0x83},
    {0x8F, 'e', 0xE9}, {0x90, 'e', 0xE6}, {0x91, 'e', 0xE8},  {0x92, 'i', 0xEA},  {0x93, 'i', 0xED},
    {0x94, 'i', 0xEB}, {0x95, 'i', 0xEC}, {0x96, 'n', 0x84},  {0x97, 'o', 0xEE},  {0x98, 'o', 0xF1},
    {0x99, 'o', 0xEF}, {0x9A, 'o', 0x85}, {0x9B, 'o', 0xCD},  {0x9C, 'u', 0xF2},  {0x9D, 'u', 0xF4},
    {0x9E, 'u', 0xF3}, {0x9F, 'u', 0x86}, {0xBE, 0xBE, 0xAE}, {0xBF, 0xBF, 0xAF}, {0xCB, 'A', 0xCB},
    {0xCC, 'A', 0xCC}, {0xCD, 'O', 0xCD}, {0xCF, 0xCF, 0xCE}, {0xD8, 'y', 0xD9},  {0xD9, 'Y', 0xD9},
    {0xE5, 'A', 0xE5}, {0xE6, 'E', 0xE6}, {0xE7, 'A', 0xE7},  {0xE8, 'E', 0xE8},  {0xE9, 'E', 0xE9},
    {0xEA, 'I', 0xEA}, {0xEB, 'I', 0xEB}, {0xEC, 'I', 0xEC},  {0xED, 'I', 0xED},  {0xEE, 'O', 0xEE},
    {0xEF, 'O', 0xEF}, {0xF1, 'O', 0xF1}, {0xF2, 'U', 0xF2},  {0xF3, 'U', 0xF3},  {0xF4, 'U', 0xF4},
};

LetterInfo Letter(UInt8 c) {
    if (c >= 'a' && c <= 'z')
        return {c, UInt8(c - 'a' + 'A')};
    if (c < 0x80)
        return {c, c};
    for (const RomanLetter& l : kRomanLetters)
        if (l.letter == c)
            return {l.base, l.upper};
    return {c, c};
}

UInt8 Fold(UInt8 c, bool caseSens, bool diacSens) {
    // With both flags off, 0x8A becomes 'a' and then 'A', so it equals a plain 'A'. With only
    // diacSens set it becomes 0x80 and still differs from 'A'.
    if (!diacSens)
        c = Letter(c).base;
    if (!caseSens)
        c = Letter(c).upper;
    return c;
}

SInt16 CompareFolded(const UInt8* a, size_t aLen, const UInt8* b, size_t bLen, bool caseSens,
                     bool diacSens) {
    size_t n = aLen < bLen ? aLen : bLen;
    for (size_t i = 0; i < n; ++i) {
        UInt8 ca = Fold(a[i], caseSens, diacSens);
        UInt8 cb = Fold(b[i], caseSens, diacSens);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // All shared positions fold to the same bytes, so the shorter text, a prefix of the other,
    // sorts first.
    if (aLen == bLen)
        return 0;
    return aLen < bLen ? -1 : 1;
}

void SetPString(const std::string& text, Str255 out) {
    // Text that cannot fit the length byte gives an empty string, not a truncated one that would
    // read as a different number.
    if (text.size() > 255) {
        out[0] = 0;
        return;
    }
    out[0] = UInt8(text.size());
    std::memcpy(out + 1, text.data(), text.size());
}

} // namespace

NumberParts MakeNumberParts(char decimalPoint) {
    NumberParts parts;
    parts.version = curNumberPartsVersion;
    parts.data[tokPlusSign - 1] = Wide('+');
    parts.data[tokMinusSign - 1] = Wide('-');
    // The separator must differ from the decimal point, or a reader could not tell grouping from
    // the fraction. Entries not set here stay zero, and TokenChar reports them as missing.
    parts.data[tokThousands - 1] = Wide(decimalPoint == ',' ? '.' : ',');
    parts.data[tokSeparator - 1] = Wide(';');
    parts.data[tokDecPoint - 1] = Wide(decimalPoint);
    parts.data[tokEPlus - 1].a = {'E', '+'};
    parts.data[tokEMinus - 1].a = {'E', '-'};
    SetAlternates(parts.pePlus, "eE");
    SetAlternates(parts.peMinus, "eE");
    SetAlternates(parts.peMinusPlus, "eE");
    return parts;
}

bool ReadNumberParts(const void* bytes, size_t length, NumberParts& parts) {
    if (!bytes || length < kNumberPartsSize)
        return false;
    const UInt8* p = static_cast<const UInt8*>(bytes);
    parts.version = ReadBE16(p);
    p += 2;
    for (WideChar& w : parts.data) {
        w.a = {p[0], p[1]};
        p += 2;
    }
    // The arrays follow each other without gaps, so this order must match the one in
    // WriteNumberParts.
    for (WideCharArr* arr :
         {&parts.pePlus, &parts.peMinus, &parts.peMinusPlus, &parts.altNumTable}) {
        ReadAlternates(p, *arr);
        p += kAltArraySize;
    }
    std::memcpy(parts.reserved.data(), p, parts.reserved.size());
    return true;
}

void WriteNumberParts(const NumberParts& parts, std::array<UInt8, kNumberPartsSize>& bytes) {
    UInt8* p = bytes.data();
    WriteBE16(p, parts.version);
    p += 2;
    for (const WideChar& w : parts.data) {
        p[0] = w.a[0];
        p[1] = w.a[1];
        p += 2;
    }
    for (const WideCharArr* arr :
         {&parts.pePlus, &parts.peMinus, &parts.peMinusPlus, &parts.altNumTable}) {
        WriteAlternates(p, *arr);
        p += kAltArraySize;
    }
    std::memcpy(p, parts.reserved.data(), parts.reserved.size());
}

void GetIntlResourceTable(ScriptCode script, SInt16 tableCode, Handle* itlHandle, long* offset,
                          long* length) {
    // Cleared first so that every refusal is visible to the caller. The offset and length are left
    // untouched in that case.
    if (itlHandle)
        *itlHandle = nullptr;
    if (script != smSystemScript || tableCode != iuNumberPartsTable || !itlHandle)
        return;
    std::lock_guard<std::mutex> lock(gSystemTableMutex);
    char point = gDecimalPointOverride ? gDecimalPointOverride : LocaleDecimalPoint();
    // One handle serves all calls. If the allocation fails the pointer stays null, and the next
    // call tries again.
    if (!gSystemNumberParts) {
        gSystemNumberParts = NewHandle(Size(kNumberPartsSize));
        if (!gSystemNumberParts)
            return;
    }
    // The table is rewritten on every call, so a changed override or locale takes effect. Callers
    // that kept the handle from an earlier call see the new contents too.
    std::array<UInt8, kNumberPartsSize> bytes{};
    WriteNumberParts(MakeNumberParts(point), bytes);
    std::memcpy(*gSystemNumberParts, bytes.data(), bytes.size());
    *itlHandle = gSystemNumberParts;
    if (offset)
        *offset = 0;
    if (length)
        *length = long(kNumberPartsSize);
}

FormatStatus StringToFormatRec(ConstStr255Param inString, const NumberParts& partsTable,
                               NumFormatString& outString) {
    outString = NumFormatString{};
    size_t length = inString ? inString[0] : 0;
    outString.fLength = UInt8(length);
    outString.fVersion = 1;
    if (length == 0)
        return fFormatOK;

    const UInt8 point = TokenChar(partsTable, tokDecPoint);
    const UInt8 thousands = TokenChar(partsTable, tokThousands);
    if (point == 0)
        return fBadPartsTable;
    // The picture is parsed into a copy. On an error outString keeps the general format set above,
    // along with the recorded length.
    NumFormatString format = outString;
    // The defaults describe the general format, whose minimum of one integer digit would otherwise
    // be added to the zeros counted below.
    format.general = false;
    format.minIntegerDigits = 0;
    bool afterPoint = false;
    for (size_t i = 1; i <= length; ++i) {
        UInt8 c = inString[i];
        if (c == point) {
            if (afterPoint)
                return fExtraDecimal;
            afterPoint = true;
        } else if (c == thousands && thousands != 0) {
            if (afterPoint)
                return fExtraSeparator;
            // Only the presence of a separator is recorded, not its place: ExtendedToString groups
            // by three in any case.
            format.thousands = true;
        } else if (c == '0' || c == '#') {
            // A '#' before the point needs no count, because significant integer digits are
            // written however many the picture shows.
            if (!afterPoint) {
                if (c == '0')
                    ++format.minIntegerDigits;
                continue;
            }
            if (format.maxDecimals == 40)
                return fFormatOverflow;
            ++format.maxDecimals;
            // The last '0' sets the minimum, and any '#' before it becomes mandatory. The decimals
            // "0##" give a minimum of 1 and a maximum of 3, while "#0" gives 2 and 2.
            if (c == '0')
                format.minDecimals = format.maxDecimals;
        } else {
            return fFormStrIsNAN;
        }
        if (format.minIntegerDigits > 40)
            return fFormatOverflow;
    }
    outString = format;
    return fFormatOK;
}

// Rebuilds the number in canonical notation and lets ReadCanonicalNumber convert it. With ',' as
// the point and '.' as the separator, "1.234,5" becomes "1234.5". The format argument plays no
// part in reading.
FormatStatus StringToExtended(ConstStr255Param source, const NumFormatString&,
                              const NumberParts& partsTable, double* x) {
    *x = 0.0;
    const UInt8 point = TokenChar(partsTable, tokDecPoint);
    const UInt8 thousands = TokenChar(partsTable, tokThousands);
    const UInt8 minus = TokenChar(partsTable, tokMinusSign);
    const UInt8 plus = TokenChar(partsTable, tokPlusSign);
    if (point == 0)
        return fBadPartsTable;

    size_t length = source ? source[0] : 0;
    size_t i = 1;
    while (i <= length && source[i] == ' ')
        ++i;
    // The number is rebuilt in the C library's own notation and read in the C locale.
    std::string canonical;
    if (i <= length && (source[i] == minus || source[i] == plus)) {
        if (source[i] == minus)
            canonical += '-';
        ++i;
    }
    bool digits = false;
    bool seenPoint = false;
    for (; i <= length; ++i) {
        UInt8 c = source[i];
        if (IsDigit(c)) {
            canonical += char(c);
            digits = true;
        } else if (c == point && !seenPoint) {
            canonical += '.';
            seenPoint = true;
        } else if (c == thousands && thousands != 0 && !seenPoint && digits) {
            continue;
        } else {
            break;
        }
    }
    // A sign or a point alone is not a number, and *x still holds the 0 stored at the start.
    if (!digits)
        return fFormStrIsNAN;
    // The exponent is gathered apart and joined only if it has a digit. In "5e" nothing is
    // consumed, so the value is 5 and the 'e' is reported as a spurious character.
    if (i <= length && (source[i] == 'e' || source[i] == 'E')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j <= length && (source[j] == minus || source[j] == plus)) {
            exponent += source[j] == minus ? '-' : '+';
            ++j;
        }
        size_t firstDigit = j;
        while (j <= length && IsDigit(source[j]))
            exponent += char(source[j++]);
        if (j > firstDigit) {
            canonical += exponent;
            i = j;
        }
    }
    *x = ReadCanonicalNumber(canonical);
    while (i <= length && source[i] == ' ')
        ++i;
    return i <= length ? fSpuriousChars : fFormatOK;
}

FormatStatus ExtendedToString(double x, const NumFormatString& myCanonical,
                              const NumberParts& partsTable, Str255 outString) {
    // Every error return below leaves this empty text.
    outString[0] = 0;
    const UInt8 point = TokenChar(partsTable, tokDecPoint);
    const UInt8 thousands = TokenChar(partsTable, tokThousands);
    const UInt8 minus = TokenChar(partsTable, tokMinusSign);
    if (point == 0 || minus == 0)
        return fBadPartsTable;
    if (!std::isfinite(x))
        return fFormatOverflow;

    // Written in the C library's notation whatever the process's locale; the parts'
    // characters replace its point and sign below.
    char buffer[1024];
    // Fixed notation rounds to maxDecimals places, and optional zeros are trimmed later. The
    // largest double has 309 integer digits, so even with the 40 decimals a parsed picture allows
    // the text fits the buffer. In general notation, 15 digits hide binary noise: 0.1 + 0.2 is
    // written as 0.3.
    const std::to_chars_result written =
        myCanonical.general
            ? std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 15)
            : std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed,
                            int(myCanonical.maxDecimals));
    if (written.ec != std::errc())
        return fFormatOverflow;
    std::string text(buffer, written.ptr);
    // The sign is taken off so that padding and grouping count digits only. It returns as the
    // table's minus when the result is joined.
    bool negative = !text.empty() && text[0] == '-';
    if (negative)
        text.erase(0, 1);
    std::string integer = text;
    std::string rest;
    // An exponent belongs to the rest even without a point: "1e+20" splits into "1" and "e+20".
    size_t split = text.find_first_of(".eE");
    if (split != std::string::npos) {
        integer = text.substr(0, split);
        rest = text.substr(split);
    }
    if (!myCanonical.general) {
        // A picture without an integer '0' drops a lone zero, so 0.5 in "#.##" is written as ".5".
        if (integer == "0" && myCanonical.minIntegerDigits == 0)
            integer.clear();
        while (integer.size() < myCanonical.minIntegerDigits)
            integer.insert(0, 1, '0');
        // Optional decimal places are written only when they are not zero.
        if (!rest.empty()) {
            // The + 1 accounts for the point at the start of rest. For 1.5 in "0.0##" the rest
            // ".500" shrinks to ".5"; when no decimals remain, the bare point goes as well.
            size_t keep = rest.size();
            while (keep > size_t(myCanonical.minDecimals) + 1 && rest[keep - 1] == '0')
                --keep;
            rest.resize(keep);
            if (rest == ".")
                rest.clear();
        }
        // Works from the right so that earlier insertions do not shift later positions. For
        // 1234567, pos 7 gives "1234,567", pos 4 gives "1,234,567", and pos 1 ends the loop.
        // Padding zeros are grouped like other digits.
        if (myCanonical.thousands && thousands != 0)
            for (size_t pos = integer.size(); pos > 3; pos -= 3)
                integer.insert(pos - 3, 1, char(thousands));
    }
    // Only the rest is searched, because the integer part may by now contain '.' as its thousands
    // separator.
    for (char& c : rest)
        if (c == '.')
            c = char(point);
    std::string result = (negative ? std::string(1, char(minus)) : std::string()) + integer + rest;
    // Large values in fixed notation can exceed a Pascal string, whose length is a single byte.
    if (result.size() > 255)
        return fFormatOverflow;
    SetPString(result, outString);
    return fFormatOK;
}

void StringToNum(ConstStr255Param theString, long* theNum) {
    size_t length = theString ? theString[0] : 0;
    size_t i = 1;
    while (i <= length && theString[i] == ' ')
        ++i;
    bool negative = false;
    if (i <= length && (theString[i] == '-' || theString[i] == '+')) {
        negative = theString[i] == '-';
        ++i;
    }
    // Unsigned arithmetic makes the wrap well defined, for the negation too. "4294967297" gives 1,
    // and "2147483648" gives -2147483648.
    uint32_t value = 0;
    for (; i <= length && IsDigit(theString[i]); ++i)
        value = value * 10u + uint32_t(theString[i] - '0');
    if (negative)
        value = 0u - value;
    *theNum = long(int32_t(value));
}

void NumToString(long theNum, Str255 theString) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%ld", theNum);
    SetPString(buffer, theString);
}

Boolean EqualString(ConstStr255Param str1, ConstStr255Param str2, Boolean caseSens,
                    Boolean diacSens) {
    // Both strings must be non-null, since their length bytes are read without a check. The same
    // holds for RelString.
    return CompareFolded(str1 + 1, str1[0], str2 + 1, str2[0], caseSens, diacSens) == 0;
}

SInt16 RelString(ConstStr255Param str1, ConstStr255Param str2, Boolean caseSens, Boolean diacSens) {
    return CompareFolded(str1 + 1, str1[0], str2 + 1, str2[0], caseSens, diacSens);
}

SInt16 IdenticalString(ConstStr255Param aString, ConstStr255Param bString, Handle) {
    return fv::pstr::Equal(aString, bString) ? 0 : 1;
}

SInt16 CompareText(const void* aPtr, const void* bPtr, SInt16 aLen, SInt16 bLen, Handle) {
    const UInt8* a = static_cast<const UInt8*>(aPtr);
    const UInt8* b = static_cast<const UInt8*>(bPtr);
    // A negative length counts as an empty text; converted directly to size_t it would become a
    // huge one.
    size_t la = aLen > 0 ? size_t(aLen) : 0;
    size_t lb = bLen > 0 ? size_t(bLen) : 0;
    SInt16 order = CompareFolded(a, la, b, lb, false, false);
    if (order != 0)
        return order;
    // Breaks ties between texts that differ only in case or accents, so that sorting is stable in
    // its result: "A" (0x41) comes before "a" (0x61), yet both come before "B".
    return CompareFolded(a, la, b, lb, true, true);
}

namespace fv::intl {

// Scopes may be nested, but must end in the reverse order of their creation, because each puts
// back the value it found. The new point reaches the system table with the next
// GetIntlResourceTable call.
StSystemDecimalPoint::StSystemDecimalPoint(char decimalPoint) {
    std::lock_guard<std::mutex> lock(gSystemTableMutex);
    mPrevious = gDecimalPointOverride;
    gDecimalPointOverride = decimalPoint;
}

StSystemDecimalPoint::~StSystemDecimalPoint() {
    std::lock_guard<std::mutex> lock(gSystemTableMutex);
    gDecimalPointOverride = mPrevious;
}

} // namespace fv::intl
