/*
 * Sets up what the framework's windows need outside the source, then draws windows and fills in
 * the texts a layout leaves open. Open must succeed before RegisterIcons or any window made from a
 * layout, because it opens the resource file, makes it current and registers the classes. The
 * session owns the file, the icons and the top commander, and its destructor takes them down.
 */
#include "Layouts.h"

#include "classlib/LDialogBox.h"
#include "classlib/LWindow.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "core/controller/CIop.h"
#include "core/controller/CScanProgressLink.h"
#include "core/controller/MainWindowRegistry.h"
#include "core/messages/ShowMessage.h"
#include "toolbox/Files.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CFVWindow.h"
#include "ui/framework/CIconDB.h"
#include "ui/framework/CScanDialog.h"
#include "ui/framework/CTestScanDlog.h"

#include <cstdlib>
#include <iterator>
#include <memory>

namespace fv::screens {

std::string LayoutSession::ResourcePath(const std::string& twainDir) {
    return twainDir +
           "/Quelmora 7100K.ds/Contents/Frameworks/FVKT101.framework/Contents/Resources/FVKT101.rsrc";
}

LayoutSession::LayoutSession(const std::string& twainDir) : path_(ResourcePath(twainDir)) {}

void LayoutSession::Register() {
    UControlRegistry::RegisterClasses();
    URegistrar::RegisterClass<LDialogBox>();
    URegistrar::RegisterClass<CFVWindow>();
    URegistrar::RegisterClass<CFVEditText>();
    fv::ui::RunClassRegistrations();
    fv::ui::RunMainWindowRegistrations();
    CFVWindow::Initialize();
    LCommander::SetTopCommander(&top_);
}

// getenv returns null for an unset variable, and a std::string cannot be built from null, hence
// the test.
LayoutSession::LayoutSession()
    : LayoutSession(std::getenv("FV_TWAIN_DIR") ? std::getenv("FV_TWAIN_DIR") : "") {}

// The icons go before the file they were registered from, and the top commander is cleared because
// top_ is destroyed with this object.
LayoutSession::~LayoutSession() {
    icons_.reset();
    if (file_ != kResFileNotOpened)
        CloseResFile(file_);
    LCommander::SetTopCommander(nullptr);
    CFVWindow::Terminate();
}

bool LayoutSession::Open(std::string* why) {
    // A source that ran in between closed the file they share and undid the registrations.
    if (file_ != kResFileNotOpened)
        CloseResFile(file_);
    // Forgets the closed number at once, so that a failure below cannot lead the destructor to
    // close it a second time.
    file_ = kResFileNotOpened;
    FSRef ref{};
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path_.c_str()), &ref, nullptr) != noErr ||
        FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &file_) != noErr) {
        file_ = kResFileNotOpened;
        if (why)
            *why = "cannot open the framework's resources " + path_;
        return false;
    }
    UseResFile(file_);
    Register();
    return true;
}

// Uses the number of the open file, so it comes after Open, and again after a later Open, which
// may give another number.
void LayoutSession::RegisterIcons() {
    icons_ = std::make_unique<CIconDB>('UIof', file_);
    icons_->RegisterIcons(SInt32(std::size(CIop::kIconIDs)), CIop::kIconIDs);
}

namespace {

constexpr ResIDT kGeneralConfirmation = 304;
constexpr ResIDT kLargeScanConfirmation = 301;
constexpr PaneIDT kLargeScanQuestion = 'Text';

} // namespace

// The window has to be shown and its port updated before the capture, which reads what has been
// drawn.
Image RenderWindow(LWindow* window) {
    window->Show();
    window->UpdatePort();
    return CaptureWindow(window->GetMacWindow());
}

void FillAsTheSourceDoes(LWindow* window, ResIDT id, LCommander* top) {
    if (auto* test = dynamic_cast<CTestScanDlog*>(window))
        test->SetUpTestScanDlg();
    // The film scan's progress as a scan from the advanced page opens it: the lines below the
    // bar name the settings of the scan.
    if (auto* film = dynamic_cast<CScanDialog*>(window)) {
        film->SetAdvancedMode(true);
        film->DrowProgressText();
    }
    if (id != kGeneralConfirmation)
        return;
    // The large-scan window is made only to borrow its question and is never shown. The text is
    // copied into a local string, so the window can be destroyed before ResourceMessage gets it.
    std::unique_ptr<LWindow> large(LWindow::CreateWindow(kLargeScanConfirmation, top));
    LPane* question = large ? large->FindPaneByID(kLargeScanQuestion) : nullptr;
    if (!question)
        return;
    Str255 text{};
    question->GetDescriptor(text);
    large.reset();
    ResourceMessage(text);
}

} // namespace fv::screens
