// How errors reach the user: a message code becomes a standard alert whose texts come from the
// framework's string lists, and confirmations before a preview or a scan ask Yes or No with a
// box for not asking again, remembered in the settings file.
//
// Negative codes (platform errors, the framework's own -20001 to -20065) are described by
// DriverError, zero and positive codes (scanner and driver status) by ScannerError. Texts that
// reach a message from outside (names, paths) are put in as plain text, never read as formats.
#pragma once

#include "core/messages/MessageCodes.h"
#include "core/runtime/CRefCount.h"
#include "toolbox/Dialogs.h"

#include <cstdint>
#include <optional>

// The values of a message whose text lists them (-20009, -20026).
struct SResParam {
    uint32_t count;
    uint32_t* values;
};

// The size range of message -20062: two bounds and their unit (0 inches, 1 centimetres,
// 5 pixels).
struct SCropErrorParam {
    double minimum;
    double maximum;
    uint32_t unit;
};

// A file that could not be written, for message -20066: its path and why (both C strings).
struct SFileProblem {
    const char* path;
    const char* reason;
};

// Shows the alert for `code` and answers 1 when its default button was pressed (or while an
// StDisableErr is alive), 0 when its cancel button was pressed or the code shows nothing.
// With `textOnly` nothing is shown: the message text is copied as a Str255 into the 256
// bytes at `param` and the answer is 0. Never throws.
short ShowMessage(short code, void* param, unsigned char textOnly, unsigned char);

// Fill an alert description for a code: message, explanation (both Str255), the alert's kind,
// its button set (0 to 4) and its position. True when there is something to show.
bool ScannerError(short code, unsigned char* text, unsigned char* explanation, short* kind,
                  unsigned char* buttons, unsigned short* position, void* param);
bool DriverError(short code, unsigned char* text, unsigned char* explanation, short* kind,
                 unsigned char* buttons, unsigned short* position, void* param);
// The button titles of a button set; for set 0 (and above 4) only the default title.
void GetButtonStr(unsigned char set, unsigned char* defaultText, unsigned char* cancelText);

// Shows one standard alert: no cancel button when `cancelText` is empty. The filter routine,
// when given, is disposed of. False when the cancel button was pressed.
bool ShowAlertDialog(const unsigned char* text, const unsigned char* explanation,
                     const unsigned char* defaultText, const unsigned char* cancelText,
                     ModalFilterUPP filter, short kind, unsigned short position);

// Puts `text` (a Str255) into the text pane 'reTe' of the open confirmation window 304.
void ResourceMessage(unsigned char* text);

// Formats into `s`: at most 251 characters and a terminating zero. The format must be the
// program's own.
void SetString(char* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Fits the "%d" placeholders of a Str255 text to the values (a run of placeholders joined by
// one separator grows or shrinks) and writes the values into them.
void SetParamToString(unsigned char* text, const SResParam* values);

// While one is alive, ShowMessage shows nothing and answers 1.
class StDisableErr {
public:
    StDisableErr();
    StDisableErr(const StDisableErr&) = delete;
    StDisableErr& operator=(const StDisableErr&) = delete;

private:
    StDisableOpr mGuard;
};

// Whether an StDisableErr is alive.
bool IsErrDisabled();

// Marks that an alert of the framework is being shown.
class StShowErr {
public:
    StShowErr();
    StShowErr(const StShowErr&) = delete;
    StShowErr& operator=(const StShowErr&) = delete;

private:
    StDisableOpr mGuard;
};

bool IsFVAlertVisible();

// The flag of a confirmation ('AlCk' resource `check` of the settings file, one byte: 1 show,
// 0 silenced). Setting creates the settings file when missing and never reports failure;
// reading falls back to 0 for check 16000 and 1 for any other, and stores that default.
void SetAlertCheck(unsigned char show, short check);
bool IsAlertCheck(short check);

// Runs confirmation `check` with the dialog layout: 1 (Yes) or 2 (No). A silenced confirmation
// answers 1 without asking; ticking the box 'Chek' and answering Yes silences it. `text` goes
// into layout 304's text pane. Without a display it answers No.
long DialogAlert(short check, short layout, unsigned char* text);

unsigned long kErr_Encode(unsigned long code);

namespace fv::messages {

// Whether alerts and confirmations are put on screen, where a user (or a test posting events)
// answers them. Until this is called they are exactly when the windowing layer has a display
// (fv::windows::HasDisplay) and the host table does not keep them silent (a host that enabled
// the source without its window). While off, an alert is answered as an unanswered alert is
// (its cancel button when it has one, else its default button) and a confirmation answers No.
// Every alert's text goes to the standard error stream, on screen or not.
// Null goes back to following the display.
void SetAlertsDisplayed(std::optional<bool> displayed);
// Whether alerts and confirmations are put on screen now (see SetAlertsDisplayed).
bool AreAlertsDisplayed();
// Whether the source's windows reach a screen: a display is there (or SetAlertsDisplayed
// says so). Unlike alerts, a host that scans without the user interface still sees them.
bool AreWindowsDisplayed();

// The code of the last alert shown (0 when none), for tests.
short LastShownCode();
void ResetLastShownCode();

} // namespace fv::messages
