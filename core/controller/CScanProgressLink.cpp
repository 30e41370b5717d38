#include "core/controller/CScanProgressLink.h"

#include <algorithm>
#include <vector>

namespace {

// Built on first use: the framework adds to it from its static initialisers.
std::vector<fv::ui::ClassRegistration>& Registrations() {
    static std::vector<fv::ui::ClassRegistration> registrations;
    return registrations;
}

} // namespace

void fv::ui::AddClassRegistration(ClassRegistration inRegistration) {
    auto& all = Registrations();
    if (inRegistration && std::find(all.begin(), all.end(), inRegistration) == all.end())
        all.push_back(inRegistration);
}

void fv::ui::RunClassRegistrations() {
    for (ClassRegistration registration : Registrations())
        registration();
}
