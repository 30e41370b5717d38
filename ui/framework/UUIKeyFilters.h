// Key filters of the data source's edit fields.
#pragma once

#include "classlib/UKeyFilters.h"

class UUIKeyFilters {
public:
    // Digits, and one decimal point (the system's) when the text holds none outside the
    // selection; editing keys get their kind; other printing characters are refused; other
    // keys go up.
    static EKeyStatus DecimalField(TEHandle inMacTEH, UInt16 inKeyCode, UInt16& ioCharCode,
                                   EventModifiers inModifiers);
    // The class library's printing-character filter, except that in a numeric edit field
    // that is full a two-byte character is dropped whole (its first byte and the second byte
    // that follows it) rather than cut in half.
    static EKeyStatus PrintingCharField(TEHandle inMacTEH, UInt16 inKeyCode, UInt16& ioCharCode,
                                        EventModifiers inModifiers);

    // Whether a byte begins a two-byte character of the system script. The system script
    // here is Roman, which has none; the test is kept so that the filter reads the same.
    static bool IsFirstByteOfTwo(UInt16 inChar);
    static void ResetIgnoreNextInputChar() { sIgnoreNextInputChar = false; }

private:
    static bool sIgnoreNextInputChar;
};
