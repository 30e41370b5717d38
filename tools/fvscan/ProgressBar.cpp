/*
 * Draws a one-line text bar that rewrites itself in place. SourceReport and Rows turn their counts
 * into a percentage for Draw; the first SourceReport sets mFromSource, after which Rows draws
 * nothing. The reporting methods take the mutex and Draw does not, so it must be called with the
 * lock held. mLineOpen records that the bar's line has not been ended yet, which Complete or else
 * the destructor does.
 */
#include "ProgressBar.h"

namespace fv::scan {

namespace {

constexpr unsigned kBarWidth = 40;
constexpr char kScanning[] = "Scanning";
constexpr char kWarmingUp[] = "Warming up the lamp...";
constexpr char kCalibrating[] = "Calibrating...";
// The labels share one width, so that a shorter one overwrites a longer one.
constexpr int kLabelWidth = int(sizeof kWarmingUp - 1);

// The 64-bit parameters keep done * 100 from overflowing for 32-bit counts; 1 of 3 gives 33.
unsigned Percent(uint64_t done, uint64_t total) {
    if (total == 0)
        return 0;
    return done >= total ? 100u : static_cast<unsigned>(done * 100 / total);
}

} // namespace

ProgressBar::ProgressBar(std::FILE* out) : mLabel(kScanning), mOut(out) {}

ProgressBar::~ProgressBar() {
    // A bar cut short by a failure leaves the line for the message that follows.
    if (mLineOpen)
        std::fputc('\n', mOut);
}

void ProgressBar::SourceReport(uint32_t done, uint32_t total) {
    std::lock_guard lock(mMutex);
    if (!mFromSource || done != mSourceDone || total != mSourceTotal)
        ++mSourceAdvances;
    mSourceDone = done;
    mSourceTotal = total;
    mFromSource = true;
    Draw(Percent(done, total));
}

void ProgressBar::Phase(uint32_t phase) {
    std::lock_guard lock(mMutex);
    const char* label = phase == 1 ? kWarmingUp : phase == 2 ? kCalibrating : kScanning;
    // Comparing pointers is enough, as mLabel is only ever set to one of these three arrays.
    if (label == mLabel)
        return;
    mLabel = label;
    // Forced because the percentage is usually unchanged here, which Draw would otherwise skip.
    Draw(mShown < 0 ? 0u : unsigned(mShown), true);
}

void ProgressBar::Rows(uint32_t done, uint32_t total) {
    std::lock_guard lock(mMutex);
    if (!mFromSource)
        Draw(Percent(done, total));
}

void ProgressBar::Complete() {
    std::lock_guard lock(mMutex);
    mLabel = kScanning;
    Draw(100);
    if (mLineOpen) {
        std::fputc('\n', mOut);
        mLineOpen = false;
    }
}

void ProgressBar::Draw(unsigned percent, bool force) {
    if (!mOut || (static_cast<int>(percent) == mShown && !force))
        return;
    mShown = static_cast<int>(percent);
    const unsigned filled = percent * kBarWidth / 100;
    char bar[kBarWidth + 1];
    for (unsigned i = 0; i < kBarWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    std::fprintf(mOut, "\r%-*s [%s] %3u%%", kLabelWidth, mLabel, bar, percent);
    std::fflush(mOut);
    mLineOpen = true;
}

} // namespace fv::scan
