// An edit text field: its descriptor is the text, kept in a text-edit record with a selection.
// While it is the target it takes the keys its key filter lets in (inserted over the
// selection), the delete and cursor keys; the others go up the commander chain. A change by
// the user broadcasts the value message with the field as parameter.
//
// Layout description, after the control pane's (whose title is the first text): the most
// characters it takes (16 bits, 1 to 255).
#pragma once

#include "classlib/LCommander.h"
#include "classlib/LControlPane.h"
#include "classlib/UKeyFilters.h"

class LEditText : public LControlPane, public LCommander {
public:
    static constexpr ClassIDT class_ID = 'etxt';

    LEditText(const SPaneInfo& inPaneInfo, LCommander* inSuper, ConstStringPtr inText,
              SInt16 inMaxChars = 255, MessageT inValueMessage = msg_Nothing,
              TEKeyFilterFunc inKeyFilter = nullptr);
    explicit LEditText(LStream* inStream);

    void SetDescriptor(ConstStringPtr inDescriptor) override;
    StringPtr GetDescriptor(Str255 outDescriptor) const override;
    // The number the text reads as (0 when it does not start with one).
    SInt32 GetValue() const override;
    void SetValue(SInt32 inValue) override;
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;

    TEHandle GetMacTEH() { return &mTEPtr; }
    SInt16 GetMaxChars() const { return mMaxChars; }
    void SetMaxChars(SInt16 inMaxChars);
    void SetKeyFilter(TEKeyFilterFunc inKeyFilter) { mKeyFilter = inKeyFilter; }
    TEKeyFilterFunc GetKeyFilter() const { return mKeyFilter; }
    void SelectAll();
    // A tab group's msg_TabSelect: a shown, enabled field takes the keyboard.
    Boolean ObeyCommand(CommandT inCommand, void* ioParam = nullptr) override;
    void SetSelectionRange(SInt16 inStart, SInt16 inEnd);
    Boolean HasFocus() const { return mHasFocus; }

protected:
    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    // The I-beam over an enabled field.
    void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent,
                         RgnHandle outMouseRgn) override;
    // The user typed or deleted: broadcasts the value message with the field.
    virtual void UserChangedText();
    void BeTarget() override;
    void DontBeTarget() override;
    // The toolbox field follows the pane's frame, one pixel inside it.
    void FrameChanged() override;
    // Puts the record's text into the toolbox control and redraws.
    void TextChanged();
    // The focus flag and the caret, without drawing.
    void SetFocus(Boolean inFocus) { mHasFocus = inFocus; }

private:
    SInt16 mMaxChars = 255;
    TERec mTERec;
    TEPtr mTEPtr = &mTERec;
    TEKeyFilterFunc mKeyFilter = nullptr;
    Boolean mHasFocus = false;

};
