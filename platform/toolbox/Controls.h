// Control Manager: the controls of a window (push buttons, check boxes, radio buttons, static
// and edit text, progress bars, sliders, popup buttons and user panes), their values and
// ranges, hiliting, part codes, tracking and data tags. Every control draws through
// Appearance into its window's port.
//
// A window's controls live as long as the window: disposing of the window disposes of them.
// Control bounds are in the window's local coordinates.
//
// Tracking, headless: TrackControl follows the mouse through the mouse-dragged and mouse-up
// events in the event queue, as a presenter or a test posts them. When none is queued and
// the mouse button is up, the click is taken as released where it began.
#pragma once

#include "toolbox/Events.h"
#include "toolbox/MacWindows.h"

struct OpaqueControlRef;
using ControlRef = OpaqueControlRef*;
using ControlHandle = ControlRef;
using ControlPartCode = SInt16;
using ControlFocusPart = SInt16;
using ControlVariant = SInt16;
using ControlDataTag = OSType;
using ControlActionProcPtr = void (*)(ControlRef theControl, ControlPartCode partCode);
using ControlActionUPP = ControlActionProcPtr;
using ControlUserPaneDrawProcPtr = void (*)(ControlRef control, ControlPartCode part);
using ControlUserPaneDrawUPP = ControlUserPaneDrawProcPtr;

struct OpaqueMenuRef;
using MenuRef = OpaqueMenuRef*;

// Definition ids of NewControl.
enum : SInt16 {
    pushButProc = 0,
    checkBoxProc = 1,
    radioButProc = 2,
    kControlSliderProc = 48,
    kControlScrollBarProc = 384,
    kControlScrollBarLiveProc = 386,
    kControlProgressBarProc = 80,
    kControlLittleArrowsProc = 96,
    kControlUserPaneProc = 256,
    kControlEditTextProc = 272,
    kControlStaticTextProc = 288,
    kControlPopupButtonProc = 400,
};

// Part codes. A hilite of kControlInactivePart shows the control inactive.
enum : ControlPartCode {
    kControlNoPart = 0,
    kControlIndicatorPart = 129,
    kControlUpButtonPart = 20,
    kControlDownButtonPart = 21,
    kControlPageUpPart = 22,
    kControlPageDownPart = 23,
    kControlLabelPart = 1,
    kControlMenuPart = 2,
    kControlEditTextPart = 5,
    kControlButtonPart = 10,
    kControlCheckBoxPart = 11,
    kControlRadioButtonPart = 12,
    kControlUserPanePart = 13,
    kControlDisabledPart = 254,
    kControlInactivePart = 255,
};

// Values of check boxes and radio buttons.
enum : SInt32 {
    kControlCheckBoxUncheckedValue = 0,
    kControlCheckBoxCheckedValue = 1,
    kControlCheckBoxMixedValue = 2,
};

// Kinds, as GetControlKind answers them.
enum : OSType {
    kControlKindSignatureApple = 'appl',
    kControlKindPushButton = 'push',
    kControlKindCheckBox = 'cbox',
    kControlKindRadioButton = 'rdio',
    kControlKindSlider = 'sldr',
    kControlKindScrollBar = 'sbar',
    kControlKindProgressBar = 'prgb',
    kControlKindUserPane = 'upan',
    kControlKindEditText = 'etxt',
    kControlKindStaticText = 'stxt',
    kControlKindPopupButton = 'popb',
    kControlKindLittleArrows = 'larr',
};

struct ControlKind {
    OSType signature;
    OSType kind;
};

// Data tags. Texts are Mac Roman bytes without a length byte.
enum : ControlDataTag {
    kControlEntireControl = 0,
    kControlStaticTextTextTag = 'text',
    kControlEditTextTextTag = 'text',
    kControlPushButtonDefaultTag = 'dflt',        // Boolean
    kControlPushButtonCancelTag = 'cncl',         // Boolean
    kControlProgressBarIndeterminateTag = 'inde', // Boolean
    kControlPopupButtonMenuRefTag = 'mhan',       // MenuRef
    kControlUserPaneDrawProcTag = 'draw',         // ControlUserPaneDrawUPP
    kControlStaticTextJustificationTag = 'just',  // SInt16 (teFlushDefault, teCenter, ...)
};

enum : OSErr {
    errMessageNotSupported = -30580,
    errDataNotSupported = -30581,
    errControlDoesntSupportFocus = -30582,
    errUnknownControl = -30584,
    errInvalidPartCode = -30588,
    errControlIsNotEmbedder = -30590,
    errDataSizeMismatch = -30591,
};

// A new control at the back of the window's list; an unknown definition id gives null.
ControlRef NewControl(WindowRef owningWindow, const Rect* boundsRect, ConstStr255Param controlTitle,
                      Boolean initiallyVisible, SInt16 initialValue, SInt16 minimumValue,
                      SInt16 maximumValue, SInt16 procID, SInt32 controlReference);
