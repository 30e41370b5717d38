// Fuzz target: the infrared library's whole run on small visible and infrared files whose
// records and contents come from the input. Any input must end in a result code.
//
// Input: width, height, flags (bit 0 colour, bit 1 16-bit, bit 2 negative, bit 3 banded),
// then the bytes of the two files (repeated when short) and, at the end, a parameter file.
// Without a usable parameter file the run stops at the parameter check, so the seeds carry one.
// fuzz-link: Pallisk7731
#include "irclean/Dera1.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

uint8_t Quiet(uint8_t) {
    return 0;
}

std::string WriteTemp(const std::vector<uint8_t>& bytes) {
    char name[] = "/tmp/irfuzzXXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        return {};
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    close(fd);
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8)
        return 0;
    const uint32_t W = 16 + data[0] % 80, H = 8 + data[1] % 160;
    const uint8_t flags = data[2];
    const uint32_t paramSize = uint32_t(data[3]) | uint32_t(data[4]) << 8 | uint32_t(data[5]) << 16;
    if (paramSize > size - 8)
        return 0;
    const uint8_t* param = data + size - paramSize;
    const uint8_t* pixels = data + 8;
    const size_t pixelBytes = size - 8 - paramSize;

    tagDERA1_IMAGE_INFO vis{};
    vis.dwWidth = W;
    vis.dwHeight = H;
    vis.dwResX = vis.dwResY = 1200;
    vis.cChannels = flags & 1 ? 3 : 1;
    vis.cBits = flags & 2 ? 16 : 8;
    vis.cInterleaved = 1;
    vis.cNegative = flags & 4 ? 1 : 0;
    vis.dwRowBytes = W * vis.cChannels * vis.cBits / 8;
    vis.dwPosX = 1000;
    tagDERA1_IMAGE_INFO ir = vis;
    ir.dwWidth = W + 120;
    ir.cChannels = 1;
    ir.cBits = 8;
    ir.cNegative = 0;
    ir.dwRowBytes = ir.dwWidth;
    ir.dwPosX = 940;

    auto fill = [&](size_t n, size_t from) {
        std::vector<uint8_t> out(n, 0);
        for (size_t i = 0; i < n && pixelBytes; ++i)
            out[i] = pixels[(from + i) % pixelBytes];
        return out;
    };
    const std::string visPath = WriteTemp(fill(size_t(vis.dwRowBytes) * H, 0));
    const std::string irPath = WriteTemp(fill(size_t(ir.dwRowBytes) * H, 7));
    FSSpec visSpec{}, irSpec{};
    if (!visPath.empty() && !irPath.empty() && fv::files::PathToSpec(visPath, visSpec) == noErr &&
        fv::files::PathToSpec(irPath, irSpec) == noErr) {
        const uint32_t whole = vis.dwRowBytes * H + ir.dwRowBytes * H + W * H;
        const uint32_t budget = flags & 8 ? whole / 5 * 3 : whole;
        Dera1Execute(&visSpec, &vis, &irSpec, &ir, budget, param, paramSize, "QX-88015K       ",
                     uint16_t(data[6] % 3), uint16_t(1 + data[7] % 16), &Quiet);
    }
    unlink(visPath.c_str());
    unlink(irPath.c_str());
    return 0;
}
