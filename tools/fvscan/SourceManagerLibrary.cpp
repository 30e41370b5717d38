/*
 * Finds a TWAIN source manager at run time and keeps it loaded for as long as the object lives.
 * The constructor walks the candidate names in order and stops at the first library that both
 * loads and exports DSM_Entry, noting each one it passes over for the error text. The entry point
 * is code inside that library, so it must not be called once the object is gone.
 */
#include "SourceManagerLibrary.h"

#include "ExitStatus.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace fv::scan {

namespace {

// The folder holding this program, from the kernel's record of it.
std::string ProgramFolder() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string below is built from the length it returns.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string exe(path, static_cast<size_t>(length));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string OwnManager() {
    const std::string folder = ProgramFolder();
    return folder.empty() ? std::string() : folder + "/../lib/libfvdsm.so";
}

} // namespace

std::vector<std::string> SourceManagerLibrary::Candidates() {
    const char* chosen = std::getenv("FV_TWAIN_DSM");
    if (chosen && *chosen)
        return {chosen};
    std::vector<std::string> names;
    const char* folder = std::getenv("FV_TWAIN_DIR");
    const bool ownFolder = folder && *folder;
    const std::string own = OwnManager();
    // Our manager is added either here or after the system names, never twice, as the two tests on
    // ownFolder exclude each other.
    if (ownFolder && !own.empty())
        names.push_back(own);
    // By soname, through the loader's own search, as hosts do.
    names.push_back("libtwaindsm.so.2");
    names.push_back("libtwaindsm.so");
    if (!ownFolder && !own.empty())
        names.push_back(own);
    return names;
}

SourceManagerLibrary::SourceManagerLibrary() {
    std::string tried;
    for (const std::string& name : Candidates()) {
        void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            tried += (tried.empty() ? "" : ", ") + name;
            continue;
        }
        auto entry = reinterpret_cast<DSMENTRYPROC>(dlsym(handle, "DSM_Entry"));
        if (!entry) {
            dlclose(handle);
            tried += (tried.empty() ? "" : ", ") + name + " (no DSM_Entry)";
            continue;
        }
        mHandle = handle;
        mEntry = entry;
        mPath = name;
        return;
    }
    // No destructor runs when a constructor throws; a handle without the entry point was already
    // closed in the loop, so none is left open here.
    throw ScanError(ExitCode::kNoSourceManager,
                    "no TWAIN source manager could be loaded (tried " + tried + ")");
}

SourceManagerLibrary::~SourceManagerLibrary() {
    if (mHandle)
        dlclose(mHandle);
}

} // namespace fv::scan
