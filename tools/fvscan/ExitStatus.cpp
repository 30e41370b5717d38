/*
 * Holds the exit code table that --help prints.
 */
#include "ExitStatus.h"

namespace fv::scan {

// The numbers repeat the ExitCode enumeration by hand, so a code added or changed there must be
// changed here too. Neither of them has a code 1.
const char* ExitCodeHelp() {
    return "Exit codes:\n"
           "  0  the image was written\n"
           "  2  usage: an unknown option or a bad value\n"
           "  3  no TWAIN source manager could be loaded\n"
           "  4  no scanner: the source was not found or the scanner does not answer\n"
           "  5  the scanner is busy (in use by another program)\n"
           "  6  cancelled (Ctrl-C, or cancelled at the scanner)\n"
           "  7  transfer error: the source failed or sent image data that does not fit\n"
           "  8  write error or disk full: no file is left under the output name\n"
           "  9  the scanner refused a setting (resolution, mode, depth or area)\n"
           " 10  --ui without a display to show the scanning window on\n";
}

} // namespace fv::scan
