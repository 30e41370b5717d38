/*
 * Allocates the buffers of a shading scan as one set and ties their lifetime to nested scopes
 * through a flag on the engine.
 */
#include "driver/engine/ShadingWork.h"

#include "driver/engine/CBookScan.h"

#include <new>

std::unique_ptr<ShadingWork> ShadingWork::Make(size_t samples, size_t pixels) {
    auto work = std::unique_ptr<ShadingWork>(new (std::nothrow) ShadingWork);
    if (!work)
        return nullptr;
    work->scan.reset(new (std::nothrow) uint16_t[samples]);
    work->planes.reset(new (std::nothrow) uint16_t[samples]);
    work->levels.reset(new (std::nothrow) double[pixels]);
    work->smoothed.reset(new (std::nothrow) double[pixels]);
    // One failed buffer drops the whole set: returning null frees those already made.
    if (!work->scan || !work->planes || !work->levels || !work->smoothed)
        return nullptr;
    return work;
}

// The flag is read before it is set, so a holder made inside another sees true and its destructor
// leaves the buffers alone.
StShadingWork::StShadingWork(CBookScan& engine)
    : engine_(engine), outermost_(!engine.m_ShadingWorkKept) {
    engine_.m_ShadingWorkKept = true;
}

StShadingWork::~StShadingWork() {
    if (!outermost_)
        return;
    engine_.m_ShadingWorkKept = false;
    engine_.m_pShadingWork.reset();
}
