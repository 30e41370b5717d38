/*
 * Opens a shared library at the first symbol lookup and remembers the outcome, so later lookups
 * reuse the handle or repeat the stored reason.
 */
#include "toolbox/LazyLibrary.h"

#include "toolbox/InstallPrefix.h"

#include <dlfcn.h>
#include <utility>

namespace fv::loader {

LazyLibrary::LazyLibrary(std::string fileName) : fileName_(std::move(fileName)) {}

LazyLibrary::~LazyLibrary() {
    if (handle_)
        dlclose(handle_);
}

void* LazyLibrary::Symbol(const char* name, std::string* why) {
    std::call_once(loadOnce_, [this] {
        const std::string folder = fv::folders::PlatformLibrariesFolder();
        if (folder.empty()) {
            loadError_ = "the folder of the system's libraries is not known";
            // Returning normally counts as done for call_once, so a failed load is not tried
            // again.
            return;
        }
        const std::string path = folder + "/" + fileName_;
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle_) {
            const char* reason = dlerror();
            loadError_ = reason ? reason : "cannot load " + path;
        }
    });
    if (!handle_) {
        if (why)
            *why = loadError_;
        return nullptr;
    }
    // Clears an error left by earlier calls; a missing symbol is judged by its null address.
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address && why)
        *why = fileName_ + " has no " + name;
    return address;
}

} // namespace fv::loader
