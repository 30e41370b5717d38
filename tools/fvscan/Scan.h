// The scan command from start to end: the source manager, the source, the negotiation, the
// memory transfer and the image file. Every failure ends with its exit code and one line.
#pragma once

#include "ExitStatus.h"
#include "Options.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>

namespace fv::scan {

// How long a memory transfer may bring neither new rows nor a new progress report from the
// source before the source is taken to be stuck. A source that scans the whole image to disk
// before it hands out the first row legitimately sends empty strips for as long as the
// scanner's carriage takes (minutes for the whole glass at high resolutions), so the limit is
// on time, not on strips (how soon an empty strip comes back is the source's business), and
// the source's progress reports count as a sign of life.
inline constexpr std::chrono::seconds kNoProgressLimit{60};

struct ScanEnvironment {
    std::FILE* messages = stderr; // the failure lines and the progress bar
    std::FILE* listing = stdout;  // --list-devices
    // The largest output file the disk takes (a full disk beyond it).
    uint64_t writeLimit = std::numeric_limits<uint64_t>::max();
    // The clock the time without new rows is measured on (tests pass a simulated one).
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

// Scans as the options say; SIGINT and SIGTERM cancel it while it runs.
ExitCode RunScan(const ScanOptions& options, const ScanEnvironment& environment = {});

// The command: parses the arguments (after the program's name), prints help or the list of
// sources, or scans.
ExitCode RunCommand(const std::vector<std::string>& args, const ScanEnvironment& environment = {});

} // namespace fv::scan
