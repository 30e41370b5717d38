/*
 * Keeps a list of registration functions, held once each, and runs them in the order they were
 * added.
 */
#include "core/controller/MainWindowRegistry.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<fv::ui::MainWindowRegistration>& Registrations() {
    // Built on first use, so a static initializer in another file can add to it at any time.
    static std::vector<fv::ui::MainWindowRegistration> all;
    return all;
}

} // namespace

void fv::ui::AddMainWindowRegistration(MainWindowRegistration inRegistration) {
    auto& all = Registrations();
    if (inRegistration && std::find(all.begin(), all.end(), inRegistration) == all.end())
        all.push_back(inRegistration);
}

void fv::ui::RunMainWindowRegistrations() {
    for (MainWindowRegistration registration : Registrations())
        registration();
}

bool fv::ui::HasMainWindow() {
    return !Registrations().empty();
}
