// The progress bar on standard error. It follows the source's own progress reports when the
// source sends them, else the rows received; without a stream it only follows them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace fv::scan {

class ProgressBar {
public:
    // A bar on `out`; a null stream draws nothing.
    explicit ProgressBar(std::FILE* out);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // The source's report: `done` of `total`.
    void SourceReport(uint32_t done, uint32_t total);
    // What the scanner is busy with before the lines come, as the source tells it: 1 the lamp
    // warming up, 2 calibrating; 0 (or anything else) the scan itself. The bar names it.
    void Phase(uint32_t phase);
    // Rows received so far; drawn only while the source has sent no report of its own.
    void Rows(uint32_t done, uint32_t total);
    // Draws 100% and ends the line.
    void Complete();
    // How many of the source's reports brought a new value: a sign of life while no rows come.
    uint64_t SourceAdvances() const { return mSourceAdvances; }

private:
    // Draws the bar at `percent` (again when `force`), under the lock.
    void Draw(unsigned percent, bool force = false);

    // The source reports from its scan thread as well as from the host's calls.
    mutable std::mutex mMutex;
    const char* mLabel;
    std::FILE* mOut;
    bool mFromSource = false;
    int mShown = -1;
    bool mLineOpen = false;
    uint32_t mSourceDone = 0, mSourceTotal = 0;
    uint64_t mSourceAdvances = 0;
};

} // namespace fv::scan
