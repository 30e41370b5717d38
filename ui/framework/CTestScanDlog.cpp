#include "ui/framework/CTestScanDlog.h"

#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "core/support/StBundleRes.h"
#include "core/support/StringLists.h"
#include "pipeline/device/CScanner.h"
#include "toolbox/Events.h"
#include "toolbox/Resources.h"
#include "ui/framework/UDeferredClose.h"
#include "ui/framework/UUI.h"

#include <algorithm>
#include <string>

namespace {

constexpr SInt16 kTestTexts = 17004; // 1 while the test runs, 2 after a successful one

std::string Text(const unsigned char* p) {
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

} // namespace

void fv::ui::FormatWithName(const unsigned char* inFormat, const unsigned char* inName,
                            unsigned char* outText) {
    // The name is put in as text, never read as a format: a name with '%' in it stays as it is.
    std::string text = Text(inFormat);
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, Text(inName));
    fv::pstr::FromC(text.substr(0, 255).c_str(), outText);
}

CTestScanDlog::CTestScanDlog(LStream* inStream) : LDialogBox(inStream) {}

CTestScanDlog::~CTestScanDlog() = default;

void CTestScanDlog::FinishCreateSelf() {
    // The dialog box links itself to every control of the layout as it finishes.
    LDialogBox::FinishCreateSelf();
}

void CTestScanDlog::SetUpTestScanDlg() {
    CIop* iop = CIop::GetIop();
    mScanner = iop ? iop->GetScanner() : nullptr;
    LPane* title = FindPaneByID(kTitle);
    if (!title)
        return;
    Str255 format;
    title->GetDescriptor(format);
    Str255 name;
    GetIndString(name, CScanner::Is2ndScanner() ? kProcessNamesList2nd : kProcessNamesList,
                 kProductNameItem);
    Str255 text;
    fv::ui::FormatWithName(format, name, text);
    title->SetDescriptor(text);
}

void CTestScanDlog::ListenToMessage(MessageT inMessage, void*) {
    if (inMessage == MessageT(kStart))
        DoTestScanStart();
    else if (inMessage == MessageT(kClose))
        DoTestScanQuit();
}

void CTestScanDlog::DoTestScanStart() {
    StCurResAndSetFVResFile resources;
    Str255 message;
    GetIndString(message, kTestTexts, 1);
    UUI::SetDescriptor(this, kMessage, message, false);
    UUI::Disable(this, kStart);
    UUI::Disable(this, kClose);
    Activate();
    UpdatePort();

    // The test blocks until the driver answers; without a scanner it cannot pass.
    const short status = mScanner ? mScanner->DoTestScanner() : short(-1);
    if (status == 0)
        GetIndString(message, kTestTexts, 2);
    else
        ShowMessage(status, message, 1, 1);

    UUI::SetDescriptor(this, kMessage, message, false);
    UUI::Enable(this, kStart);
    UUI::Enable(this, kClose);
    // Clicks made while the test ran are not meant for the dialog as it is now.
    FlushEvents(mDownMask, 0);
    if (status != 0)
        UUI::Disable(this, kStart);
    UpdatePort();
}

void CTestScanDlog::DoTestScanQuit() {
    const bool failed = !UUI::IsEnabled(this, kStart);
    fv::ui::CloseWindowLater(this);
    if (failed)
        CIop::SetExitDriverFlag(false);
}
