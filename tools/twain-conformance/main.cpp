// twain-conformance: the sequence a standard TWAIN host runs, against an installed data source,
// one line per step. It opens the source manager and the source, negotiates the transfer
// mechanism, enables the source with its window or without, waits for the ready message as a
// TWAIN 2 host on Linux does (through the callback, never passing events, unless --events),
// transfers the image, ends the transfer, waits for the close request when the window is up,
// disables, and closes the source and the manager. Each step's line ends in "ok" or
// "FAIL: why"; the exit status is 0 when every step is ok.
//
//   twain-conformance [--dsm PATH] [--source NAME] [--ui] [--events] [--out DIR]
//                     [--xfer memory,native,file] [--timeout SECONDS]
//                     [--exit-in 4|5|6|7 --exit-by return|exit|sigint]
//
// --dsm defaults to $FV_TWAIN_DSM, else the standard manager libtwaindsm.so.2. With --ui the
// user scans from the window (a line "waiting for MSG_XFERREADY" says when) and closes it
// after each image. --exit-in leaves the process in that state (5 right after the enabling,
// 6 with the image announced, 7 after the first strip or the whole image) without closing
// anything, by returning from main, calling exit, or on SIGINT (it waits for the signal and
// then returns from main), as a host that quits with the source open does.
#include "ConformanceHost.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using conformance::ConformanceHost;

volatile bool sInterrupted = false;

void OnInterrupt(int) {
    sInterrupted = true;
}

struct Options {
    std::string dsm;
    std::string source = "Quelmora 7100K";
    bool ui = false;
    bool events = false;
    std::string out = ".";
    std::vector<std::string> mechanisms{"memory", "native", "file"};
    int timeout = 300;
    int exitIn = 0;
    std::string exitBy = "exit";
};

// Unwinds to main, which returns: the host's "return from main".
struct ReturnFromMain {};

int sFailures = 0;

bool Step(const std::string& what, bool ok, const std::string& why = {}) {
    if (ok) {
        std::printf("%s: ok\n", what.c_str());
    } else {
        std::printf("%s: FAIL: %s\n", what.c_str(), why.c_str());
        ++sFailures;
    }
    std::fflush(stdout);
    return ok;
}

std::string Code(ConformanceHost& host, TW_UINT16 result) {
    std::string text = "return code " + std::to_string(result);
    if (result == TWRC_FAILURE)
        text += ", condition " + std::to_string(host.Condition());
    return text;
}

// Leaves the process in the state reached, as the options ask.
void ExitHere(const Options& options, int state) {
    if (options.exitIn != state)
        return;
    std::printf("exiting in state %d by %s\n", state, options.exitBy.c_str());
    std::fflush(stdout);
    if (options.exitBy == "sigint") {
        std::printf("waiting for SIGINT\n");
        std::fflush(stdout);
        while (!sInterrupted)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        throw ReturnFromMain{};
    }
    if (options.exitBy == "return")
        throw ReturnFromMain{};
    std::exit(0);
}

bool ParseOptions(int argc, char** argv, Options& options) {
    if (const char* dsm = std::getenv("FV_TWAIN_DSM"); dsm && *dsm)
        options.dsm = dsm;
    else
        options.dsm = "libtwaindsm.so.2";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--ui") {
            options.ui = true;
        } else if (arg == "--events") {
            options.events = true;
        } else if (arg == "--dsm" || arg == "--source" || arg == "--out" || arg == "--exit-by") {
            if (!value(arg == "--dsm"      ? options.dsm
                       : arg == "--source" ? options.source
                       : arg == "--out"    ? options.out
                                           : options.exitBy))
                return false;
        } else if (arg == "--xfer" && value(text)) {
            options.mechanisms.clear();
            for (size_t start = 0; start <= text.size();) {
                const size_t comma = std::min(text.find(',', start), text.size());
                options.mechanisms.push_back(text.substr(start, comma - start));
                start = comma + 1;
            }
        } else if ((arg == "--timeout" || arg == "--exit-in") && value(text)) {
            (arg == "--timeout" ? options.timeout : options.exitIn) = std::atoi(text.c_str());
        } else {
            return false;
        }
    }
    for (const std::string& m : options.mechanisms)
        if (m != "memory" && m != "native" && m != "file")
            return false;
    return options.exitBy == "exit" || options.exitBy == "return" || options.exitBy == "sigint";
}

