// The framework's dialogs, panes and controls that layouts name by class id. They are added to
// the scan controller's class registrations when the framework is loaded, so that the controller
// makes them from their layouts without knowing them.
#include "classlib/URegistrar.h"
#include "core/controller/CScanProgressLink.h"
#include "ui/framework/CFVIconControl.h"
#include "ui/framework/CFVSeparator.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/CFlatButton.h"
#include "ui/framework/CInfoWindow.h"
#include "ui/framework/CPictButton.h"
#include "ui/framework/CPreProgDialog.h"
#include "ui/framework/CScanDialog.h"
#include "ui/framework/CSimpleList.h"
#include "ui/framework/CTestScanDlog.h"
#include "ui/framework/FrameworkClasses.h"

void fv::ui::RegisterFrameworkClasses() {
    URegistrar::RegisterClass<CFVSeparator>();
    URegistrar::RegisterClass<CInfoWindow>();
    URegistrar::RegisterClass<CPreProgDialog>();
    URegistrar::RegisterClass<CScanDialog>();
    URegistrar::RegisterClass<CTestScanDlog>();
    URegistrar::RegisterClass<CFlatButton>();
    URegistrar::RegisterClass<CPictButton>();
    URegistrar::RegisterClass<CFVTabsControl>();
    URegistrar::RegisterClass<CFVIconControl>();
    URegistrar::RegisterClass<CSimpleList>();
}

namespace {

const bool sAdded = [] {
    fv::ui::AddClassRegistration(&fv::ui::RegisterFrameworkClasses);
    return true;
}();

} // namespace
