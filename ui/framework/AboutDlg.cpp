/*
 * Shows the about window and fills in its texts. The constructor saves the current top commander
 * and takes its place; the destructor closes the window before it gives the place back. Initialize
 * registers the pane classes, which has to happen before CreateAboutDialog builds the window. The
 * window is looked up by its id at each use, so no pointer to a closed one is kept.
 */
#include "ui/framework/AboutDlg.h"

#include "classlib/LDialogBox.h"
#include "classlib/LException.h"
#include "classlib/LPeriodical.h"
#include "classlib/LString.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "core/controller/StBMInit.h"
#include "core/support/StringLists.h"
#include "pipeline/device/CDevScanner.h"
#include "pipeline/device/CScanner.h"
#include "toolbox/Events.h"
#include "toolbox/MacErrors.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Resources.h"
#include "ui/framework/CFVWindow.h"

namespace {

short DriverVersion(unsigned char* outVersion) {
    // Emptied first, so that a caller who gets an error still holds a valid Pascal string of
    // length zero.
    outVersion[0] = 0;
    unsigned char released = 0;
    // The guard lives until the function returns, so the borrow covers the driver call below.
    StBMInit borrow(&released);
    if (!released)
        return fnfErr;
    LStr255 name;
    const short status = CDevScanner::GetLLDVerName(&name);
    if (status == noErr)
        fv::pstr::Copy(static_cast<ConstStringPtr>(name), outVersion);
    return status;
}

AboutDlg::VersionSource gVersionSource = DriverVersion;

} // namespace

void AboutDlg::SetVersionSource(VersionSource inSource) {
    gVersionSource = inSource ? inSource : DriverVersion;
}

AboutDlg::AboutDlg() : LCommander() {
    mPreviousTop = LCommander::GetTopCommander();
    LCommander::SetTopCommander(this);
}

AboutDlg::~AboutDlg() {
    DeleteAboutDialog();
    // If another commander has taken the top place since, it is left there.
    if (LCommander::GetTopCommander() == this)
        LCommander::SetTopCommander(mPreviousTop);
}

void AboutDlg::Initialize() {
    LCommander::SwitchTarget(this);
    UControlRegistry::RegisterClasses();
    URegistrar::RegisterClass<LDialogBox>();
}

Boolean AboutDlg::ProcessNextEvent(EventRecord& ioEvent) {
    // The attachments of the top commander see every event first; one that takes it ends the
    // step there.
    if (ExecuteAttachments(msg_Event, &ioEvent))
        DispatchEvent(ioEvent);
    // Runs also when an attachment took the event, so that repeaters keep getting time.
    LPeriodical::DevoteTimeToRepeaters(ioEvent);
    return true;
}

void AboutDlg::CreateAboutDialog() {
    if (LWindow::FindWindowByID(kWindowID))
        return;
    LWindow* window = LWindow::CreateWindow(kWindowID, this);
    SetWindowKind(window->GetMacWindow(), CFVWindow::kFVWindowKind);
    SetDeviceName();
    DrowLLDVersion();
    window->Show();
    window->Select();
}

void AboutDlg::DeleteAboutDialog() {
    if (LWindow* window = LWindow::FindWindowByID(kWindowID))
        window->DoClose();
}

void AboutDlg::SetDeviceName() {
    LWindow* window = LWindow::FindWindowByID(kWindowID);
    LPane* pane = window ? window->FindPaneByID(kDeviceName) : nullptr;
    if (!pane)
        return;
    Str255 name;
    GetIndString(name, CScanner::Is2ndScanner() ? kProcessNamesList2nd : kProcessNamesList,
                 kDeviceNameItem);
    pane->SetDescriptor(name);
}

void AboutDlg::DrowLLDVersion() {
    LWindow* window = LWindow::FindWindowByID(kWindowID);
    LPane* pane = window ? window->FindPaneByID(kDriverVersion) : nullptr;
    if (!pane)
        return;
    Str255 label;
    // The pane's own text is the label and the version is appended to it, so this must run once
    // per created window.
    pane->GetDescriptor(label);
    Str255 version;
    if (gVersionSource(version) != noErr) {
        pane->Hide();
        return;
    }
    // An empty version without an error leaves the bare label visible, while an error hides the
    // pane.
    if (version[0] == 0)
        return;
    LStr255 text(label);
    text += version;
    pane->SetDescriptor(text);
}

Boolean AboutDlg::ObeyCommand(CommandT inCommand, void* ioParam) {
    if (inCommand == cmd_CloseAbout) {
        DeleteAboutDialog();
        return true;
    }
    return LCommander::ObeyCommand(inCommand, ioParam);
}

Boolean AboutDlg::AllowSubRemoval(LCommander*) {
    return true;
}
