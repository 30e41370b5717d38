// A TWAIN host that ends the process with the source still open: it loads the source manager
// named on its command line, opens our source, goes on to the state asked for (4 open, 5
// enabled without its window, 6 with the image announced) and calls exit there without
// closing anything, as a host that quits or crashes out of its own code does. The process must
// still end cleanly: exit status 0, and nothing for a sanitizer to report.
//
//   fv_exit_host <source manager> <4|5|6>
#include "twain/TWAIN.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

std::atomic<bool> sReady{false};

TW_UINT16 OnCallback(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16 msg, TW_MEMREF) {
    if (msg == MSG_XFERREADY)
        sReady = true;
    return TWRC_SUCCESS;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const int state = std::atoi(argv[2]);
    void* manager = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!manager)
        return 3;
    auto entry = reinterpret_cast<DSMENTRYPROC>(dlsym(manager, "DSM_Entry"));
    if (!entry)
        return 3;
    TW_IDENTITY app{};
    app.ProtocolMajor = 2;
    app.ProtocolMinor = 4;
    app.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
    std::strcpy(app.Manufacturer, "Test Maker");
    std::strcpy(app.ProductFamily, "Tests");
    std::strcpy(app.ProductName, "Exiting Host");
    TW_HANDLE parent = nullptr;
    if (entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) != TWRC_SUCCESS)
        return 4;
    TW_IDENTITY source{};
    bool found = false;
    for (TW_UINT16 msg = MSG_GETFIRST;
         entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, msg, &source) == TWRC_SUCCESS;
         msg = MSG_GETNEXT) {
        if (std::strcmp(source.ProductName, "Quelmora 7100K") == 0) {
            found = true;
            break;
        }
    }
    if (!found || entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source) != TWRC_SUCCESS)
        return 5;
    std::printf("state 4\n");
    if (state >= 5) {
        TW_CALLBACK callback{};
        callback.CallBackProc = reinterpret_cast<TW_MEMREF>(&OnCallback);
        entry(&app, &source, DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback);
        TW_USERINTERFACE ui{0, 0, nullptr};
        if (entry(&app, &source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS)
            return 6;
        std::printf("state 5\n");
    }
    if (state >= 6) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!sReady && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!sReady)
            return 7;
        std::printf("state 6\n");
    }
    std::fflush(stdout);
    std::exit(0);
}
