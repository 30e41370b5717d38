/*
 * Turns stored shading values into what the chip gets, in two buffers of three planes each.
 * MakeDownloadData rewrites the download from the planes, so AddDarkShadingData has to come after
 * it or its sums are lost. Sub2400ShadingData changes the planes themselves, so a download made
 * earlier does not show it.
 */
#include "driver/engine/CShadingData.h"

#include <algorithm>

namespace {
constexpr size_t kAllEntries = 3 * CShadingData::kPlaneEntries;
// At the 1200 class the download takes every second 2400-dpi pixel.
constexpr size_t kHalfEntries = CShadingData::kPlaneEntries / 2;
} // namespace

CShadingData::CShadingData()
    : m_pPlanes(std::make_unique<uint16_t[]>(kAllEntries)),
      m_pDownload(std::make_unique<uint16_t[]>(kAllEntries)) {}

CShadingData::~CShadingData() = default;

int32_t CShadingData::MakeDownloadData(int resolution) {
    if (m_Valid == 0)
        return 0;
    for (int c = 0; c < 3; ++c) {
        const uint16_t* plane = Plane(c);
        uint16_t* download = DownloadPlane(c);
        if (resolution == 1200) {
            // The odd-numbered 2400-dpi pixels, shifted by two places.
            download[0] = download[1] = plane[1];
            // Entry 2 comes from plane[1], entry 3 from plane[3] and the last, 10751, from
            // plane[21499]; starting at 0 would index below the plane.
            for (size_t j = 2; j < kHalfEntries; ++j)
                download[j] = plane[2 * j - 3];
        } else {
            std::copy_n(plane, kPlaneEntries, download);
        }
        // At full size the copy has just put the plane's own last entry here, so this must come
        // after it.
        download[kTargetEntry] = kDownloadTarget;
    }
    m_DownloadCount = int32_t(resolution == 1200 ? kHalfEntries : kPlaneEntries);
    return 1;
}

int32_t CShadingData::ClearShadingData() {
    std::fill_n(m_pPlanes.get(), kAllEntries, uint16_t(0));
    return 1;
}

int32_t CShadingData::AddDarkShadingData(CShadingData& dark, int resolution) {
    if (resolution == 2400)
        return 1;
    for (size_t i = 0; i < kAllEntries; ++i)
        m_pDownload[i] = uint16_t(m_pDownload[i] + dark.m_pPlanes[i]);
    return 1;
}

int32_t CShadingData::Sub2400ShadingData(CShadingData& dark, int resolution) {
    if (resolution == 2400)
        return 1;
    // The count is a public signed field: a negative one cast straight to size_t would become
    // huge, and one above 21504 would run past the plane.
    const size_t used =
        size_t(std::clamp<int32_t>(dark.m_DownloadCount, 0, int32_t(kPlaneEntries)));
    for (int c = 0; c < 3; ++c) {
        uint16_t* plane = Plane(c);
        const uint16_t* darkPlane = dark.Plane(c);
        for (size_t i = 0; i < used; ++i)
            plane[i] = uint16_t(plane[i] - darkPlane[i]);
    }
    return 1;
}
