/*
 * Serves fragment connections through the dynamic loader, with the dlopen handle itself as the
 * connection and no table beside it. GetDiskFragment turns the specification into a path and opens
 * it, FindSymbol looks names up in the handle, and CloseConnection passes it to dlclose and clears
 * the caller's variable. Copies of the connection are not cleared with it.
 */
#include "toolbox/CodeFragments.h"

#include "toolbox/MacErrors.h"

#include <dlfcn.h>
#include <link.h>
#include <string>
#include <sys/stat.h>

namespace {

void SetMessage(Str255 message, const char* text) {
    if (message)
        fv::pstr::FromC(text ? text : "", message);
}

} // namespace

OSErr GetDiskFragment(const FSSpec* fileSpec, UInt32 offset, UInt32 length, ConstStr63Param,
                      CFragLoadOptions options, CFragConnectionID* connID, Ptr* mainAddr,
                      Str255 errMessage) {
    // Cleared before the arguments are checked, so after a failure neither output holds an old
    // value.
    if (connID)
        *connID = nullptr;
    if (mainAddr)
        *mainAddr = nullptr;
    SetMessage(errMessage, "");
    if (!fileSpec || !connID || offset != 0 || length != kCFragGoesToEOF)
        return paramErr;
    std::string path;
    OSErr err = fv::files::SpecToPath(*fileSpec, path);
    if (err != noErr)
        return err;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fnfErr;
    int flags = RTLD_NOW | RTLD_LOCAL;
    // RTLD_NOLOAD makes dlopen succeed just for an object already in memory.
    if (options == kFindCFrag)
        flags |= RTLD_NOLOAD;
    void* handle = dlopen(path.c_str(), flags);
    if (!handle) {
        // dlerror clears its message when read, so it is called once and kept.
        const char* why = dlerror();
        SetMessage(errMessage, why ? why : "not loaded");
        return cfragNoLibraryErr;
    }
    *connID = static_cast<CFragConnectionID>(handle);
    return noErr;
}

OSErr FindSymbol(CFragConnectionID connID, ConstStr255Param symName, Ptr* symAddr,
                 CFragSymbolClass* symClass) {
    if (!connID)
        return cfragConnectionIDErr;
    if (!symName)
        return paramErr;
    // dlsym needs a terminated string, which a Pascal string is not.
    std::string name(reinterpret_cast<const char*>(symName + 1), symName[0]);
    void* address = dlsym(connID, name.c_str());
    if (!address)
        return cfragNoSymbolErr;
    if (symAddr)
        *symAddr = static_cast<Ptr>(address);
    if (symClass) {
        Dl_info info;
        void* entry = nullptr;
        // The symbol's ELF entry tells functions from data; an address without an entry counts as
        // data.
        bool found = dladdr1(address, &info, &entry, RTLD_DL_SYMENT) && entry;
        bool isCode =
            found && ELF64_ST_TYPE(static_cast<const ElfW(Sym)*>(entry)->st_info) == STT_FUNC;
        *symClass = isCode ? kCodeCFragSymbol : kDataCFragSymbol;
    }
    return noErr;
}

OSErr CloseConnection(CFragConnectionID* connID) {
    if (!connID || !*connID)
        return cfragConnectionIDErr;
    dlclose(*connID);
    *connID = nullptr;
    return noErr;
}
