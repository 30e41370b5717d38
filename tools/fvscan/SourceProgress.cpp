#include "SourceProgress.h"

bool fv::scan::ParseSourceProgressOption(const std::string& arg, ScanOptions& options) {
    if (arg != "--source-progress")
        return false;
    options.sourceProgress = true;
    return true;
}

const char* fv::scan::SourceProgressHelp() {
    return "  --source-progress     let the source show its own progress window (on a display;\n"
           "                        its Cancel button cancels the scan)\n";
}

bool fv::scan::SourceIndicators(const ScanOptions& options) {
    // By default fvscan draws the progress itself and the source shows no window of its own.
    return options.sourceProgress;
}
