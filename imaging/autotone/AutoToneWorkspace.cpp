/*
 * Obtains and frees the buffers that one entry call works in, all held by a single process-wide
 * workspace. Allocation clears the buffer pointers, then requests memory group by group, and a
 * failed group stops the later ones. Release serves both as the normal end of a call and as the
 * cleanup of a partial allocation. Every allocation needs a release before the next one, because
 * the clearing forgets buffers still held.
 */
#include "imaging/autotone/AutoToneWorkspace.h"

#include "core/support/CCommonRoutine.h"

#include <initializer_list>

namespace {

// Room for three tables of 65536 two-byte entries: 3 * 65536 * 2 = 393216 = 0x60000.
constexpr long kBaseGammaBytes = 0x60000;
constexpr long kSmallHeapBytes = 256 * sizeof(uint32_t);
constexpr long kLargeHeapBytes = 65536 * sizeof(uint32_t);
constexpr long kLogHeapBytes = 256 * sizeof(double);

template <typename T>
T* Obtain(long bytes) {
    return reinterpret_cast<T*>(kNewPtr(bytes));
}

// Takes the pointer by reference so that the workspace field itself becomes null. After a failed
// allocation the destructor of StImageProcessingBuffers releases a second time, and must not find
// stale addresses.
template <typename T>
void Free(T*& p) {
    kDisposePtr(reinterpret_cast<char*>(p));
    p = nullptr;
}

} // namespace

AutoToneWorkspace& AutoTone() {
    static AutoToneWorkspace workspace;
    return workspace;
}

int allocate_ImageProcessingBufferStrage(const tagSTAD_IMAGE_INFO*, AutoToneWorkspace& w) {
    // Pointers left from elsewhere are not ours to free: start from none.
    w.BaseGamma = nullptr;
    w.HeapDensityR = w.HeapDensityG = w.HeapDensityB = w.HeapDensityM = w.HeapDensityW = nullptr;
    w.HeapDensityR2 = w.HeapDensityG2 = w.HeapDensityB2 = w.HeapDensityM2 = nullptr;
    w.HeapDensityW2 = nullptr;
    w.LogHeap = nullptr;
    w.HeapEdgeRx = w.HeapEdgeGx = w.HeapEdgeBx = w.HeapEdgeRy = nullptr;
    w.HeapEdgeGy = w.HeapEdgeBy = w.HeapEdgeMx = w.HeapEdgeMy = nullptr;

    w.BaseGamma = Obtain<uint16_t>(kBaseGammaBytes);
    bool ok = w.BaseGamma != nullptr;
    if (ok) {
        // The whole group is requested before any result is checked, so a failure can leave null
        // and valid pointers side by side.
        for (uint32_t** p :
             {&w.HeapDensityR, &w.HeapDensityG, &w.HeapDensityB, &w.HeapDensityM, &w.HeapDensityW})
            *p = Obtain<uint32_t>(kSmallHeapBytes);
        w.LogHeap = Obtain<double>(kLogHeapBytes);
        ok = w.HeapDensityR && w.HeapDensityG && w.HeapDensityB && w.HeapDensityM &&
             w.HeapDensityW && w.LogHeap;
    }
    if (ok) {
        for (uint32_t** p : {&w.HeapDensityR2, &w.HeapDensityG2, &w.HeapDensityB2, &w.HeapDensityM2,
                             &w.HeapDensityW2})
            *p = Obtain<uint32_t>(kLargeHeapBytes);
        ok = w.HeapDensityR2 && w.HeapDensityG2 && w.HeapDensityB2 && w.HeapDensityM2 &&
             w.HeapDensityW2;
    }
    if (ok) {
        for (uint32_t** p : {&w.HeapEdgeRx, &w.HeapEdgeGx, &w.HeapEdgeBx, &w.HeapEdgeRy,
                             &w.HeapEdgeGy, &w.HeapEdgeBy, &w.HeapEdgeMx, &w.HeapEdgeMy})
            *p = Obtain<uint32_t>(kSmallHeapBytes);
        ok = w.HeapEdgeRx && w.HeapEdgeGx && w.HeapEdgeBx && w.HeapEdgeRy && w.HeapEdgeGy &&
             w.HeapEdgeBy && w.HeapEdgeMx && w.HeapEdgeMy;
    }
    if (ok)
        return 0;
    release_ImageProcessingBufferStrage(w);
    return kAutoToneNoMemory;
}

int release_ImageProcessingBufferStrage(AutoToneWorkspace& w) {
    Free(w.BaseGamma);
    for (uint32_t** p :
         {&w.HeapDensityR, &w.HeapDensityG, &w.HeapDensityB, &w.HeapDensityM, &w.HeapDensityW,
          &w.HeapDensityR2, &w.HeapDensityG2, &w.HeapDensityB2, &w.HeapDensityM2, &w.HeapDensityW2,
          &w.HeapEdgeRx, &w.HeapEdgeGx, &w.HeapEdgeBx, &w.HeapEdgeRy, &w.HeapEdgeGy, &w.HeapEdgeBy,
          &w.HeapEdgeMx, &w.HeapEdgeMy})
        Free(*p);
    Free(w.LogHeap);
    w.BaseGammaSize = 0;
    // These point into BaseGamma, freed above, so they are cleared and not freed themselves.
    w.pBaseGammaR = w.pBaseGammaG = w.pBaseGammaB = w.pBaseGammaM = nullptr;
    return 0;
}
