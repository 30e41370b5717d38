// A device list the test drives, and a scripted driver for the statuses the emulated scanner
// does not give on demand.
#pragma once

#include "buttons/bridge/DriverPort.h"
#include "buttons/monitor/DeviceDirectory.h"

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fv::test {

// One scripted property of a device: its type, its bytes, and how reading it goes wrong.
// unreadable affects only the type query, notArrived only the value.
struct FakeProperty {
    OSType type = 'TEXT';
    std::vector<uint8_t> value;
    int notArrived = 0; // answers "reply not arrived" this many times first (-1: for ever)
    bool unreadable = false;
};

// Stores the name with its closing zero, so "Other Scanner" takes 14 bytes.
inline FakeProperty NameProperty(const std::string& name, int notArrived = 0) {
    FakeProperty p;
    p.value.assign(name.begin(), name.end());
    p.value.push_back(0);
    p.notArrived = notArrived;
    return p;
}

class FakeDirectory : public buttons::DeviceDirectory {
public:
    OSErr registerResult = 0;
    int registrations = 0;
    // Keyed by device and sorted, so Devices() lists them in ascending order whatever order the
    // test added them in.
    std::map<buttons::DeviceObject, std::vector<FakeProperty>> devices;

    std::vector<buttons::DeviceChange> changes; // handed over by TakeChanges

    OSErr RegisterNotification() override {
        ++registrations;
        return registerResult;
    }
    // Leaves the list empty, so each change is handed over once.
    std::vector<buttons::DeviceChange> TakeChanges() override { return std::exchange(changes, {}); }
    std::vector<buttons::DeviceObject> Devices() override {
        std::vector<buttons::DeviceObject> list;
        for (auto& [object, props] : devices)
            list.push_back(object);
        return list;
    }
    // Asking about an unknown device adds it with no properties, so the answer is 0 and Devices()
    // lists it from then on.
    int PropertyCount(buttons::DeviceObject device) override { return int(devices[device].size()); }
    OSErr PropertyType(buttons::DeviceObject device, int index, OSType& type) override {
        // An index outside the list throws from at() and so fails the test.
        const FakeProperty& p = devices[device].at(size_t(index));
        if (p.unreadable)
            return -1;
        type = p.type;
        return 0;
    }
    OSErr ReadProperty(buttons::DeviceObject device, int index, uint8_t* buffer,
                       size_t size) override {
        FakeProperty& p = devices[device].at(size_t(index));
        // A positive count drops by one per read until the value arrives, while -1 is never
        // lowered and so never arrives. The buffer stays untouched meanwhile.
        if (p.notArrived != 0) {
            if (p.notArrived > 0)
                --p.notArrived;
            return buttons::kReplyNotArrived;
        }
        // Copies no more than the buffer holds; a longer value is cut and loses its closing zero.
        std::memcpy(buffer, p.value.data(), std::min(size, p.value.size()));
        return 0;
    }
};

// A driver whose answers the test sets; it records the calls in order.
class ScriptedDriver : public buttons::DriverPort {
public:
    // Any value but 0 makes the load fail and leaves loaded false.
    int loadResult = 0;
    uint8_t findStatus = 0, initDriverStatus = 0, terminateStatus = 0, buttonInitStatus = 0;
    std::deque<uint8_t> scannerStatuses; // InitializeScanner answers, then 0
    std::deque<READBUTTONINDEX> presses; // ReadPushButton answers, then no press
    std::vector<std::string> calls;
    bool loaded = false;

    int load_plugin() override {
        calls.push_back("load");
        loaded = loadResult == 0;
        return loadResult;
    }
    void unload_plugin() override {
        // Recorded only when a driver was loaded, so repeated unloads do not show up in calls.
        if (loaded)
            calls.push_back("unload");
        loaded = false;
    }
    uint8_t exec_FindScannerEx(const char*) override { return Record("find", findStatus); }
    uint8_t exec_InitializeDriver() override { return Record("initDriver", initDriverStatus); }
    uint8_t exec_TerminateDriver() override { return Record("terminate", terminateStatus); }
    uint8_t exec_InitializeScanner() override {
        uint8_t s = 0;
        // Each call uses up one scripted status, and an empty queue means success. {9} therefore
        // fails once and then succeeds.
        if (!scannerStatuses.empty()) {
            s = scannerStatuses.front();
            scannerStatuses.pop_front();
        }
        return Record("initScanner", s);
    }
    uint8_t exec_InitialButton(BUTTONINFO*) override {
        return Record("initButton", buttonInitStatus);
    }
    uint8_t exec_ReadPushButton(READBUTTONINDEX* index) override {
        // With no press queued, the caller's bytes stay as they were, and the status is 0 either
        // way.
        if (!presses.empty()) {
            *index = presses.front();
            presses.pop_front();
        }
        return Record("read", 0);
    }

private:
    // Logs the call whatever its status, so failed calls also appear in the order a test compares.
    uint8_t Record(const char* name, uint8_t status) {
        calls.push_back(name);
        return status;
    }
};

} // namespace fv::test
