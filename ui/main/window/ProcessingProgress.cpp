/*
 * Turns the lines done within a step into an overall percentage; three steps take 33 each, so the
 * last one ends at 99.
 */
#include "ui/main/window/ProcessingProgress.h"

long fv::mainwindow::ProcessingPercent(unsigned long done, unsigned long total,
                                       const SProcessingSteps& steps) {
    if (steps.count <= 0)
        return 0;
    const long width = 100 / steps.count;
    const long before = (steps.current > 1 ? steps.current - 1 : 0) * width;
    const long within = total ? long(width * (unsigned long long)done / total) : 0;
    return before + within;
}
