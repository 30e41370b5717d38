// Small fixtures shared by the tests: temporary folders and environment overrides.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include <sys/resource.h>

namespace fv::test {

// A fresh temporary folder, removed with everything in it at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets (or with nullopt, unsets) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Switches the whole process to a locale that writes numbers with a decimal comma for the
// scope, as a host may after setlocale(LC_ALL, ""); active() is false when none is installed.
class ScopedDecimalCommaLocale {
public:
    ScopedDecimalCommaLocale();
    ~ScopedDecimalCommaLocale();
    ScopedDecimalCommaLocale(const ScopedDecimalCommaLocale&) = delete;
    ScopedDecimalCommaLocale& operator=(const ScopedDecimalCommaLocale&) = delete;
    bool active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

// Lowers the process's file size limit for the scope, as a full file system would stop the
// writes: a write past the limit fails with EFBIG instead of raising SIGXFSZ. Lift() gives the
// old limit back early (for the clean-up a test then checks); the signal's handling comes back
// at the end of the scope.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(uint64_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    void Lift();

private:
    rlimit saved_{};
    struct sigaction oldAction_ {};
};

// Reads a whole file into a string (empty when it cannot be read).
std::string ReadFile(const std::string& path);
// Writes a string as a whole file.
void WriteFile(const std::string& path, const std::string& bytes);
// What was written to an open file (a temporary file a program wrote its messages to), read
// from its start; the file is closed.
std::string ReadAndClose(std::FILE* file);
// How many entries a folder holds.
size_t EntriesIn(const std::string& folder);

} // namespace fv::test
