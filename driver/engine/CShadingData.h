// The shading store of a scan engine: three planes (R, G, B) of per-pixel shading values, the
// block layout of the calibration files and of the chip download, with the planes prepared for
// the chip at a scan's resolution class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CShadingData {
public:
    // Entries per plane; in a white store the last entry holds the channel's target level.
    static constexpr size_t kPlaneEntries = 21504;
    static constexpr size_t kTargetEntry = kPlaneEntries - 1;
    // The target level the chip divides by in a prepared download.
    static constexpr uint16_t kDownloadTarget = 225;

    CShadingData();
    virtual ~CShadingData();
    CShadingData(const CShadingData&) = delete;
    CShadingData& operator=(const CShadingData&) = delete;

    // Plane `channel` (0 R, 1 G, 2 B) of the store and of the prepared download.
    uint16_t* Plane(int channel) { return m_pPlanes.get() + size_t(channel) * kPlaneEntries; }
    uint16_t* DownloadPlane(int channel) {
        return m_pDownload.get() + size_t(channel) * kPlaneEntries;
    }

    // Fills the download planes for a resolution class; 0 without change while not valid.
    int32_t MakeDownloadData(int resolution);
    int32_t ClearShadingData();
    // Adds the dark store's planes to every download entry (not at 2400 dpi).
    int32_t AddDarkShadingData(CShadingData& dark, int resolution);
    // Subtracts the dark store's entries in use from the planes (not at 2400 dpi).
    int32_t Sub2400ShadingData(CShadingData& dark, int resolution);

    std::unique_ptr<uint16_t[]> m_pPlanes;
    std::unique_ptr<uint16_t[]> m_pDownload;
    int32_t m_Resolution = 2400;
    int32_t m_Calibrated = 0;
    int32_t m_Valid = 1;
    int32_t m_Count = 20400;
    int32_t m_DownloadCount = 20400;
};
