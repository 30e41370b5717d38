// The progress bar on standard error. It follows the source's own progress reports when the
// source sends them, else the rows received.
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

private:
    void Draw(unsigned percent);

    std::FILE* mOut;
    bool mFromSource = false;
    int mShown = -1;
    bool mLineOpen = false;
};

} // namespace fv::scan
