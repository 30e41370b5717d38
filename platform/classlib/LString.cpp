/*
 * Edits, searches and compares length-prefixed strings in storage that a subclass provides. The
 * overloads of Assign and Append convert their argument to a pointer and a length and end in one
 * routine each, which cuts the text to the capacity and updates the length byte. Searching matches
 * exact bytes, while ordering folds ASCII case first.
 */
#include "classlib/LString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

unsigned char FoldCase(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

} // namespace

// The storage is borrowed and must hold inMaxLength + 1 bytes, the extra one for the length. It
// starts as an empty string.
LString::LString(UInt8 inMaxLength, StringPtr inStorage)
    : mMaxLength(inMaxLength), mStringPtr(inStorage) {
    mStringPtr[0] = 0;
}

LString& LString::Assign(const void* inText, UInt32 inLength) {
    // The limit is applied before narrowing to 8 bits: 300 characters into a capacity of 255 give
    // 255, where narrowing first would give 44.
    UInt8 n = UInt8(std::min<UInt32>(inLength, mMaxLength));
    // The source may lie inside this string's own storage, so the copy has to allow overlap.
    if (n && inText)
        std::memmove(mStringPtr + 1, inText, n);
    mStringPtr[0] = inText ? n : 0;
    return *this;
}

LString& LString::Assign(ConstStringPtr inString) {
    return inString ? Assign(inString + 1, inString[0]) : Assign(nullptr, 0);
}

LString& LString::Assign(const char* inCString) {
    return Assign(inCString, inCString ? UInt32(std::strlen(inCString)) : 0);
}

LString& LString::Assign(const LString& inString) {
    return Assign(inString.mStringPtr + 1, inString.Length());
}

LString& LString::Assign(SInt32 inNumber) {
    // The longest result, -2147483648, takes 11 characters and a terminator.
    char text[16];
    int n = std::snprintf(text, sizeof(text), "%d", int(inNumber));
    return Assign(text, UInt32(n));
}

LString& LString::Append(const void* inText, UInt32 inLength) {
    if (!inText)
        return *this;
    // With capacity 255 and 250 characters present, the room is 5, so appending 10 keeps the first
    // 5.
    UInt32 room = mMaxLength - Length();
    UInt8 n = UInt8(std::min(inLength, room));
    if (n)
        std::memmove(mStringPtr + 1 + Length(), inText, n);
    mStringPtr[0] = UInt8(Length() + n);
    return *this;
}

LString& LString::Append(ConstStringPtr inString) {
    return inString ? Append(inString + 1, inString[0]) : *this;
}

LString& LString::Append(const char* inCString) {
    return inCString ? Append(inCString, UInt32(std::strlen(inCString))) : *this;
}

LString& LString::Append(const LString& inString) {
    // A copy first, for the case of appending a string to itself.
    Str255 copy;
    std::memcpy(copy, inString.mStringPtr, size_t(inString.Length()) + 1);
    return Append(copy);
}

// Indexes are 1-based, which leaves 0 free to mean not found; an empty pattern is never found. In
// "banana", looking for "na" from index 4 tries 4 and then 5, the last place where two characters
// fit, and returns 5.
UInt8 LString::Find(const void* inPattern, UInt8 inPatternLength, UInt8 inStartIndex) const {
    if (!inPattern || inPatternLength == 0 || inStartIndex == 0)
        return 0;
    const auto* pattern = static_cast<const unsigned char*>(inPattern);
    for (UInt32 i = inStartIndex; i + inPatternLength - 1 <= Length(); ++i) {
        if (std::memcmp(mStringPtr + i, pattern, inPatternLength) == 0)
            return UInt8(i);
    }
    return 0;
}

UInt8 LString::Find(ConstStringPtr inPattern, UInt8 inStartIndex) const {
    return inPattern ? Find(inPattern + 1, inPattern[0], inStartIndex) : 0;
}

// Unlike Find, an empty pattern matches here and in EndsWith; a null one does not.
bool LString::BeginsWith(ConstStringPtr inPattern) const {
    return inPattern && inPattern[0] <= Length() &&
           std::memcmp(mStringPtr + 1, inPattern + 1, inPattern[0]) == 0;
}

bool LString::EndsWith(ConstStringPtr inPattern) const {
    return inPattern && inPattern[0] <= Length() &&
           std::memcmp(mStringPtr + 1 + Length() - inPattern[0], inPattern + 1, inPattern[0]) == 0;
}

LString& LString::Remove(UInt8 inStartIndex, UInt8 inCount) {
    if (inStartIndex == 0 || inStartIndex > Length() || inCount == 0)
        return *this;
    UInt32 count = std::min<UInt32>(inCount, Length() - inStartIndex + 1U);
    // The characters after the gap. Removing 2 from index 3 of a 10-character string moves 6 down;
    // removing 5 from index 8 is first cut to 3 and leaves a tail of 0.
    UInt32 tail = Length() - (inStartIndex + count) + 1;
    std::memmove(mStringPtr + inStartIndex, mStringPtr + inStartIndex + count, tail);
    mStringPtr[0] = UInt8(Length() - count);
    return *this;
}

LString::operator SInt32() const {
    UInt32 i = 1;
    bool negative = false;
    if (i <= Length() && (mStringPtr[i] == '-' || mStringPtr[i] == '+'))
        negative = mStringPtr[i++] == '-';
    int64_t value = 0;
    for (; i <= Length() && mStringPtr[i] >= '0' && mStringPtr[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (mStringPtr[i] - '0'), int64_t(INT32_MAX) + 1);
    value = negative ? -value : std::min<int64_t>(value, INT32_MAX);
    return SInt32(value);
}

SInt16 LString::CompareTo(const void* inText, UInt8 inLength) const {
    return ToolboxCompareText(mStringPtr + 1, inText, Length(), inLength);
}

// Decides in three stages: the first difference with case folded, then the shorter length, then
// the raw bytes. "abc" sorts before "ABD" at the first stage, but after "ABC" at the last, because
// 'a' is 0x61 and 'A' is 0x41.
SInt16 LString::ToolboxCompareText(const void* inLeft, const void* inRight, UInt8 inLeftLength,
                                   UInt8 inRightLength) {
    const auto* a = static_cast<const unsigned char*>(inLeft);
    const auto* b = static_cast<const unsigned char*>(inRight);
    const UInt8 n = std::min(inLeftLength, inRightLength);
    for (UInt8 i = 0; i < n; ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return FoldCase(a[i]) < FoldCase(b[i]) ? -1 : 1;
    }
    if (inLeftLength != inRightLength)
        return inLeftLength < inRightLength ? -1 : 1;
    int bytes = n ? std::memcmp(a, b, n) : 0;
    return SInt16(bytes < 0 ? -1 : bytes > 0 ? 1 : 0);
}

LStr255::LStr255() : LString(255, mString) {}
// Copies characters, not the base's pointer: each object must keep pointing at its own mString.
LStr255::LStr255(const LStr255& inOriginal) : LString(255, mString) {
    Assign(inOriginal);
}
LStr255::LStr255(const LString& inOriginal) : LString(255, mString) {
    Assign(inOriginal);
}
LStr255::LStr255(ConstStringPtr inString) : LString(255, mString) {
    Assign(inString);
}
LStr255::LStr255(const char* inCString) : LString(255, mString) {
    Assign(inCString);
}
LStr255::LStr255(const void* inText, UInt8 inLength) : LString(255, mString) {
    Assign(inText, inLength);
}
LStr255::LStr255(SInt32 inNumber) : LString(255, mString) {
    Assign(inNumber);
}
