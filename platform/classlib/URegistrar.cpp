/*
 * Maps class ids to creator functions and builds a pane by calling the creator found for an id.
 * The table is made on first use, so registration does not depend on the order of static
 * initialisation.
 */
#include "classlib/URegistrar.h"

#include <map>

namespace {

std::map<ClassIDT, ClassCreatorFunc>& ClassTable() {
    // Never destroyed: a window torn down at exit may still ask it.
    static auto* table = new std::map<ClassIDT, ClassCreatorFunc>;
    return *table;
}

} // namespace

void URegistrar::RegisterClass(ClassIDT inClassID, ClassCreatorFunc inCreatorFunc) {
    // A null creator is dropped, so CreateObject can call any entry it finds.
    if (inCreatorFunc)
        ClassTable()[inClassID] = inCreatorFunc;
}

void URegistrar::UnregisterClass(ClassIDT inClassID) {
    ClassTable().erase(inClassID);
}

Boolean URegistrar::IsRegistered(ClassIDT inClassID) {
    return ClassTable().contains(inClassID);
}

LPane* URegistrar::CreateObject(ClassIDT inClassID, LStream* inStream) {
    auto it = ClassTable().find(inClassID);
    return it == ClassTable().end() ? nullptr : it->second(inStream);
}

void URegistrar::DisposeClassTable() {
    ClassTable().clear();
}
