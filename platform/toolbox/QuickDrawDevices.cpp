/*
 * Keeps one process-wide list of screen records and hands out handles into it. Build makes the
 * records from a configuration, links them through gdNextGD and selects the first; the default
 * screen is built on first use. The query functions walk that chain, and DeviceLoop calls a
 * procedure for the screens under a region. Replacing the screens also resets the device chosen
 * with SetGDevice.
 */
#include "toolbox/QuickDrawDevices.h"

#include "toolbox/MacErrors.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPortData.h"
#include "toolbox/QuickDrawPorts.h"

#include <memory>

namespace {

constexpr Rect kDefaultScreen{0, 0, 900, 1440};
constexpr int16_t kDefaultDepth = 32;
constexpr int16_t kScreenDeviceType = 2; // direct colour

// One device: its record, its pixel map (depth only, no pixels) and their master pointers,
// kept together so that the handles stay put.
struct DeviceRecord {
    GDevice device{};
    // Points at a sibling member, so a record must stay at one address: a copied or moved record
    // would still point into the old one. The lists therefore hold unique_ptr.
    GDPtr deviceMaster = &device;
    PixMap pixMap{};
    PixMapPtr pixMapMaster = &pixMap;
    GDHandle Handle() { return &deviceMaster; }
};

struct DeviceList {
    std::vector<std::unique_ptr<DeviceRecord>> current;
    // Replaced records are kept here and not freed, which is what keeps old handles usable. Their
    // gdNextGD links are untouched, so walking from an old handle visits the old screens.
    std::vector<std::unique_ptr<DeviceRecord>> retired;
    GDHandle selected = nullptr;
};

void Build(DeviceList& list, const std::vector<fv::qd::ScreenConfig>& screens) {
    for (auto& record : list.current)
        list.retired.push_back(std::move(record));
    list.current.clear();
    for (size_t i = 0; i < screens.size(); ++i) {
        auto record = std::make_unique<DeviceRecord>();
        record->pixMap.rowBytes = kPixMapFlag;
        record->pixMap.bounds = screens[i].bounds;
        record->pixMap.pixelSize = screens[i].depth;
        record->pixMap.pixelType = screens[i].depth > 8 ? kRGBDirectPixelType : kIndexedPixelType;
        record->device.gdID = int16_t(i);
        record->device.gdType = kScreenDeviceType;
        record->device.gdRect = screens[i].bounds;
        record->device.gdPMap = &record->pixMapMaster;
        list.current.push_back(std::move(record));
    }
    // Links are set once all records exist. The last one keeps the null gdNextGD it was
    // initialised with, which ends every walk.
    for (size_t i = 0; i + 1 < list.current.size(); ++i)
        list.current[i]->device.gdNextGD = list.current[i + 1]->Handle();
    // Needs at least one screen; SetScreens turns an empty list away before it gets here.
    list.selected = list.current.front()->Handle();
}

DeviceList& Devices() {
    static DeviceList* list = [] {
        auto* l = new DeviceList;
        Build(*l, {fv::qd::ScreenConfig{kDefaultScreen, kDefaultDepth}});
        return l;
    }();
    return *list;
}

} // namespace

namespace fv::qd {

OSErr SetScreens(const std::vector<ScreenConfig>& screens) {
    if (screens.empty())
        return paramErr;
    // Every entry is checked before Build runs, so a refused list leaves the current screens as
    // they were.
    for (const ScreenConfig& s : screens) {
        if (EmptyRect(&s.bounds))
            return paramErr;
        if (s.depth != 1 && s.depth != 8 && s.depth != 16 && s.depth != 32)
            return paramErr;
    }
    Build(Devices(), screens);
    return noErr;
}

void ResetScreens() {
    Build(Devices(), {ScreenConfig{kDefaultScreen, kDefaultDepth}});
}

} // namespace fv::qd

GDHandle GetMainDevice() {
    return Devices().current.front()->Handle();
}

GDHandle GetDeviceList() {
    return GetMainDevice();
}

GDHandle GetNextDevice(GDHandle device) {
    return device ? (**device).gdNextGD : nullptr;
}

GDHandle GetMaxDevice(const Rect* globalRect) {
    GDHandle best = nullptr;
    for (GDHandle d = GetDeviceList(); d; d = GetNextDevice(d)) {
        Rect common;
        if (!SectRect(globalRect, &(**d).gdRect, &common))
            continue;
        // Strictly deeper, so the earlier screen wins a tie: with depths 8, 32, 32 all touching
        // the rectangle, the second is returned.
        if (!best || (**(**d).gdPMap).pixelSize > (**(**best).gdPMap).pixelSize)
            best = d;
    }
    return best;
}

GDHandle GetGDevice() {
    return Devices().selected;
}

void SetGDevice(GDHandle device) {
    if (device)
        Devices().selected = device;
}

void DeviceLoop(RgnHandle drawingRgn, DeviceLoopDrawingProcPtr proc, long userData,
                DeviceLoopFlags flags) {
    if (!proc)
        return;
    // Only the bounding box is tested, so a screen that meets the box but not the region itself is
    // still visited. A null region becomes an empty rectangle.
    Rect area = drawingRgn ? (**drawingRgn).data.BoundsRect() : Rect{0, 0, 0, 0};
    GrafPtr port = fv::qd::CurrentPort();
    Point topLeft{area.top, area.left};
    Point bottomRight{area.bottom, area.right};
    QDLocalToGlobalPoint(port, &topLeft);
    QDLocalToGlobalPoint(port, &bottomRight);
    Rect global{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
    for (GDHandle d = GetDeviceList(); d; d = GetNextDevice(d)) {
        Rect common;
        if (!(flags & allDevices) && !SectRect(&global, &(**d).gdRect, &common))
            continue;
        proc((**(**d).gdPMap).pixelSize, short((**d).gdFlags), d, userData);
    }
}
