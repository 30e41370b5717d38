// The registrar: which constructor builds the panes of each class id of a layout.
#pragma once

#include "classlib/PP_Types.h"

class LPane;
class LStream;

using ClassCreatorFunc = LPane* (*)(LStream* inStream);

class URegistrar {
public:
    // A later registration of the same class id replaces the earlier one.
    static void RegisterClass(ClassIDT inClassID, ClassCreatorFunc inCreatorFunc);
    template <class T>
    static void RegisterClass() {
        RegisterClass(T::class_ID, [](LStream* inStream) -> LPane* { return new T(inStream); });
    }
    static void UnregisterClass(ClassIDT inClassID);
    static Boolean IsRegistered(ClassIDT inClassID);
    // Null for an unregistered class id.
    static LPane* CreateObject(ClassIDT inClassID, LStream* inStream);
    static void DisposeClassTable();
};
