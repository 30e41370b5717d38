// fv_photos_acceptance: the photos on the glass at every resolution, run by
// tools/photos-acceptance.
//
// For each resolution and each glass the emulated scanner can carry for it (three tilted
// prints, one print alone, one print 5 and 10 pixels at 150 dpi from the glass's dark corner,
// and the bare glass), fvscan --photos runs through its own code and the data source named by
// the environment (FV_TWAIN_DIR, FV_TWAIN_DSM, ...), on simulated time, so that the wall time
// is the software's. Every photo is measured against the print it shows (support/PhotoCheck.h):
// each print in one photo, straightened, cut inside it on every side; the bare glass gives one
// image of the whole glass. Each file is removed once checked. Prints one line a run and exits
// 1 when any run failed.
//
//     fv_photos_acceptance OUTPUT-FOLDER [RESOLUTION...]
#include "Scan.h"
#include "emulator/EmulatorBus.h"
#include "emulator/PhotoScene.h"
#include "emulator/Scene.h"
#include "emulator/TestChart.h"
#include "support/PhotoCheck.h"
#include "toolbox/Clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace photos = fv::emulator::photos;
namespace check = fv::test::photos;

struct Glass {
    const char* scene;                 // FV_EMULATOR_SCENE
    std::vector<photos::Print> prints; // none: the bare glass, delivered whole
};

std::vector<Glass> Glasses() {
    constexpr double kPixel150 = photos::kInch / 150.0;
    return {{"photographs", {photos::kPrints.begin(), photos::kPrints.end()}},
            {"one-photo", {photos::kPrints[0]}},
            {"photo-in-corner-5", {photos::CornerPrint(5 * kPixel150)}},
            {"photo-in-corner-10", {photos::CornerPrint(10 * kPixel150)}},
            {"empty", {}}};
}

struct Run {
    int exitCode = -1;
    std::string messages;
    double seconds = 0;
    double scannerSeconds = 0;
};

Run Photos(uint32_t resolution, const std::string& pattern) {
    Run run;
    std::FILE* messages = std::tmpfile();
    if (!messages) {
        run.messages = "no temporary file for fvscan's messages";
        return run;
    }
    fv::emulator::EmulatorBus::Instance().Plug();
    const auto start = std::chrono::steady_clock::now();
    const uint64_t simulated = fv::clock::NowMicros();
    run.exitCode = int(fv::scan::RunCommand(
        {"--photos", "--resolution", std::to_string(resolution), "-o", pattern},
        {messages, messages}));
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.scannerSeconds = double(fv::clock::NowMicros() - simulated) / 1e6;
    std::rewind(messages);
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, messages)) > 0)
        run.messages.append(buffer, n);
    std::fclose(messages);
    return run;
}

std::string Numbered(const std::string& pattern, int n) {
    const size_t at = pattern.find("%d");
    return pattern.substr(0, at) + std::to_string(n) + pattern.substr(at + 2);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fv_photos_acceptance OUTPUT-FOLDER [RESOLUTION...]\n");
        return 2;
    }
    const std::string pattern = std::string(argv[1]) + "/photo-%d.tiff";
    std::vector<uint32_t> resolutions{150, 300, 400, 600, 1200};
    if (argc > 2) {
        resolutions.clear();
        for (int i = 2; i < argc; ++i)
            resolutions.push_back(uint32_t(std::strtoul(argv[i], nullptr, 10)));
    }

    fv::clock::ScopedSimulatedTime time;
    std::printf("%-20s %5s %6s %8s %10s %9s %15s  %s\n", "glass", "dpi", "photos", "wall s",
                "scanner s", "max turn", "insets px", "result");
    int failed = 0;
    for (const uint32_t resolution : resolutions) {
        for (const Glass& glass : Glasses()) {
            setenv("FV_EMULATOR_SCENE", glass.scene, 1);
            for (int n = 1; n <= 16; ++n)
                fs::remove(Numbered(pattern, n));
            const Run run = Photos(resolution, pattern);
            std::vector<std::string> faults;
            if (run.exitCode != 0) {
                std::string said = run.messages;
                while (!said.empty() && said.back() == '\n')
                    said.pop_back();
                faults.push_back("exit " + std::to_string(run.exitCode) + ": " + said);
            }
            // The files written, one a photo, numbered from 1 without a gap.
            int files = 0;
            while (files < 16 && fs::exists(Numbered(pattern, files + 1)))
                ++files;
            const size_t expected = std::max<size_t>(1, glass.prints.size());
            if (run.exitCode == 0 && size_t(files) != expected)
                faults.push_back(std::to_string(files) + " photo(s), not " +
                                 std::to_string(expected));
            double maxTurn = 0, leastInset = 1e9, mostInset = -1e9;
            std::vector<bool> seen(glass.prints.size(), false);
            for (int n = 1; n <= files; ++n) {
                const std::string file = Numbered(pattern, n);
                check::Picture p;
                if (!check::ReadPicture(file, p)) {
                    faults.push_back(file + ": not an 8-bit RGB TIFF");
                    continue;
                }
                if (glass.prints.empty()) {
                    // The bare glass as it lies: 8.5067 x 11.6933 inches, give or take a pixel.
                    const double w =
                        double(fv::emulator::chart::kGlass.width) * resolution / photos::kInch;
                    const double h =
                        double(fv::emulator::chart::kGlass.height) * resolution / photos::kInch;
                    if (std::fabs(p.width - w) > 1.5 || std::fabs(p.height - h) > 1.5)
                        faults.push_back("the glass came as " + std::to_string(p.width) + " x " +
                                         std::to_string(p.height) + ", not " + std::to_string(w) +
                                         " x " + std::to_string(h));
                    continue;
                }
                check::Measures m;
                for (const std::string& fault : check::CheckPhoto(p, glass.prints, resolution, m))
                    faults.push_back("photo " + std::to_string(n) + ": " + fault);
                if (m.print < seen.size()) {
                    if (seen[m.print])
                        faults.push_back("print " + std::to_string(m.print + 1) + " twice");
                    seen[m.print] = true;
                    maxTurn = std::max(maxTurn, std::fabs(m.turnDegrees));
                    leastInset = std::min({leastInset, m.insetLeft, m.insetRight});
                    mostInset = std::max({mostInset, m.insetLeft, m.insetRight});
                }
            }
            for (int n = 1; n <= files; ++n)
                fs::remove(Numbered(pattern, n));
            char insets[48] = "-";
            if (mostInset >= leastInset)
                std::snprintf(insets, sizeof insets, "%.1f to %.1f", leastInset, mostInset);
            std::printf("%-20s %5u %6d %8.1f %10.1f %9.3f %15s  %s\n", glass.scene, resolution,
                        files, run.seconds, run.scannerSeconds, maxTurn, insets,
                        faults.empty() ? "ok" : "FAILED");
            for (const std::string& fault : faults)
                std::printf("    %s\n", fault.c_str());
            std::fflush(stdout);
            failed += faults.empty() ? 0 : 1;
        }
    }
    unsetenv("FV_EMULATOR_SCENE");
    std::printf("%d run(s) failed\n", failed);
    return failed ? 1 : 0;
}
