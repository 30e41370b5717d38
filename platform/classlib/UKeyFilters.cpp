/*
 * Sorts typed keys for an edit field and carries out the edits on its text record. The two filters
 * only classify a key and leave the record alone; SetSelect and ReplaceSelection change it,
 * keeping the selection ordered and within the text and the text ended by a zero.
 */
#include "classlib/UKeyFilters.h"

#include <algorithm>
#include <cstring>

namespace {

EKeyStatus EditingKind(UInt16 inChar) {
    if (UKeyFilters::IsTEDeleteKey(inChar))
        return keyStatus_TEDelete;
    if (UKeyFilters::IsTECursorKey(inChar))
        return keyStatus_TECursor;
    if (UKeyFilters::IsExtraEditKey(inChar))
        return keyStatus_ExtraEdit;
    return keyStatus_PassUp;
}

} // namespace

EKeyStatus UKeyFilters::PrintingCharField(TEHandle, UInt16, UInt16& ioCharCode,
                                          EventModifiers inModifiers) {
    // Tested first, so a command-key shortcut is not typed as text.
    if (inModifiers & cmdKey)
        return keyStatus_PassUp;
    if (IsPrintingChar(ioCharCode))
        return keyStatus_Input;
    return EditingKind(ioCharCode);
}

EKeyStatus UKeyFilters::IntegerField(TEHandle inMacTEH, UInt16, UInt16& ioCharCode,
                                     EventModifiers inModifiers) {
    if (inModifiers & cmdKey)
        return keyStatus_PassUp;
    if (!IsPrintingChar(ioCharCode))
        return EditingKind(ioCharCode);
    if (ioCharCode >= '0' && ioCharCode <= '9')
        return keyStatus_Input;
    // A minus sign only in front.
    if (ioCharCode == '-' && inMacTEH && *inMacTEH && (*inMacTEH)->selStart == 0)
        return keyStatus_Input;
    return keyStatus_Reject;
}

void UKeyFilters::SetSelect(TERec& ioRec, SInt32 inStart, SInt32 inEnd) {
    inStart = std::clamp<SInt32>(inStart, 0, ioRec.teLength);
    inEnd = std::clamp<SInt32>(inEnd, 0, ioRec.teLength);
    if (inStart > inEnd)
        std::swap(inStart, inEnd);
    ioRec.selStart = static_cast<SInt16>(inStart);
    ioRec.selEnd = static_cast<SInt16>(inEnd);
}

bool UKeyFilters::ReplaceSelection(TERec& ioRec, const char* inBytes, SInt32 inCount,
                                   SInt32 inMaxChars) {
    // Ordering and clamping the stored selection first keeps the byte counts below from going
    // negative.
    SetSelect(ioRec, ioRec.selStart, ioRec.selEnd);
    // A limit of 255 leaves the last of the 256 text bytes for the closing zero.
    inMaxChars = std::clamp<SInt32>(inMaxChars, 0, 255);
    inCount = std::max<SInt32>(inCount, 0);
    const SInt32 kept = ioRec.teLength - (ioRec.selEnd - ioRec.selStart);
    // Input that does not fit is cut short. With "abcdef", 2 to 4 selected and a limit of 5, four
    // bytes are kept, so "XY" shrinks to "X" and gives "abXef" with the caret at 3.
    inCount = std::min(inCount, std::max<SInt32>(inMaxChars - kept, 0));
    // With a selection, inserting nothing is still a change: it deletes the selected bytes.
    if (inCount == 0 && ioRec.selStart == ioRec.selEnd)
        return false;
    const SInt32 tail = ioRec.teLength - ioRec.selEnd;
    // The tail moves before the new bytes are written, or they could overwrite it; the ranges may
    // overlap, hence memmove.
    std::memmove(ioRec.text + ioRec.selStart + inCount, ioRec.text + ioRec.selEnd, size_t(tail));
    if (inCount > 0)
        std::memcpy(ioRec.text + ioRec.selStart, inBytes, size_t(inCount));
    ioRec.teLength = static_cast<SInt16>(kept + inCount);
    ioRec.text[ioRec.teLength] = 0;
    ioRec.selStart = ioRec.selEnd = static_cast<SInt16>(ioRec.selStart + inCount);
    return true;
}
