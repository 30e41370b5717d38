// The scan command from start to end: the source manager, the source, the negotiation, the
// memory transfer and the image file. Every failure ends with its exit code and one line.
#pragma once

#include "ExitStatus.h"
#include "Options.h"

#include <cstdint>
#include <cstdio>
#include <limits>

namespace fv::scan {

struct ScanEnvironment {
    std::FILE* messages = stderr; // the failure lines and the progress bar
    std::FILE* listing = stdout;  // --list-devices
    // The largest output file the disk takes (a full disk beyond it).
    uint64_t writeLimit = std::numeric_limits<uint64_t>::max();
};

// Scans as the options say; SIGINT and SIGTERM cancel it while it runs.
ExitCode RunScan(const ScanOptions& options, const ScanEnvironment& environment = {});

// The command: parses the arguments (after the program's name), prints help or the list of
// sources, or scans.
ExitCode RunCommand(const std::vector<std::string>& args, const ScanEnvironment& environment = {});

} // namespace fv::scan
