// Text utilities: the number-parts table and number formats, conversions between numbers and
// their text, and comparisons of Mac Roman Pascal strings.
//
// Number parts. A number-parts table tells which characters a script writes in numbers. It is
// stored (in 'NoPt' resources and in the system's international resources) as 172 bytes,
// big-endian: a 16-bit version, 31 two-byte token entries, four arrays of alternates (a 16-bit
// count and ten two-byte entries each) and 20 reserved bytes. Entry n describes token n + 1;
// a one-byte character is the entry's first byte, the second is 0. The decimal point entry
// therefore starts 28 bytes into the table.
//
// The system's international resources hold one number-parts table for the system script. Its
// decimal point is that of the user's numeric locale (LC_ALL, LC_NUMERIC, LANG); a locale that
// is not installed, or whose decimal point is not a single byte, gives '.'.
#pragma once

#include "toolbox/MacTypes.h"

#include <array>

// --- Number parts ------------------------------------------------------------------------

// Tokens of the number-parts table (entry index + 1).
enum : SInt16 {
    tokPlusSign = 8,
    tokMinusSign = 9,
    tokThousands = 10,
    tokSeparator = 12,
    tokDecPoint = 14,
    tokEPlus = 15,
    tokEMinus = 16,
};

struct WideChar {
    std::array<UInt8, 2> a{};
};

struct WideCharArr {
    SInt16 size = 0;
    std::array<WideChar, 10> data{};
};

struct NumberParts {
    SInt16 version = 0;
    std::array<WideChar, 31> data{};
    WideCharArr pePlus;
    WideCharArr peMinus;
    WideCharArr peMinusPlus;
    WideCharArr altNumTable;
    std::array<UInt8, 20> reserved{};
};

constexpr SInt16 curNumberPartsVersion = 1;
constexpr size_t kNumberPartsSize = 172;

// The table the system uses for `decimalPoint` ('.' or ','): '+', '-', 'E+', 'E-', and ','
// or '.' (the other one) as the thousands separator.
NumberParts MakeNumberParts(char decimalPoint);
// Reads a stored table; false when fewer than 172 bytes are given.
bool ReadNumberParts(const void* bytes, size_t length, NumberParts& parts);
void WriteNumberParts(const NumberParts& parts, std::array<UInt8, kNumberPartsSize>& bytes);

// Tables of the international resources.
enum : SInt16 {
    iuNumberPartsTable = 1,
};

// The table `tableCode` of the script's international resources: a handle owned by the
// system (never to be disposed), the table's offset in it and its length. Only the system
// script and iuNumberPartsTable are known; anything else answers a null handle.
void GetIntlResourceTable(ScriptCode script, SInt16 tableCode, Handle* itlHandle, long* offset,
                          long* length);

// --- Number formats ----------------------------------------------------------------------

using FormatStatus = SInt16;
enum : FormatStatus {
    fFormatOK = 0,
    fBestGuess = 1,
    fSpuriousChars = 3,
    fExtraDecimal = 5,
    fFormatOverflow = 8,
    fFormStrIsNAN = 9,
    fBadPartsTable = 10,
    fExtraSeparator = 12,
};

// A number format in canonical form. An empty format string gives the general format (any
// number is read; numbers are written with up to 15 significant digits). Otherwise the format
// is a picture of digit places: '0' (a digit always written) and '#' (a digit written when
// needed), with the parts' thousands separator among the integer places and at most one
// decimal point.
struct NumFormatString {
    UInt8 fLength = 0;
    UInt8 fVersion = 0;
    bool general = true;
    UInt8 minIntegerDigits = 1;
    UInt8 minDecimals = 0;
    UInt8 maxDecimals = 0;
    bool thousands = false;
};

FormatStatus StringToFormatRec(ConstStr255Param inString, const NumberParts& partsTable,
                               NumFormatString& outString);
// Reads a number written with the parts' characters: optional spaces, a sign, digits (with
// thousands separators in the integer part), a decimal point, digits, an exponent. *x gets the
// value read; fSpuriousChars when characters follow it (the value before them is kept),
// fFormStrIsNAN with *x = 0 when there is no number at all.
FormatStatus StringToExtended(ConstStr255Param source, const NumFormatString& myCanonical,
                              const NumberParts& partsTable, double* x);
// Writes x in the format with the parts' characters; fFormatOverflow (and an empty text) when
// it does not fit in 255 characters or is not finite.
FormatStatus ExtendedToString(double x, const NumFormatString& myCanonical,
                              const NumberParts& partsTable, Str255 outString);

// --- Integers ----------------------------------------------------------------------------

// Reads an optional sign and decimal digits (leading spaces skipped, anything after them
// ignored); no digits give 0. The value wraps at 32 bits as the Mac does.
void StringToNum(ConstStr255Param theString, long* theNum);
void NumToString(long theNum, Str255 theString);

// --- Comparisons of Mac Roman text ---------------------------------------------------------

// True when the strings are equal; without caseSens letters compare regardless of case,
// without diacSens accented letters compare as their base letters.
Boolean EqualString(ConstStr255Param str1, ConstStr255Param str2, Boolean caseSens,
                    Boolean diacSens);
// -1, 0 or 1: str1 sorts before, equal to, or after str2 under the same rules.
SInt16 RelString(ConstStr255Param str1, ConstStr255Param str2, Boolean caseSens, Boolean diacSens);
// 0 when the strings hold the same bytes, else 1 (the table handle is unused).
SInt16 IdenticalString(ConstStr255Param aString, ConstStr255Param bString, Handle itl2Handle);
// -1, 0 or 1 in the system's text order: regardless of case and diacritics first, then by the
// bytes, so only identical texts are equal.
SInt16 CompareText(const void* aPtr, const void* bPtr, SInt16 aLen, SInt16 bLen, Handle itl2Handle);

namespace fv::intl {

// Sets the system's decimal point for the scope (tests, and hosts that choose it themselves),
// then restores the previous one.
class StSystemDecimalPoint {
public:
    explicit StSystemDecimalPoint(char decimalPoint);
    ~StSystemDecimalPoint();
    StSystemDecimalPoint(const StSystemDecimalPoint&) = delete;
    StSystemDecimalPoint& operator=(const StSystemDecimalPoint&) = delete;

private:
    char mPrevious;
};

} // namespace fv::intl
