// fv_acceptance: the scan path's whole acceptance matrix, run by tools/acceptance.
//
// Every resolution x Color, Gray and Lineart x 8 and 16 bits x the whole glass and a window x
// every quarter turn, through fvscan's own code and the data source named by the environment
// (FV_TWAIN_DIR, FV_TWAIN_DSM, ...), on the emulated scanner with simulated time, so that the
// wall time is the software's. The whole glass at 1200 and 2400 dpi is scanned in 8-bit gray
// only, unturned. Each file is checked and removed at once. Prints one line a scan and exits 1 when any
// scan failed its check.
//
//     fv_acceptance OUTPUT-FOLDER [RESOLUTION...]
#include "emulator/EmulatorBus.h"
#include "support/ChartScan.h"
#include "toolbox/Clock.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace cs = fv::test::chartscan;
using cs::Mode;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fv_acceptance OUTPUT-FOLDER [RESOLUTION...]\n");
        return 2;
    }
    const std::string output = std::string(argv[1]) + "/scan.tiff";
    std::vector<uint32_t> resolutions{75, 150, 300, 600, 1200, 2400};
    if (argc > 2) {
        resolutions.clear();
        for (int i = 2; i < argc; ++i)
            resolutions.push_back(uint32_t(std::strtoul(argv[i], nullptr, 10)));
    }
    struct Kind {
        Mode mode;
        uint16_t depth;
    };
    const Kind kinds[] = {{Mode::kColor, 8},
                          {Mode::kColor, 16},
                          {Mode::kGray, 8},
                          {Mode::kGray, 16},
                          {Mode::kLineart, 1}};

    fv::clock::ScopedSimulatedTime time;
    fv::emulator::EmulatorBus::Instance().Plug();
    std::printf("%-42s %-12s %-9s %5s %9s %11s %7s  %s\n", "scan", "size", "dpi", "edges",
                "max err", "mean x/y", "wall s", "result");
    int failed = 0;
    for (const uint32_t resolution : resolutions) {
        for (const Kind& kind : kinds) {
            for (const bool whole : {true, false}) {
                if (whole && resolution >= 1200 && !(kind.mode == Mode::kGray && kind.depth == 8))
                    continue;
                for (const uint16_t rotation : {0, 90, 180, 270}) {
                    const cs::Case c{resolution, kind.mode, kind.depth, rotation, whole};
                    const cs::Result r = cs::ScanAndCheck(c, output);
                    const auto& image = r.check.image;
                    const auto& edges = r.check.edges;
                    const bool good = r.exitCode == 0 && r.check.faults.empty();
                    failed += good ? 0 : 1;
                    char size[32], dpi[32], mean[32];
                    std::snprintf(size, sizeof size, "%ux%u", image.width, image.length);
                    std::snprintf(dpi, sizeof dpi, "%.0fx%.0f", image.xResolution,
                                  image.yResolution);
                    std::snprintf(mean, sizeof mean, "%+.2f/%+.2f", edges.meanErrorX,
                                  edges.meanErrorY);
                    std::printf("%-42s %-12s %-9s %5zu %9.2f %11s %7.2f  %s\n",
                                cs::Describe(c).c_str(), size, dpi, edges.measured,
                                edges.maxError, mean, r.seconds, good ? "ok" : "FAILED");
                    if (r.exitCode != 0) {
                        std::string said = r.messages;
                        while (!said.empty() && said.back() == '\n')
                            said.pop_back();
                        std::printf("    exit %d: %s\n", r.exitCode, said.c_str());
                    }
                    for (const std::string& fault : r.check.faults)
                        std::printf("    %s\n", fault.c_str());
                    std::fflush(stdout);
                    // The whole glass at 1200 and 2400 dpi is scanned unturned only: its turns
                    // pass gigabytes through the band file and show nothing a window's do not.
                    if (whole && resolution >= 1200)
                        break;
                }
            }
        }
    }
    std::printf("%d scan(s) failed\n", failed);
    return failed ? 1 : 0;
}
