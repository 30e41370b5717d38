/*
 * Runs one chart scan in-process and gathers everything a test asserts on. A case is turned into
 * two parallel products: the command-line arguments for fvscan and the expectation the chart
 * checker measures the resulting file against. Both derive from the same fields, so a change to
 * one side needs its counterpart on the other. The scan then runs with its output captured in a
 * temporary file, and the written image is checked before it is removed.
 */
#include "support/ChartScan.h"

#include "Scan.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace fv::test::chartscan {

namespace {

constexpr uint32_t kUnitsPerInch = 2400;
constexpr double kMillimetresPerStep = 1.016;
constexpr uint32_t kUnitsPerStep = 96;
// The glass in 1/2400 inch.
constexpr uint32_t kGlassWidth = 20416;
constexpr uint32_t kGlassLength = 28064;

// Three decimals hold a step count exactly: 103 steps give 104.648.
std::string Millimetres(uint32_t steps) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", steps * kMillimetresPerStep);
    return text;
}

const char* ModeName(Mode mode) {
    return mode == Mode::kColor ? "Color" : mode == Mode::kGray ? "Gray" : "Lineart";
}

} // namespace

std::string Describe(const Case& c) {
    return std::to_string(c.resolution) +
           (c.yResolution ? " x " + std::to_string(c.yResolution) : std::string()) + " dpi " +
           ModeName(c.mode) + " " +
           std::to_string(c.depth) + " bit, " + std::to_string(c.rotation) + " deg, " +
           (c.wholeGlass ? "whole glass" : "window");
}

Result ScanAndCheck(const Case& c, const std::string& output) {
    std::vector<std::string> args{"--resolution", std::to_string(c.resolution), "--mode",
                                  ModeName(c.mode), "--rotation", std::to_string(c.rotation),
                                  "-o", output};
    // Line art gets no depth argument, yet the expectation below still takes its bits per sample
    // from the case, so a line art case must set depth to 1.
    if (c.mode != Mode::kLineart)
        args.insert(args.end(), {"--depth", std::to_string(c.depth)});
    if (c.yResolution)
        args.insert(args.end(), {"--y-resolution", std::to_string(c.yResolution)});
    chartcheck::ScanExpectation e;
    e.placement.resolution = c.resolution;
    e.placement.yResolution = c.yResolution;
    e.placement.rotation = c.rotation;
    uint32_t width = kGlassWidth, length = kGlassLength;
    if (c.wholeGlass) {
        e.leastEdges = c.mode == Mode::kLineart ? kWholeGlassLineArtEdges : kWholeGlassEdges;
    } else {
        args.insert(args.end(), {"-l", Millimetres(kWindowLeft), "-t", Millimetres(kWindowTop),
                                 "-x", Millimetres(kWindowSize), "-y", Millimetres(kWindowSize)});
        e.placement.left = kWindowLeft * kUnitsPerStep;
        e.placement.top = kWindowTop * kUnitsPerStep;
        width = length = kWindowSize * kUnitsPerStep;
        e.leastEdges = kWindowEdges;
    }
    // Multiplying before dividing keeps the integer result whole: 20416 * 300 / 2400 is 2552
    // pixels, and the window's 1440 units give 180.
    width = width * c.resolution / kUnitsPerInch;
    length = length * (c.yResolution ? c.yResolution : c.resolution) / kUnitsPerInch;
    // 90 and 270 degrees leave a remainder and swap the sides; 0 and 180 keep them.
    const bool quarter = c.rotation % 180 != 0;
    e.width = quarter ? length : width;
    e.length = quarter ? width : length;
    e.samplesPerPixel = c.mode == Mode::kColor ? 3 : 1;
    e.bitsPerSample = c.depth;

    Result result;
    std::FILE* messages = std::tmpfile();
    if (!messages) {
        result.messages = "no temporary file for fvscan's messages";
        return result;
    }
    const auto start = std::chrono::steady_clock::now();
    result.exitCode = int(fv::scan::RunCommand(args, {messages, messages}));
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.messages.resize(4096);
    std::rewind(messages);
    result.messages.resize(std::fread(result.messages.data(), 1, result.messages.size(), messages));
    std::fclose(messages);
    // After a failed scan the check keeps its default value, and the exit code and messages tell
    // the story.
    if (result.exitCode == 0)
        result.check = chartcheck::CheckScanFile(output, e);
    // The error code overload keeps a missing output, as after a failed scan, from throwing.
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    return result;
}

} // namespace fv::test::chartscan
