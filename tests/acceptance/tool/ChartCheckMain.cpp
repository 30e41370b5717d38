// fv_chartcheck: checks one scan of the emulated scanner's chart, for tools/acceptance.
//
//     fv_chartcheck FILE --resolution DPI --left U --top U --rotation DEG --size WxL
//                   --samples N --bits N [--least-edges N]
//
// The scan area's corner (--left, --top) is in 1/2400 inch from the glass's corner; --size is
// the image as delivered (turned). Prints one line: the size, the resolution, the edges measured
// and the largest edge error in pixels, then any fault; exits 0 when the file is as expected,
// 1 when it is not, 2 for a bad command line.
#include "support/ChartCheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace cc = fv::test::chartcheck;

namespace {

bool Number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

int Usage(const char* why) {
    std::fprintf(stderr,
                 "fv_chartcheck: %s\nusage: fv_chartcheck FILE --resolution DPI --left U --top U "
                 "--rotation DEG --size WxL --samples N --bits N [--least-edges N]\n",
                 why);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage("no file");
    const std::string path = argv[1];
    cc::ScanExpectation e;
    for (int i = 2; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            return Usage(("no value for " + name).c_str());
        const char* value = argv[++i];
        double v = 0;
        if (name == "--size") {
            unsigned w = 0, l = 0;
            char tail = 0;
            if (std::sscanf(value, "%ux%u%c", &w, &l, &tail) != 2)
                return Usage("bad --size");
            e.width = w;
            e.length = l;
            continue;
        }
        if (!Number(value, v) || v < 0)
            return Usage(("bad value for " + name).c_str());
        if (name == "--resolution")
            e.placement.resolution = uint32_t(v);
        else if (name == "--left")
            e.placement.left = v;
        else if (name == "--top")
            e.placement.top = v;
        else if (name == "--rotation")
            e.placement.rotation = uint16_t(v);
        else if (name == "--samples")
            e.samplesPerPixel = uint16_t(v);
        else if (name == "--bits")
            e.bitsPerSample = uint16_t(v);
        else if (name == "--least-edges")
            e.leastEdges = size_t(v);
        else
            return Usage(("unknown option " + name).c_str());
    }
    if (e.placement.resolution == 0 || e.width == 0 || e.length == 0)
        return Usage("--resolution and --size are needed");

    const cc::ScanCheck check = cc::CheckScanFile(path, e);
    std::printf("%ux%u px  %.0fx%.0f dpi  %u bits  %zu edges  max error %.2f px  mean x %+.2f  y %+.2f\n",
                check.image.width, check.image.length, check.image.xResolution,
                check.image.yResolution, unsigned(check.image.bitsPerSample),
                check.edges.measured, check.edges.maxError, check.edges.meanErrorX,
                check.edges.meanErrorY);
    for (const std::string& fault : check.faults)
        std::printf("  fault: %s\n", fault.c_str());
    return check.faults.empty() ? 0 : 1;
}
