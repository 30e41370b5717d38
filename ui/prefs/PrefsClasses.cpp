// The preferences window and its sound pane are made from their layouts by class id; they join
// the class registrations when the framework is loaded.
#include "classlib/URegistrar.h"
#include "core/controller/CScanProgressLink.h"
#include "ui/prefs/CPrefsWindow.h"
#include "ui/prefs/CSoundSelectionWindow.h"

namespace {

void RegisterPrefsClasses() {
    URegistrar::RegisterClass<CPrefsWindow>();
    URegistrar::RegisterClass<CSoundSelectionWindow>();
}

const bool sAdded = [] {
    fv::ui::AddClassRegistration(&RegisterPrefsClasses);
    return true;
}();

} // namespace
