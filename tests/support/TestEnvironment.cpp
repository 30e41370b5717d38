/*
 * Changes process-wide state for a test and puts it back. Each scoped class saves the old value in
 * its constructor and restores it in its destructor, so objects that touch the same state have to
 * end in the reverse of the order they began. The free functions move whole files or streams in
 * and out of strings and count directory entries.
 */
#include "support/TestEnvironment.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fv::test {

ScopedFileSizeLimit::ScopedFileSizeLimit(uint64_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // Ignored before the limit drops, since the default action of SIGXFSZ ends the process.
    sigaction(SIGXFSZ, &ignore, &oldAction_);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit small = saved_;
    // Only the soft limit moves; the hard limit stays, so an unprivileged process can raise the
    // soft one again.
    small.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &small);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
    // The limit goes back first, so no write meets the small limit with the old signal handling.
    // After an earlier Lift() this only sets the same saved limit again.
    Lift();
    sigaction(SIGXFSZ, &oldAction_, nullptr);
}

void ScopedFileSizeLimit::Lift() {
    setrlimit(RLIMIT_FSIZE, &saved_);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fvtest-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern must be a writable string.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error code overload reports failure without throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // Copied before the change, because setenv may invalidate the pointer getenv gave.
    if (const char* old = std::getenv(name_.c_str()))
        old_ = old;
    if (value)
        setenv(name_.c_str(), value->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

ScopedDecimalCommaLocale::ScopedDecimalCommaLocale() {
    // A null locale only queries; the name is copied because a later setlocale may overwrite it.
    const char* current = std::setlocale(LC_ALL, nullptr);
    saved_ = current ? current : "C";
    // The first installed locale wins. A failed setlocale changes nothing, so with none installed
    // the old locale stays.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name)) {
            active_ = true;
            return;
        }
    }
}

ScopedDecimalCommaLocale::~ScopedDecimalCommaLocale() {
    std::setlocale(LC_ALL, saved_.c_str());
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadAndClose(std::FILE* file) {
    std::string text;
    // Also lets a stream that was just written be read, as C requires a reposition between the
    // two.
    std::rewind(file);
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, n);
    std::fclose(file);
    return text;
}

size_t EntriesIn(const std::string& folder) {
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(folder);
         it != std::filesystem::directory_iterator(); ++it)
        ++n;
    return n;
}

} // namespace fv::test
