#include "film/Dera1Library.h"

#include <dlfcn.h>

#include <filesystem>

// Resolved only when a program linked the library itself.
#pragma weak Dera1Execute

namespace fv::film {

namespace {

constexpr const char* kLibraryName = "libPallisk7731.so";
// From the framework's library up to the folder of frameworks: Linux, Contents, the bundle.
constexpr int kLevelsUp = 4;

// The file this code was loaded from.
std::string ThisLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Dera1Library::PathBesideFramework), &info) == 0 ||
        !info.dli_fname)
        return {};
    return info.dli_fname;
}

} // namespace

std::string Dera1Library::PathBesideFramework(const std::string& frameworkLibrary) {
    std::filesystem::path folder(frameworkLibrary);
    for (int i = 0; i < kLevelsUp; ++i) {
        if (!folder.has_parent_path() || folder.parent_path() == folder)
            return {};
        folder = folder.parent_path();
    }
    if (folder.empty() || folder.filename() != "Frameworks")
        return {};
    return (folder / kLibraryName).string();
}

Dera1Library::Dera1Library() {
    if (&Dera1Execute != nullptr) {
        mEntry = &Dera1Execute;
        return;
    }
    const std::string path = PathBesideFramework(ThisLibrary());
    if (!path.empty())
        Load(path);
}

Dera1Library::Dera1Library(const std::string& path) {
    Load(path);
}

void Dera1Library::Load(const std::string& path) {
    // Only our own installation's file: the path comes from where this code lies, never from
    // the environment.
    mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mHandle)
        return;
    mEntry = reinterpret_cast<Dera1ExecuteProc>(dlsym(mHandle, "Dera1Execute"));
    if (!mEntry) {
        dlclose(mHandle);
        mHandle = nullptr;
    }
}

Dera1Library::~Dera1Library() {
    if (mHandle)
        dlclose(mHandle);
}

} // namespace fv::film
