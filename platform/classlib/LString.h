// Pascal strings with a fixed capacity: LString works on storage kept by a subclass, LStr255
// holds up to 255 characters. Text that does not fit is cut at the capacity.
//
// Comparison follows the system's text order: letters compare without regard to case first,
// and strings equal in that order are ordered by their bytes, so only identical strings are
// equal.
#pragma once

#include "toolbox/MacTypes.h"

class LString {
public:
    virtual ~LString() = default;
    LString(const LString&) = delete;

    UInt8 Length() const { return mStringPtr[0]; }
    UInt8 GetMaxLength() const { return mMaxLength; }
    operator StringPtr() { return mStringPtr; }
    operator ConstStringPtr() const { return mStringPtr; }
    ConstStringPtr ConstTextPtr() const { return mStringPtr + 1; }
    // 1-based character access; index 0 is the length byte.
    unsigned char& operator[](UInt8 inIndex) { return mStringPtr[inIndex]; }
    unsigned char operator[](UInt8 inIndex) const { return mStringPtr[inIndex]; }

    LString& Assign(const void* inText, UInt32 inLength);
    LString& Assign(ConstStringPtr inString);
    LString& Assign(const char* inCString);
    LString& Assign(const LString& inString);
    LString& Assign(SInt32 inNumber);
    LString& operator=(const LString& inString) { return Assign(inString); }
    LString& operator=(ConstStringPtr inString) { return Assign(inString); }
    LString& operator=(const char* inCString) { return Assign(inCString); }
    LString& operator=(SInt32 inNumber) { return Assign(inNumber); }

    LString& Append(const void* inText, UInt32 inLength);
    LString& Append(ConstStringPtr inString);
    LString& Append(const char* inCString);
    LString& Append(const LString& inString);
    LString& Append(unsigned char inChar) { return Append(&inChar, 1); }
    LString& operator+=(ConstStringPtr inString) { return Append(inString); }
    LString& operator+=(const char* inCString) { return Append(inCString); }
    LString& operator+=(const LString& inString) { return Append(inString); }
    LString& operator+=(unsigned char inChar) { return Append(inChar); }

    // Position (1-based) of the pattern at or after inStartIndex; 0 when absent.
    UInt8 Find(const void* inPattern, UInt8 inPatternLength, UInt8 inStartIndex = 1) const;
    UInt8 Find(ConstStringPtr inPattern, UInt8 inStartIndex = 1) const;
    bool BeginsWith(ConstStringPtr inPattern) const;
    bool EndsWith(ConstStringPtr inPattern) const;
    // Removes up to inCount characters from inStartIndex on.
    LString& Remove(UInt8 inStartIndex, UInt8 inCount);

    // The decimal value of the text (an optional sign, then digits); 0 when there is none.
    operator SInt32() const;

    SInt16 CompareTo(const void* inText, UInt8 inLength) const;
    SInt16 CompareTo(ConstStringPtr inString) const { return CompareTo(inString + 1, inString[0]); }
    // -1, 0 or 1 in the system's text order.
    static SInt16 ToolboxCompareText(const void* inLeft, const void* inRight, UInt8 inLeftLength,
                                     UInt8 inRightLength);

    friend bool operator==(const LString& a, ConstStringPtr b) { return a.CompareTo(b) == 0; }
    friend bool operator==(const LString& a, const LString& b) {
        return a.CompareTo(ConstStringPtr(b)) == 0;
    }
    friend bool operator!=(const LString& a, ConstStringPtr b) { return !(a == b); }
    friend bool operator!=(const LString& a, const LString& b) { return !(a == b); }
    friend bool operator<(const LString& a, const LString& b) {
        return a.CompareTo(ConstStringPtr(b)) < 0;
    }
    friend bool operator>(const LString& a, const LString& b) { return b < a; }
    friend bool operator<=(const LString& a, const LString& b) { return !(b < a); }
    friend bool operator>=(const LString& a, const LString& b) { return !(a < b); }

protected:
    LString(UInt8 inMaxLength, StringPtr inStorage);

private:
    UInt8 mMaxLength;
    StringPtr mStringPtr;
};

class LStr255 : public LString {
public:
    LStr255();
    LStr255(const LStr255& inOriginal);
    LStr255(const LString& inOriginal);
    LStr255(ConstStringPtr inString);
    LStr255(const char* inCString);
    LStr255(const void* inText, UInt8 inLength);
    explicit LStr255(SInt32 inNumber);

    LStr255& operator=(const LStr255& inString) {
        Assign(inString);
        return *this;
    }
    using LString::operator=;

private:
    Str255 mString;
};
