// Key filters of the class library's edit fields, and the small text-edit record they look at.
//
// An edit field keeps its text in a text-edit record (at most 255 bytes of Mac Roman, with a
// selection from selStart to selEnd; an empty selection is the caret). Before the field acts
// on a typed key it asks its key filter what the key is: input to insert, a delete, a cursor
// move, another editing key, a key to refuse, or one to pass up the commander chain.
#pragma once

#include "toolbox/Events.h"
#include "toolbox/MacTypes.h"

struct TERec {
    SInt16 selStart = 0;
    SInt16 selEnd = 0;
    SInt16 teLength = 0;
    char text[256] = {};
};
using TEPtr = TERec*;
using TEHandle = TERec**;

enum EKeyStatus {
    keyStatus_Input,
    keyStatus_TEDelete,
    keyStatus_TECursor,
    keyStatus_ExtraEdit,
    keyStatus_Reject,
    keyStatus_PassUp,
};

using TEKeyFilterFunc = EKeyStatus (*)(TEHandle inMacTEH, UInt16 inKeyCode, UInt16& ioCharCode,
                                       EventModifiers inModifiers);

class UKeyFilters {
public:
    static bool IsPrintingChar(UInt16 inChar) { return inChar >= 0x20 && inChar != char_FwdDelete; }
    static bool IsTEDeleteKey(UInt16 inChar) {
        return inChar == char_Backspace || inChar == char_FwdDelete;
    }
    static bool IsTECursorKey(UInt16 inChar) {
        return inChar >= char_LeftArrow && inChar <= char_DownArrow;
    }
    static bool IsExtraEditKey(UInt16 inChar) {
        return inChar == char_Home || inChar == char_End || inChar == char_PageUp ||
               inChar == char_PageDown;
    }
    // The editing keys get their kind; printing characters are input unless the command key is
    // held; everything else goes up.
    static EKeyStatus PrintingCharField(TEHandle inMacTEH, UInt16 inKeyCode, UInt16& ioCharCode,
                                        EventModifiers inModifiers);
    // Like PrintingCharField, but only digits (and a leading minus sign) are input; other
    // printing characters are refused.
    static EKeyStatus IntegerField(TEHandle inMacTEH, UInt16 inKeyCode, UInt16& ioCharCode,
                                   EventModifiers inModifiers);

    // The record's edits: the selection (clamped, ordered) and the text replacing it.
    static void SetSelect(TERec& ioRec, SInt32 inStart, SInt32 inEnd);
    // Replaces the selection with the bytes, within `inMaxChars`; answers whether anything
    // changed. The caret lands after the inserted bytes.
    static bool ReplaceSelection(TERec& ioRec, const char* inBytes, SInt32 inCount,
                                 SInt32 inMaxChars = 255);
};
