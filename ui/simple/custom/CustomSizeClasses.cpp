// The custom-size window is made from its layouts by class id; it joins the class
// registrations when the framework is loaded.
#include "classlib/URegistrar.h"
#include "core/controller/CScanProgressLink.h"
#include "ui/simple/custom/CCustomItemWindow.h"

namespace {

void RegisterCustomSizeClasses() {
    URegistrar::RegisterClass<CCustomItemWindow>();
}

const bool sAdded = [] {
    fv::ui::AddClassRegistration(&RegisterCustomSizeClasses);
    return true;
}();

} // namespace
