// A TWAIN host reduced to what the installation test needs, linked with nothing of ours: it
// loads the source manager given on its command line, lists the sources of the TWAIN folder
// ($FV_TWAIN_DIR), tries to open "Quelmora 7100K", and reports what it saw, one "key value"
// line each. Then it names every object loaded in the process that lies below the folder
// given as its second argument (the build tree), which must be none, and, once the manager is
// unloaded, every object still loaded. Run with leak detection, it shows what loading and
// unloading the source leaves behind.
//
//   fv_install_probe <libfvdsm.so> <forbidden folder>
#include "twain/TWAIN.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string sForbidden;
int sForbiddenLoaded = 0;

int ReportForbidden(dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name &&
        std::strncmp(info->dlpi_name, sForbidden.c_str(), sForbidden.size()) == 0) {
        std::printf("forbidden %s\n", info->dlpi_name);
        ++sForbiddenLoaded;
    }
    return 0;
}

int ReportRemaining(dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name && info->dlpi_name[0])
        std::printf("remaining %s\n", info->dlpi_name);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <source manager> <forbidden folder>\n", argv[0]);
        return 2;
    }
    sForbidden = argv[2];
    void* manager = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!manager) {
        std::printf("manager-error %s\n", dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<DSMENTRYPROC>(dlsym(manager, "DSM_Entry"));
    if (!entry)
        return 1;

    // Twice, as a host that opens the manager again: every opening loads and unloads the
    // sources once more, and must leave nothing behind.
    for (int session = 0; session < 2; ++session) {
        TW_IDENTITY app{};
        app.ProtocolMajor = 2;
        app.ProtocolMinor = 4;
        app.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
        std::strcpy(app.ProductName, "Install Probe");
        if (entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr) != TWRC_SUCCESS)
            return 1;
        std::printf("dsm2 %d\n", (app.SupportedGroups & DF_DSM2) ? 1 : 0);

        TW_IDENTITY source{};
        TW_IDENTITY found{};
        for (TW_UINT16 msg = MSG_GETFIRST;
             entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, msg, &source) == TWRC_SUCCESS;
             msg = MSG_GETNEXT) {
            std::printf("source %s|%s|%s|%u.%u|0x%x\n", source.Manufacturer, source.ProductFamily,
                        source.ProductName, source.ProtocolMajor, source.ProtocolMinor,
                        static_cast<unsigned>(source.SupportedGroups));
            if (std::strcmp(source.ProductName, "Quelmora 7100K") == 0)
                found = source;
        }

        if (found.Id != 0) {
            const TW_UINT16 result =
                entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &found);
            TW_STATUS status{};
            entry(&app, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
            std::printf("open %u %u\n", result, status.ConditionCode);
            if (result == TWRC_SUCCESS)
                entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &found);
        }
        entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
    }
    dl_iterate_phdr(ReportForbidden, nullptr);
    std::printf("forbidden-count %d\n", sForbiddenLoaded);
    // Once the manager is gone, nothing it loaded may stay.
    dlclose(manager);
    dl_iterate_phdr(ReportRemaining, nullptr);
    return 0;
}
