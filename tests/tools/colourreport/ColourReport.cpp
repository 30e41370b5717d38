// colour-report: scans the emulated scanner's chart through the TWAIN path and prints, for each
// of its 24 patches, the scanned and the chart's sRGB values and their CIEDE2000 difference,
// then the mean and the maximum.
//
//   colour-report [--no-matching] [--depth 8|16] [--resolution DPI] [--realistic]
#include "support/ChartColourScan.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: colour-report [--no-matching] [--depth 8|16] [--resolution DPI] "
                         "[--realistic]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    fv::test::ChartScanSettings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-matching") {
            settings.colorMatching = false;
        } else if (arg == "--realistic") {
            settings.realisticSensor = true;
        } else if (arg == "--depth" && i + 1 < argc) {
            const std::string value = argv[++i];
            if (value != "8" && value != "16")
                return Usage();
            settings.depth = uint16_t(std::stoi(value));
        } else if (arg == "--resolution" && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long dpi = std::strtoul(argv[++i], &end, 10);
            if (*end != '\0' || dpi < 50 || dpi > 2400)
                return Usage();
            settings.resolution = uint32_t(dpi);
        } else {
            return Usage();
        }
    }
    std::printf("Chart scan: %u dpi, %u bits a sample, %s, %s sensor\n", settings.resolution,
                settings.depth,
                settings.colorMatching ? "colour matching to sRGB" : "no colour matching",
                settings.realisticSensor ? "realistic" : "ideal");
    const fv::test::ChartColourResult result = fv::test::ScanChartColours(settings);
    std::fputs(fv::test::FormatChartColours(result).c_str(), stdout);
    return result.error.empty() ? 0 : 1;
}