void DisposeControl(ControlRef theControl);
// The control's event target (made on first use; it goes with the control), child of its
// window's target. Drawing a control on the system's behalf (Draw1Control, DrawControls,
// tracking) first sends it a control-draw event (class 'cntl', kind
// kEventControlDraw, the control as direct object, the part as kEventParamControlPart); a
// handler that answers noErr drew it, and the Control Manager's own drawing is skipped.
struct OpaqueEventTargetRef;
OpaqueEventTargetRef* GetControlEventTarget(ControlRef inControl);
void KillControls(WindowRef theWindow);
Boolean IsValidControlHandle(ControlRef theControl);
OSStatus GetControlKind(ControlRef inControl, ControlKind* outControlKind);
WindowRef GetControlOwner(ControlRef control);
// The window's controls, back to front.
UInt16 CountWindowControls(WindowRef window);
ControlRef GetIndexedWindowControl(WindowRef window, UInt16 index); // 1-based

// Values are kept within [minimum, maximum]; a new range pulls the value into it.
SInt16 GetControlValue(ControlRef theControl);
void SetControlValue(ControlRef theControl, SInt16 newValue);
SInt16 GetControlMinimum(ControlRef theControl);
void SetControlMinimum(ControlRef theControl, SInt16 newMinimum);
SInt16 GetControlMaximum(ControlRef theControl);
void SetControlMaximum(ControlRef theControl, SInt16 newMaximum);
SInt32 GetControl32BitValue(ControlRef theControl);
void SetControl32BitValue(ControlRef theControl, SInt32 newValue);
SInt32 GetControl32BitMinimum(ControlRef theControl);
void SetControl32BitMinimum(ControlRef theControl, SInt32 newMinimum);
SInt32 GetControl32BitMaximum(ControlRef theControl);
void SetControl32BitMaximum(ControlRef theControl, SInt32 newMaximum);

void SetControlTitle(ControlRef theControl, ConstStr255Param title);
void GetControlTitle(ControlRef theControl, Str255 title);
void SetControlReference(ControlRef theControl, SInt32 data);
SInt32 GetControlReference(ControlRef theControl);
Rect* GetControlBounds(ControlRef control, Rect* bounds);
void SetControlBounds(ControlRef control, const Rect* bounds);
void MoveControl(ControlRef theControl, SInt16 h, SInt16 v);
void SizeControl(ControlRef theControl, SInt16 w, SInt16 h);

// Hiliting: 0 normal, a part code shows that part pressed, kControlInactivePart inactive.
void HiliteControl(ControlRef theControl, ControlPartCode hiliteState);
ControlPartCode GetControlHilite(ControlRef control);
void ShowControl(ControlRef theControl);
void HideControl(ControlRef theControl);
Boolean IsControlVisible(ControlRef inControl);
OSErr ActivateControl(ControlRef inControl);
OSErr DeactivateControl(ControlRef inControl);
Boolean IsControlActive(ControlRef inControl);
OSStatus EnableControl(ControlRef inControl);
OSStatus DisableControl(ControlRef inControl);
Boolean IsControlEnabled(ControlRef inControl);
// Active, enabled and not hilited inactive: the control answers clicks.
Boolean IsControlHilited(ControlRef control);

// Drawing into the owner's port; invisible controls draw nothing. DrawControlInCurrentPort is
// the owner's own drawing and sends no control-draw event.
void Draw1Control(ControlRef theControl);
void DrawControls(WindowRef theWindow);
void DrawControlInCurrentPort(ControlRef inControl);

// Hit testing in local coordinates: the part under the point of a visible, active and enabled
// control (the front-most one for FindControl), kControlNoPart otherwise.
ControlPartCode TestControl(ControlRef theControl, Point testPoint);
ControlPartCode FindControl(Point testPoint, WindowRef theWindow, ControlRef* theControl);
ControlRef FindControlUnderMouse(Point inWhere, WindowRef inWindow, ControlPartCode* outPart);

// Follows a click that began at `startPoint` (local) until the button is released; the part
// hilites while the mouse is inside it. Answers the part released in (kControlNoPart when
// released outside). Sliders take the value under the mouse; popup buttons select the item
// given by the release point (one item per row of the control's height below it). The
// action procedure is called while the mouse is held in the part. Scroll bars (vertical when
// taller than wide) have their arrows (up and down button parts), the track above and below
// the thumb (page parts) and the thumb (indicator): dragging the thumb follows the mouse;
// without an action procedure an arrow steps the value by 1 and a page part by a tenth of the
// range.
ControlPartCode TrackControl(ControlRef theControl, Point startPoint, ControlActionUPP actionProc);
ControlPartCode HandleControlClick(ControlRef inControl, Point inWhere, EventModifiers inModifiers,
                                   ControlActionUPP inAction);
// Keys for an edit text control: printable characters are inserted at the end, backspace
// removes the last one. Answers the part that took the key.
ControlPartCode HandleControlKey(ControlRef inControl, SInt16 inKeyCode, SInt16 inCharCode,
                                 EventModifiers inModifiers);

OSErr SetControlData(ControlRef inControl, ControlPartCode inPart, ControlDataTag inTagName,
                     Size inSize, const void* inData);
// Copies at most inBufferSize bytes; outActualSize (optional) gets the data's whole size.
OSErr GetControlData(ControlRef inControl, ControlPartCode inPart, ControlDataTag inTagName,
                     Size inBufferSize, void* inBuffer, Size* outActualSize);
OSErr GetControlDataSize(ControlRef inControl, ControlPartCode inPart, ControlDataTag inTagName,
                         Size* outMaxSize);
