// The scanning window's classes, added to the controller's user-interface registrations when
// the framework is loaded.
#include "classlib/URegistrar.h"
#include "core/controller/MainWindowRegistry.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVEditText.h"
#include "ui/main/preview/CImageScroller.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/preview/CPreviewFrame.h"
#include "ui/main/reduced/CFarvellaUIOff.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/simple/page/CPageSimple.h"

namespace {

// The edit fields of a window whose drawing is suspended move their focus without drawing.
bool MainWindowDrawingSuspended(LWindow* window) {
    auto* main = dynamic_cast<CFarvellaUI*>(window);
    return main && main->IsDisableUpdate();
}

void RegisterMainWindowClasses() {
    URegistrar::RegisterClass<CFarvellaUI>();
    URegistrar::RegisterClass<CFarvellaUIOff>();
    URegistrar::RegisterClass<CPageSimple>();
    URegistrar::RegisterClass<CImageView>();
    URegistrar::RegisterClass<CImageScroller>();
    URegistrar::RegisterClass<CPreviewFrame>();
    CPageAdvanced::RegisterClasses();
    CFVEditText::SetDrawingSuspendedQuery(&MainWindowDrawingSuspended);
}

const bool sAdded = [] {
    fv::ui::AddMainWindowRegistration(&RegisterMainWindowClasses);
    return true;
}();

} // namespace

namespace fv::mainwindow {

void RegisterClasses() {
    RegisterMainWindowClasses();
}

} // namespace fv::mainwindow
