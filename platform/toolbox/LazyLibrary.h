// A library of ours that only some runs need (the sound system, the desktop bus), loaded from
// the platform libraries' folder the first time it is needed instead of with the process: a run
// that never needs it never maps it, nor the libraries it stands on, nor runs their start-up.
#pragma once

#include <mutex>
#include <string>

namespace fv::loader {

class LazyLibrary {
public:
    // `fileName`: the library's file name in the platform libraries' folder.
    explicit LazyLibrary(std::string fileName);
    // Gives the library back to the loader; it stays mapped for the process, since what it
    // started (a sound system's threads, a bus's connections) may outlive its last user.
    ~LazyLibrary();
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The address of an exported symbol, loading the library on the first call (once, whichever
    // threads ask); null, with the reason, when the library or the symbol is not there.
    void* Symbol(const char* name, std::string* why = nullptr);

private:
    std::string fileName_;
    std::once_flag loadOnce_;
    void* handle_ = nullptr;
    std::string loadError_;
};

} // namespace fv::loader
