// A stand-in for the toolbox application, for the monitor's launch tests.
//
// It adds a line to "<FV_TEST_TOOLBOX_OUT>.starts" each time it starts, writes the state record
// of its launch parameters to "<FV_TEST_TOOLBOX_OUT>.launch", makes itself known as the toolbox
// application ('APPL', 'QMTX') once its event channel is open, and writes the record of each
// 'QMB%' 'Butt' event to "<FV_TEST_TOOLBOX_OUT>.butt"; it ends after FV_TEST_TOOLBOX_EVENTS of
// them (1 when unset).
#include "toolbox/AppleEvents.h"
#include "toolbox/EventQueue.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Processes.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

std::string gOut;
int gEventsLeft = 1;

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path + ".tmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::rename((path + ".tmp").c_str(), path.c_str());
}

std::vector<uint8_t> Unhex(const char* text) {
    std::vector<uint8_t> bytes;
    for (const char* p = text; p[0] && p[1]; p += 2)
        bytes.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
    return bytes;
}

OSErr OnButton(const AppleEvent* event, AppleEvent*, SRefCon) {
    std::vector<uint8_t> record(200);
    Size size = 0;
    DescType type = 0;
    AEGetParamPtr(event, keyDirectObject, typeWildCard, &type, record.data(), Size(record.size()),
                  &size);
    record.resize(size_t(size));
    if (type == typeSInt32)
        Write(gOut + ".butt", record);
    if (--gEventsLeft <= 0)
        QuitApplicationEventLoop();
    return noErr;
}

} // namespace

// A test that ends, or fails, before sending every event it announced must not leave this
// program behind: it would hold the test runner's output open until the runner's time-out.
// The stand-in goes when the test that started it goes, and after two minutes at the most.
void EndWithTheTest() {
    const pid_t parent = getppid();
    std::thread([parent] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (getppid() == parent && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        _exit(5);
    }).detach();
}

int main() {
    EndWithTheTest();
    const char* out = std::getenv("FV_TEST_TOOLBOX_OUT");
    if (!out)
        return 2;
    gOut = out;
    std::ofstream(gOut + ".starts", std::ios::app) << getpid() << "\n";
    if (const char* events = std::getenv("FV_TEST_TOOLBOX_EVENTS"))
        gEventsLeft = std::atoi(events);
    if (const char* launch = std::getenv("FV_LAUNCH_PARAMETERS")) {
        std::vector<uint8_t> flat = Unhex(launch);
        AEDesc parameters;
        AEDescList list;
        AEInitializeDesc(&parameters);
        AEInitializeDesc(&list);
        std::vector<uint8_t> record(200);
        Size size = 0;
        DescType type = 0;
        AEKeyword key = 0;
        if (fv::appleevents::UnflattenDesc(flat, &parameters) == noErr &&
            AEGetParamDesc(&parameters, keyDirectObject, typeAEList, &list) == noErr &&
            AEGetNthPtr(&list, 1, typeWildCard, &key, &type, record.data(), Size(record.size()),
                        &size) == noErr &&
            type == typeSInt32) {
            record.resize(size_t(size));
            Write(gOut + ".launch", record);
        }
        AEDisposeDesc(&list);
        AEDisposeDesc(&parameters);
    }
    AEInstallEventHandler('QMB%', 'Butt', OnButton, nullptr, false);
    if (fv::appleevents::OpenEventChannel() != noErr)
        return 4;
    Str255 name;
    fv::pstr::FromC("Stand-in Toolbox", name);
    if (fv::processes::SetCurrentProcessIdentity('APPL', 'QMTX', name) != noErr)
        return 3;
    RunApplicationEventLoop();
    return 0;
}
