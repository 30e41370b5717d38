/*
 * Lists the tone classes in one function and passes that function's address to
 * AddClassRegistration during static initialization, so the list is hooked up without an explicit
 * call here.
 */
#include "ui/tone/windows/ToneWindowClasses.h"

#include "classlib/URegistrar.h"
#include "core/controller/CScanProgressLink.h"
#include "ui/tone/curve/CCurveEditView.h"
#include "ui/tone/windows/CAfterHistWindow.h"
#include "ui/tone/windows/CBriContWindow.h"
#include "ui/tone/windows/CFVSlider.h"
#include "ui/tone/windows/CGammaView.h"
#include "ui/tone/windows/CGammaWindow.h"
#include "ui/tone/windows/CHalftoneWindow.h"
#include "ui/tone/windows/CHistControl.h"
#include "ui/tone/windows/CHistWindow.h"
#include "ui/tone/windows/CToneCurveWindow.h"

// A further class that a layout is to create needs its own line here.
void fv::ui::RegisterToneWindowClasses() {
    URegistrar::RegisterClass<CFVSlider>();
    URegistrar::RegisterClass<CGammaView>();
    URegistrar::RegisterClass<CHistControl>();
    URegistrar::RegisterClass<CCurveEditView>();
    URegistrar::RegisterClass<CBriContWindow>();
    URegistrar::RegisterClass<CGammaWindow>();
    URegistrar::RegisterClass<CHistWindow>();
    URegistrar::RegisterClass<CToneCurveWindow>();
    URegistrar::RegisterClass<CAfterHistWindow>();
    URegistrar::RegisterClass<CHalftoneWindow>();
}

namespace {

// The initializer matters only for its side effect; the true merely gives the constant a value.
// Initialization order across source files is unspecified, so AddClassRegistration must not depend
// on another file's globals being constructed already.
const bool sAdded = [] {
    fv::ui::AddClassRegistration(&fv::ui::RegisterToneWindowClasses);
    return true;
}();

} // namespace