// One enabling: negotiate, enable, wait, transfer, end, (close request), disable.
void Cycle(ConformanceHost& host, const Options& options, const std::string& mechanism) {
    const std::chrono::seconds bound(options.timeout);
    const TW_UINT16 mech = mechanism == "memory"   ? TWSX_MEMORY
                           : mechanism == "native" ? TWSX_NATIVE
                                                   : TWSX_FILE;
    const std::string tag = " (" + mechanism + ")";
    TW_UINT16 result = host.SetOne(ICAP_XFERMECH, TWTY_UINT16, mech);
    if (!Step("negotiate ICAP_XFERMECH" + tag, result == TWRC_SUCCESS, Code(host, result)))
        return;
    Step("read back ICAP_XFERMECH" + tag, host.Current(ICAP_XFERMECH) == mech,
         "current value " + std::to_string(host.Current(ICAP_XFERMECH)));

    host.ForgetMessages();
    TW_USERINTERFACE ui{TW_BOOL(options.ui ? 1 : 0), 0, nullptr};
    result = host.Send(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    if (!Step(std::string("enable ShowUI ") + (options.ui ? "TRUE" : "FALSE") + tag,
              result == TWRC_SUCCESS, Code(host, result)))
        return;
    ExitHere(options, 5);
    std::printf("waiting for MSG_XFERREADY\n");
    std::fflush(stdout);
    const bool ready = host.WaitFor(MSG_XFERREADY, bound, &sInterrupted);
    if (!Step("MSG_XFERREADY" + tag, ready, "not heard")) {
        // Back to state 4, so that the source can still be closed.
        result = host.Send(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        Step("disable" + tag, result == TWRC_SUCCESS, Code(host, result));
        return;
    }
    Step("MSG_XFERREADY after MSG_ENABLEDS returned" + tag, !host.CameInsideTriplet(),
         "a message came while the host was inside a triplet");
    ExitHere(options, 6);

    const std::string path = options.out + "/scan-" + mechanism + ".tif";
    if (mechanism == "memory") {
        TW_IMAGEINFO info{};
        result = host.MemoryTransfer(path, info, options.exitIn == 7);
        if (options.exitIn == 7)
            Step("first strip", result == TWRC_SUCCESS || result == TWRC_XFERDONE,
                 Code(host, result));
        else
            Step("memory transfer " + std::to_string(info.ImageWidth) + "x" +
                     std::to_string(info.ImageLength) + " " + std::to_string(info.BitsPerPixel) +
                     " bits",
                 result == TWRC_XFERDONE, Code(host, result));
    } else if (mechanism == "native") {
        result = host.NativeTransfer(path);
        Step("native transfer", result == TWRC_XFERDONE, Code(host, result));
    } else {
        result = host.FileTransfer(path);
        Step("file transfer", result == TWRC_XFERDONE && std::filesystem::exists(path),
             Code(host, result));
    }
    ExitHere(options, 7);
    TW_PENDINGXFERS pending{};
    result = host.Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    Step("end transfer" + tag, result == TWRC_SUCCESS, Code(host, result));
    if (result == TWRC_SUCCESS && pending.Count != 0) {
        result = host.Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
        Step("reset pending transfers" + tag, result == TWRC_SUCCESS, Code(host, result));
    }
    if (options.ui) {
        std::printf("waiting for MSG_CLOSEDSREQ\n");
        std::fflush(stdout);
        Step("MSG_CLOSEDSREQ" + tag, host.WaitFor(MSG_CLOSEDSREQ, bound, &sInterrupted),
             "not heard");
    }
    result = host.Send(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    Step("disable" + tag, result == TWRC_SUCCESS, Code(host, result));
    // What the source said in this enabling: one ready message, and with the window one close
    // request.
    const int ready_ = host.Count(MSG_XFERREADY);
    const int closes = host.Count(MSG_CLOSEDSREQ);
    Step("messages" + tag + ": MSG_XFERREADY " + std::to_string(ready_) + ", MSG_CLOSEDSREQ " +
             std::to_string(closes),
         ready_ == 1 && closes == (options.ui ? 1 : 0), "not one of each");
}

// The host lives to the end of the process and is never destroyed: a host that returns from
// main with the source open leaves it to the process's end to tear the source down.
ConformanceHost* sHostObject = nullptr;

int Run(const Options& options) {
    sHostObject = new ConformanceHost;
    ConformanceHost& host = *sHostObject;
    std::string why;
    if (!Step("load the source manager " + options.dsm, host.Load(options.dsm, why), why))
        return 1;
    TW_UINT16 result = host.OpenManager();
    if (!Step("open the source manager", result == TWRC_SUCCESS, Code(host, result)))
        return 1;
    result = host.OpenSource(options.source, options.events);
    if (!Step("open the source " + options.source + (options.events ? " (events)" : " (callback)"),
              result == TWRC_SUCCESS, Code(host, result)))
        return 1;
    ExitHere(options, 4);
    for (const std::string& mechanism : options.mechanisms) {
        Cycle(host, options, mechanism);
        if (sInterrupted)
            break;
    }
    result = host.CloseSource();
    Step("close the source", result == TWRC_SUCCESS, Code(host, result));
    result = host.CloseManager();
    Step("close the source manager", result == TWRC_SUCCESS, Code(host, result));
    return sFailures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: twain-conformance [--dsm PATH] [--source NAME] [--ui] [--events] "
                     "[--out DIR] [--xfer memory,native,file] [--timeout SECONDS] "
                     "[--exit-in 4|5|6|7 --exit-by return|exit|sigint]\n");
        return 2;
    }
    if (options.exitBy == "sigint")
        std::signal(SIGINT, &OnInterrupt);
    try {
        return Run(options);
    } catch (const ReturnFromMain&) {
        // The host returns from main with the source open; only the process's end tears it
        // down.
        std::printf("returned from main\n");
        std::fflush(stdout);
        return 0;
    }
}
