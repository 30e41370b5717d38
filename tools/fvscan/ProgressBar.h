// The progress bar on standard error. It follows the source's own progress reports when the
// source sends them, else the rows received; without a stream it only follows them.
#pragma once

#include <cstdint>
#include <cstdio>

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
    // Rows received so far; drawn only while the source has sent no report of its own.
    void Rows(uint32_t done, uint32_t total);
    // Draws 100% and ends the line.
    void Complete();
    // How many of the source's reports brought a new value: a sign of life while no rows come.
    uint64_t SourceAdvances() const { return mSourceAdvances; }

private:
    void Draw(unsigned percent);

    std::FILE* mOut;
    bool mFromSource = false;
    int mShown = -1;
    bool mLineOpen = false;
    uint32_t mSourceDone = 0, mSourceTotal = 0;
    uint64_t mSourceAdvances = 0;
};

} // namespace fv::scan
