// How fvscan ends: one exit code per kind of failure, each with a one-line message on standard
// error. The codes are part of the command's interface (listed by --help).
#pragma once

#include <stdexcept>
#include <string>

namespace fv::scan {

enum class ExitCode : int {
    kSuccess = 0,
    kUsage = 2,
    kNoSourceManager = 3,
    kNoScanner = 4,
    kBusy = 5,
    kCancelled = 6,
    kTransferError = 7,
    kWriteError = 8,
    kSettingRefused = 9,
    kNoDisplay = 10,
};

// A failure that ends the command with its code and message.
class ScanError : public std::runtime_error {
public:
    ScanError(ExitCode code, const std::string& message)
        : std::runtime_error(message), mCode(code) {}
    ExitCode Code() const { return mCode; }

private:
    ExitCode mCode;
};

// The exit codes as --help lists them.
const char* ExitCodeHelp();

} // namespace fv::scan
