// Scans with arbitrary device answers: the first bytes choose the scan (resolution, depth, gray
// mix, width, lines, what the chip reports of its data counter), the rest is the image data the
// emulated chip hands over. The scan set-up, line reading and cancel must end with success or a
// cleared success flag, never a crash or a hang (waits run on simulated time).
// fuzz-link: fv_driver fvemulator fvusb_location
#include "driver/asic/GL841Operations.h"
#include "driver/asic/GenericDriver.h"
#include "driver/asic/ScanCtrl.h"
#include "driver/usb/USBIF.h"
#include "emulator/EmulatorBus.h"
#include "toolbox/Clock.h"
#include "usb/TransportLocation.h"

#include <cstddef>
#include <dlfcn.h>
#include <string>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

namespace {

constexpr uint16_t kResolutions[] = {75, 150, 300, 600, 1200, 2400, 333};
constexpr size_t kHeader = 8;

std::shared_ptr<fv::emulator::EmulatedScanner> Open() {
    static bool opened = [] {
        setenv("FV_USB_BACKEND", "emulator", 1);
        fv::clock::UseSimulatedTime(0, 1'000'000);
        // The driver unloads the transport bundle at every close; libFuzzer keeps reading the
        // coverage counters of every module it has seen, so the bundle must stay mapped.
        const std::string code =
            fv::usb::TransportBundlePath() + "/Contents/Linux/QVLR7731_Driver.so";
        dlopen(code.c_str(), RTLD_NOW | RTLD_NODELETE);
        return true;
    }();
    (void)opened;
    auto scanner = fv::emulator::EmulatorBus::Instance().Plug();
    if (!GL_CheckScannerLinked(fv::usb::TransportBundlePath().c_str()))
        return nullptr;
    GL_InitiateAsic();
    return Uapi_Ret == 1 ? scanner : nullptr;
}

void Close() {
    GL_CancelScan();
    GL_ClearOffAsic();
    USBIF_CloseScanner();
    Uapi_Ret = 0;
    Be_Init = 0;
    inscan = 0;
    bestop = 0;
    ScanObj.m_ScanActive = 0;
    ScanObj.m_BytesRemaining = 0;
    ScanObj.m_KeepMotor = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader)
        return 0;
    auto scanner = Open();
    if (!scanner) {
        Close();
        return 0;
    }
    sUniScanParam p;
    const uint16_t res = kResolutions[data[0] % std::size(kResolutions)];
    p.wXRes = p.wYRes = res;
    p.bBitsPerSample = (data[1] & 1) ? 16 : 8;
    p.bOneChannel = (data[1] & 2) ? 1 : 0;
    p.bChannel = (data[1] & 4) ? 3 : uint8_t(data[1] >> 4);
    p.wPixels = uint16_t(1 + (data[2] | (data[3] & 0x1F) << 8));
    p.wLines = uint16_t(1 + data[4] % 8);
    p.wXStart = uint16_t(data[5] * 16);
    p.wYStart = uint16_t(data[6] * 64);
    p.dLineTime = 3.563;
    for (double& t : p.dChannelTime)
        t = (data[7] & 1) ? 1.0 + data[7] / 64.0 : 3.563;
    p.fLineCorrection = 1;
    p.fStationary = (data[7] & 2) ? 1 : 0;

    const std::span<const uint8_t> image(data + kHeader, size - kHeader);
    scanner->WithChip([&](fv::emulator::Chip& chip) {
        chip.WriteRegister(0x44, uint8_t(data[7] >> 2));
        chip.QueueImageData(image);
    });
    uint8_t length = 0;
    GL_SetScanParameter(&length, &p);
    std::vector<uint8_t> lines(size_t(p.wLines) * p.wPixels * 6);
    GL_ReadScanData(p.wLines, lines.data(), 0);
    Close();
    return 0;
}
