// The infrared library as the data source reaches it. The framework does not link the library
// (programs that hold the driver plug-in's own objects keep one symbol of each name): its entry
// is taken from the process when a program linked it, else the library is loaded from the
// frameworks folder that holds the framework's bundle, for as long as the object lives.
#pragma once

#include "irclean/Dera1.h"

#include <string>

namespace fv::film {

using Dera1ExecuteProc = decltype(&Dera1Execute);

class Dera1Library {
public:
    // Finds the entry (see above); Entry() is null when there is none.
    Dera1Library();
    // Loads the library at `path` (the tests' way in).
    explicit Dera1Library(const std::string& path);
    ~Dera1Library();
    Dera1Library(const Dera1Library&) = delete;
    Dera1Library& operator=(const Dera1Library&) = delete;

    Dera1ExecuteProc Entry() const { return mEntry; }

    // Where the library lies for the framework library at `frameworkLibrary`
    // (.../Frameworks/FVKT101.framework/Contents/Linux/libFVKT101.so gives
    // .../Frameworks/libPallisk7731.so); empty when the path has no such folders.
    static std::string PathBesideFramework(const std::string& frameworkLibrary);

private:
    void Load(const std::string& path);

    void* mHandle = nullptr;
    Dera1ExecuteProc mEntry = nullptr;
};

} // namespace fv::film
