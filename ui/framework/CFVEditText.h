// The numeric edit field: the class library's edit field whose typed text is taken over only
// when it is confirmed (Return, Enter, Tab, a click elsewhere in an active window of the data
// source, or a program step). Confirming tidies the text (an empty field becomes "0", leading
// zeros go) and broadcasts 'CoDc' with a confirmation record; a listener that rejects or
// corrects the value sets the record's result, and the key or click that caused the
// confirmation is then dropped.
//
// Layout description: the edit field's, then an options word (32 bits): 0x1 tidy on
// confirmation, 0x2 an empty text is allowed.
#pragma once

#include "classlib/LEditText.h"

#include <vector>

class CFVEditText;

// The record passed by address with 'CoDc'.
struct SFVEditConfirm {
    CFVEditText* field;
    bool result;      // set by a listener that rejected or corrected the value
    bool interactive; // a key or a click triggered the confirmation
};

class CFVEditText : public LEditText {
public:
    static constexpr ClassIDT class_ID = 'FVet';
    static constexpr MessageT msg_Confirm = 'CoDc';
    static constexpr MessageT msg_BecameTarget = 'BTgt';
    static constexpr UInt32 kOptionTidy = 0x1;
    static constexpr UInt32 kOptionAllowEmpty = 0x2;

    explicit CFVEditText(LStream* inStream);
    CFVEditText(const SPaneInfo& inPaneInfo, LCommander* inSuper, ConstStringPtr inText,
                SInt16 inMaxChars, MessageT inValueMessage, UInt32 inOptions);
    ~CFVEditText() override;

    // Tidies the text, selects it all, broadcasts 'CoDc' and clears the dirty flag; answers
    // the record's result.
    bool Confirm(bool inInteractive);
    bool IsDirty() const { return mDirty; }
    UInt32 GetOptions() const { return mOptions; }

    // The live field whose text-edit record this is (the first made); null for none.
    static CFVEditText* FetchEditTextObject(TEHandle inMacTEH);

    // The main scanning window answers whether its drawing is suspended; a field in such a
    // window changes its focus without drawing. Null: never suspended.
    using DrawingSuspendedFunc = bool (*)(LWindow* inWindow);
    static void SetDrawingSuspendedQuery(DrawingSuspendedFunc inQuery) {
        sDrawingSuspended = inQuery;
    }

    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;

protected:
    void DrawSelf() override;
    void UserChangedText() override;
    void BeTarget() override;
    void DontBeTarget() override;

private:
    // Whether a tab group above the field moves the keys on Tab.
    bool InTabGroup() const;
    // Without one, Tab moves to the window's next usable field in reading order (Shift-Tab to
    // the one before) and selects its text; false when there is none.
    bool TabToNextField(bool inBackward);

    void Register();
    bool DrawingSuspended();
    // The text after tidying; false when it stays as it is.
    bool TidyText(Str255 ioText) const;

    bool mDirty = false;
    UInt32 mOptions = 0;

    static std::vector<CFVEditText*>& EditTextList();
    static DrawingSuspendedFunc sDrawingSuspended;
};
