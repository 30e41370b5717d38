// --source-progress: the source's own progress is left on (CAP_INDICATORS), so that our data
// source shows its scan progress window, with its Cancel button, when a display is there;
// without one it still reports its progress to fvscan.
#pragma once

#include "Options.h"

#include <string>

namespace fv::scan {

// True when `arg` is the option (and sets it).
bool ParseSourceProgressOption(const std::string& arg, ScanOptions& options);
// Its line of --help.
const char* SourceProgressHelp();
// The CAP_INDICATORS value fvscan asks of the source.
bool SourceIndicators(const ScanOptions& options);

} // namespace fv::scan
