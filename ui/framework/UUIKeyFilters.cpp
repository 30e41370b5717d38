/*
 * Sorts each typed character into a key status that tells the edit field to take it, refuse it or
 * hand it up. The decimal filter reads the field's text and selection to admit a single point; the
 * printing filter weighs the length after typing and otherwise defers to the class library. The
 * flag for a pending second byte is shared by all fields and carries over from one key to the
 * next.
 */
#include "ui/framework/UUIKeyFilters.h"

#include "core/support/NumberText.h"
#include "ui/framework/CFVEditText.h"

bool UUIKeyFilters::sIgnoreNextInputChar = false;

bool UUIKeyFilters::IsFirstByteOfTwo(UInt16) {
    return false;
}

EKeyStatus UUIKeyFilters::DecimalField(TEHandle inMacTEH, UInt16, UInt16& ioCharCode,
                                       EventModifiers) {
    if (UKeyFilters::IsTEDeleteKey(ioCharCode))
        return keyStatus_TEDelete;
    if (UKeyFilters::IsTECursorKey(ioCharCode))
        return keyStatus_TECursor;
    if (UKeyFilters::IsExtraEditKey(ioCharCode))
        return keyStatus_ExtraEdit;
    if (!UKeyFilters::IsPrintingChar(ioCharCode))
        return keyStatus_PassUp;
    if (ioCharCode >= '0' && ioCharCode <= '9')
        return keyStatus_Input;
    const char point = GetLocalizedDecPointChar();
    // The cast keeps a point above 127 from turning negative where char is signed; it would then
    // never equal the code.
    if (ioCharCode != static_cast<unsigned char>(point) || !inMacTEH || !*inMacTEH)
        return keyStatus_Reject;
    // A point inside the selection is replaced by the typing, so it counts as absent.
    const TERec& rec = **inMacTEH;
    for (SInt16 i = 0; i < rec.teLength; ++i) {
        if (i >= rec.selStart && i < rec.selEnd)
            continue;
        if (rec.text[i] == point)
            return keyStatus_Reject;
    }
    return keyStatus_Input;
}

EKeyStatus UUIKeyFilters::PrintingCharField(TEHandle inMacTEH, UInt16 inKeyCode,
                                            UInt16& ioCharCode, EventModifiers inModifiers) {
    CFVEditText* field = CFVEditText::FetchEditTextObject(inMacTEH);
    if (field && UKeyFilters::IsPrintingChar(ioCharCode) && *inMacTEH) {
        const TERec& rec = **inMacTEH;
        // Length once the key has replaced the selection: 10 characters with 3 selected give 8.
        const SInt32 after = rec.teLength - (rec.selEnd - rec.selStart) + 1;
        if (after >= field->GetMaxChars() && IsFirstByteOfTwo(ioCharCode)) {
            sIgnoreNextInputChar = true;
            return keyStatus_PassUp;
        }
        if (sIgnoreNextInputChar) {
            sIgnoreNextInputChar = false;
            return keyStatus_PassUp;
        }
    }
    return UKeyFilters::PrintingCharField(inMacTEH, inKeyCode, ioCharCode, inModifiers);
}
