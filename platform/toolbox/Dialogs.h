// Dialog Manager: the standard alert with its parameter record and modal filters.
//
// StandardAlert builds its window (an icon of the alert's kind, the message, the explanation
// and up to three push buttons) and runs it modally on the calling cooperative thread: the
// modal filter sees every event first; a click released in a button, Return or Enter (the
// default button) and Escape or Command-period (the cancel button) end the run. Headless, a
// presenter or a test answers by posting the click or the key.
//
// A modal run can be given a time-out (in ticks of the clock source, none by default): when
// it passes without an answer the run ends as if the cancel button (or, without one, the
// default button) had been pressed. Tests use it with simulated time, so that an unanswered
// alert cannot hang them.
#pragma once

#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/MacErrors.h"
#include "toolbox/MacWindows.h"

struct OpaqueDialogPtr;
using DialogRef = OpaqueDialogPtr*;
using DialogPtr = DialogRef;
using DialogItemIndex = SInt16;
using AlertType = SInt16;

using ModalFilterProcPtr = Boolean (*)(DialogRef theDialog, EventRecord* theEvent,
                                       DialogItemIndex* itemHit);
using ModalFilterUPP = ModalFilterProcPtr;

enum : AlertType {
    kAlertStopAlert = 0,
    kAlertNoteAlert = 1,
    kAlertCautionAlert = 2,
    kAlertPlainAlert = 3,
};

enum : DialogItemIndex {
    kAlertStdAlertOKButton = 1,
    kAlertStdAlertCancelButton = 2,
    kAlertStdAlertOtherButton = 3,
    kAlertStdAlertHelpButton = 4,
};

// Window positions of the alert.
enum : UInt16 {
    kWindowDefaultPosition = 0,
    kWindowCenterMainScreen = 0x280A,
    kWindowAlertPositionMainScreen = 0x300A,
    kWindowCenterParentWindowScreen = 0x680A,
    kWindowAlertPositionParentWindowScreen = 0x700A,
};

struct AlertStdAlertParamRec {
    Boolean movable;
    Boolean helpButton;
    ModalFilterUPP filterProc;
    ConstStringPtr defaultText; // kAlertDefaultOKText for "OK"
    ConstStringPtr cancelText;  // null: no cancel button; kAlertDefaultCancelText for "Cancel"
    ConstStringPtr otherText;   // null: no third button; kAlertDefaultOtherText for "Don't Save"
    SInt16 defaultButton;       // kAlertStdAlertOKButton, ...
    SInt16 cancelButton;        // 0: none
    UInt16 position;
};

inline const ConstStringPtr kAlertDefaultOKText = reinterpret_cast<ConstStringPtr>(-1);
inline const ConstStringPtr kAlertDefaultCancelText = reinterpret_cast<ConstStringPtr>(-1);
inline const ConstStringPtr kAlertDefaultOtherText = reinterpret_cast<ConstStringPtr>(-1);

constexpr SInt16 kStdOkItemIndex = 1;
constexpr SInt16 kStdCancelItemIndex = 2;

ModalFilterUPP NewModalFilterUPP(ModalFilterProcPtr userRoutine);
void DisposeModalFilterUPP(ModalFilterUPP userUPP);

// Fills the record with the defaults: not movable, no help button, no filter, "OK" only,
// default button 1, no cancel button, alert position on the main screen.
OSErr GetStandardAlertDefaultParams(AlertStdAlertParamRec* param, UInt32 version);
// Shows the alert and answers the item of the button that ended it in *outItemHit.
// paramErr for a missing out pointer or an unknown kind.
OSErr StandardAlert(AlertType inAlertType, ConstStr255Param inError, ConstStr255Param inExplanation,
                    const AlertStdAlertParamRec* inAlertParam, SInt16* outItemHit);

WindowRef GetDialogWindow(DialogRef dialog);
// The dialog whose window this is; null for other windows.
DialogRef GetDialogFromWindow(WindowRef window);
// The push button of an item of a running alert.
OSErr GetDialogItemAsControl(DialogRef inDialog, SInt16 inItemNo, ControlRef* outControl);

namespace fv::dialogs {

// Time-out of every modal run, in ticks; 0 waits without limit.
void SetModalTimeout(UInt32 ticks);
UInt32 GetModalTimeout();

// The number of modal runs under way (alerts and the class library's dialog handlers).
UInt32 ModalDepth();
// Counts a modal run for as long as it lives.
class StModalRun {
public:
    StModalRun();
    ~StModalRun();
    StModalRun(const StModalRun&) = delete;
    StModalRun& operator=(const StModalRun&) = delete;
    // True once the modal time-out has passed since the run began.
    bool TimedOut() const;

private:
    UInt32 start_;
};

} // namespace fv::dialogs
