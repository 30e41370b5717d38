// The multi-photo mode: several photos on the glass scanned one after the other as separate
// images. The controller makes it while enabling and deletes it while disabling; the mode's
// pages, attachments and scans come with the simple-mode page.
#pragma once

class CMultiMode {
public:
    CMultiMode() = default;
    virtual ~CMultiMode() = default;
    CMultiMode(const CMultiMode&) = delete;
    CMultiMode& operator=(const CMultiMode&) = delete;

    // 0 when the mode is ready.
    virtual short Initialize() { return 0; }
    // Runs one step of the mode (0x1008: the window's multi-photo command).
    virtual void DoMultipleMode(unsigned short mode, void* param) {
        (void)mode;
        (void)param;
    }
};
