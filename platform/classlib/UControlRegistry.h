// Registers the panes, views, windows and controls of the class library with the registrar.
#pragma once

class UControlRegistry {
public:
    static void RegisterClasses();
    // The same classes; the name the application's start-up code uses.
    static void RegisterAMClasses() { RegisterClasses(); }
};
