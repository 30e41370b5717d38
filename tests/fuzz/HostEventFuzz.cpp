// The host's event loop as a host drives the enabled source: every event goes through
// DAT_EVENT / MSG_PROCESSEVENT, which asks the controller whether it is the source's, with one
// window of the source in front of a window of the host.
//
// Input: records of [kind][window selector][message, 4 bytes][v, 2][h, 2][modifiers, 2]. The
// selector's low bits name the source's window, the host's window, no window or (3) the
// message's own bytes as a window reference.
#include "classlib/LWindow.h"
#include "core/controller/CIop.h"
#include "core/twain/tpm.h"
#include "toolbox/MacWindows.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kRecordSize = 12;

CIop* gIop = nullptr;
WindowRef gHostWindow = nullptr;
LWindow* gSourceWindow = nullptr;
TW_IDENTITY gHost{};

uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TW_IDENTITY source{};
    source.Id = 42;
    tpm::Open(source);
    gIop = new CIop;
    const Rect bounds{100, 100, 300, 400};
    CreateNewWindow(kDocumentWindowClass, 0, &bounds, &gHostWindow);
    ShowWindow(gHostWindow);
    SPaneInfo pane;
    pane.paneID = 128;
    pane.width = 200;
    pane.height = 150;
    pane.left = 250;
    pane.top = 150;
    gSourceWindow = new LWindow(pane, SWindowInfo{}, gIop);
    gSourceWindow->Show();
    gSourceWindow->Select();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tpm::SetState(eTwainState_Enabled);
    for (size_t at = 0; size - at >= kRecordSize && at < 64 * kRecordSize; at += kRecordSize) {
        const uint8_t* r = data + at;
        EventRecord record{};
        record.what = EventKind(r[0] % 24);
        uint32_t message = 0;
        std::memcpy(&message, r + 2, sizeof message);
        switch (r[1] % 4) {
        case 0:
            record.message = reinterpret_cast<unsigned long>(gSourceWindow->GetMacWindow());
            break;
        case 1:
            record.message = reinterpret_cast<unsigned long>(gHostWindow);
            break;
        case 2:
            record.message = message & 0xFFFF;
            break;
        default:
            record.message = message;
            break;
        }
        record.where.v = short(U16(r + 6) % 800);
        record.where.h = short(U16(r + 8) % 1000);
        record.modifiers = U16(r + 10);
        TW_EVENT event{(r[1] & 0x80) ? nullptr : &record, 0};
        tpm::Dispatch(&gHost, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        if (event.TWMessage != MSG_NULL)
            __builtin_trap();
    }
    return 0;
}
