#include "ProgressBar.h"

namespace fv::scan {

namespace {

constexpr unsigned kBarWidth = 40;

unsigned Percent(uint64_t done, uint64_t total) {
    if (total == 0)
        return 0;
    return done >= total ? 100u : static_cast<unsigned>(done * 100 / total);
}

} // namespace

ProgressBar::ProgressBar(std::FILE* out) : mOut(out) {}

ProgressBar::~ProgressBar() {
    // A bar cut short by a failure leaves the line for the message that follows.
    if (mLineOpen)
        std::fputc('\n', mOut);
}

void ProgressBar::SourceReport(uint32_t done, uint32_t total) {
    if (!mFromSource || done != mSourceDone || total != mSourceTotal)
        ++mSourceAdvances;
    mSourceDone = done;
    mSourceTotal = total;
    mFromSource = true;
    Draw(Percent(done, total));
}

void ProgressBar::Rows(uint32_t done, uint32_t total) {
    if (!mFromSource)
        Draw(Percent(done, total));
}

void ProgressBar::Complete() {
    Draw(100);
    if (mLineOpen) {
        std::fputc('\n', mOut);
        mLineOpen = false;
    }
}

void ProgressBar::Draw(unsigned percent) {
    if (!mOut || static_cast<int>(percent) == mShown)
        return;
    mShown = static_cast<int>(percent);
    const unsigned filled = percent * kBarWidth / 100;
    char bar[kBarWidth + 1];
    for (unsigned i = 0; i < kBarWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    std::fprintf(mOut, "\rScanning [%s] %3u%%", bar, percent);
    std::fflush(mOut);
    mLineOpen = true;
}

} // namespace fv::scan
