// A fake scanner's TWAIN data source for fvscan's tests. It answers the capabilities a host
// negotiates, announces its image when enabled (by callback, or by the event loop when it
// plays an older source), and serves the image of FakeImage.h by memory transfer.
//
// FV_FAKE_SCANNER, read when the source opens, changes its behaviour (comma-separated):
//   order=reverse   strips from the bottom up
//   oversize        the first strip claims more bytes than the buffer holds
//   progress        reports progress to the host's progress procedure, at half the rows
//                   sent (so that tests tell its reports from the rows)
//   twain1          an older source: no DF_DS2, MSG_XFERREADY through MSG_PROCESSEVENT
//   open=busy|offline   refuses to open (TWCC_MAXCONNECTIONS, TWCC_CHECKDEVICEONLINE)
//   sigint=N        raises SIGINT after serving N strips (0: as it is enabled, and then
//                   never announces the image)
//   vanilla         zero is white: refuses TWPF_CHOCOLATE and serves inverted data
//   rows=N          rows a strip at most (default 7)
//   closereq        asks to be closed right after announcing its image, as a source that
//                   scans without its window does
//   pause=N         N strips of no rows after the first strip of rows, as a source that reads
//                   the rest of the image to disk first ("pause=forever": no rows after it);
//                   with progress, every 100th of them reports progress
// FV_FAKE_SCANNER_LOG names a file to which it appends one line per step.
#include "FakeImage.h"

#include "twain/TWAIN.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using fv::test::fakescan::Sample;

// In the range TWAIN leaves to custom operations (0x8000 up). The data pointer is itself the
// function to call, which is why DS_Entry lets a null through for this DAT: a host can so take its
// procedure back.
constexpr TW_UINT16 kDatHostProcedures = 0x8001;

// The defaults give a well-behaved source. ReadSettings makes a fresh copy at each open, so a
// change to the environment takes effect at the next MSG_OPENDS.
struct Settings {
    bool reverse = false;
    bool oversize = false;
    bool progress = false;
    bool twain1 = false;
    TW_UINT16 openFailure = TWCC_SUCCESS;
    // Negative: no signal. 0 acts in the enable, N above 0 in MemXfer, once the Nth strip of rows
    // is filled.
    long sigintAfter = -1;
    bool vanilla = false;
    bool closeRequest = false;
    // Also sets the preferred buffer size in DAT_SETUPMEMXFER; MemXfer may send fewer rows when
    // the buffer or the rest of the image is smaller.
    uint32_t rowsPerStrip = 7;
    // Empty strips after the first strip of rows (a negative count: empty from then on).
    long pauseStrips = 0;
    // The enable answers TWRC_CANCEL and leaves the source enabled (a question the user
    // declined as it started).
    bool enableCancels = false;
};

// All that the source remembers between calls. MSG_OPENDS replaces it whole, except for the entry
// points.
struct Scanner {
    Settings settings;
    TW_IDENTITY identity{};
    TW_IDENTITY app{};
    TW_ENTRYPOINT entry{};
    bool hasEntry = false;
    bool open = false;
    // TWAIN's state numbers: 4 open, 5 enabled, 6 image announced, 7 transferring. It is 4 before
    // the source is opened too, so "open" has to be asked separately.
    int state = 4;
    bool announce = false; // an older source's MSG_XFERREADY waits for the next event
    // Why the last failure happened. It stays through later successes until the host reads it with
    // DAT_STATUS, which clears it.
    TW_UINT16 condition = TWCC_SUCCESS;
    TW_UINT16 pixelType = TWPT_RGB;
    TW_UINT16 bitDepth = 8;
    double xres = 100, yres = 100;
    // The frame in inches, the whole glass at first. With the default 100 dpi that is 850 by 1150
    // pixels.
    double left = 0, top = 0, right = fv::test::fakescan::kGlassWidth,
           bottom = fv::test::fakescan::kGlassHeight;
    uint32_t rowsSent = 0;
    uint32_t stripsSent = 0;
    // Counted apart from stripsSent, which must stay at 1 for the pause in MemXfer to go on.
    long emptyStripsSent = 0;
    void (*progressProc)(TW_UINT32, TW_UINT32) = nullptr;
    void (*cancelProc)(unsigned char*) = nullptr;
};

Scanner s;

// Opens and closes the file for each line, so a line is written out before the next step, even if
// the process ends there. Without the variable, or if the file can't be opened, the line is
// dropped silently.
void Log(const std::string& line) {
    const char* path = std::getenv("FV_FAKE_SCANNER_LOG");
    if (!path)
        return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// Splits the text at commas; an unknown item is ignored and a repeated one overrides the earlier.
// "progress,rows=3" gives "progress" (end 8), then start 9 gives "rows=3" (end 15), and start 16
// ends the loop.
Settings ReadSettings() {
    Settings settings;
    const char* text = std::getenv("FV_FAKE_SCANNER");
    std::string all = text ? text : "";
    size_t start = 0;
    // Start may equal the size: an unset variable then yields one empty item, which matches
    // nothing. Past the last item start is size + 1, which stops the loop.
    while (start <= all.size()) {
        size_t end = all.find(',', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string item = all.substr(start, end - start);
        // Whole words are compared before prefixes where both could fit: "pause=forever" has to
        // come before "pause=", or atol would read it as 0 and there would be no pause.
        if (item == "order=reverse")
            settings.reverse = true;
        else if (item == "oversize")
            settings.oversize = true;
        else if (item == "progress")
            settings.progress = true;
        else if (item == "twain1")
            settings.twain1 = true;
        else if (item == "open=busy")
            settings.openFailure = TWCC_MAXCONNECTIONS;
        else if (item == "open=offline")
            settings.openFailure = TWCC_CHECKDEVICEONLINE;
        else if (item.rfind("sigint=", 0) == 0)
            settings.sigintAfter = std::atol(item.c_str() + 7);
        else if (item == "vanilla")
            settings.vanilla = true;
        else if (item == "closereq")
            settings.closeRequest = true;
        else if (item == "enable=cancel")
            settings.enableCancels = true;
        else if (item == "pause=forever")
            settings.pauseStrips = -1;
        else if (item.rfind("pause=", 0) == 0)
            settings.pauseStrips = std::atol(item.c_str() + 6);
        else if (item.rfind("rows=", 0) == 0)
            settings.rowsPerStrip = static_cast<uint32_t>(std::atol(item.c_str() + 5));
        start = end + 1;
    }
    return settings;
}

// Keeps the reason for the host's DAT_STATUS question and gives the return code, so that a refusal
// is a single return statement.
TW_UINT16 Fail(TW_UINT16 condition) {
    s.condition = condition;
    return TWRC_FAILURE;
}

// The array is taken by reference so that sizeof is its real size. Clearing it first and copying
// one byte less than it holds keeps the text terminated; longer text is cut.
void PutText(TW_STR32& field, const char* text) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text, sizeof field - 1);
}

// Whole is signed and Frac counts 65536ths upward from it: 8.5 is 8 and 32768, while -0.5 is -1
// and 32768.
double Fix(const TW_FIX32& f) {
    return f.Whole + f.Frac / 65536.0;
}

// Rounds to the nearest 65536th; the values passed here are all positive. 8.5 becomes 557056,
// whose high half is 8 and low half 32768.
TW_FIX32 ToFix(double v) {
    const long scaled = static_cast<long>(v * 65536.0 + 0.5);
    return TW_FIX32{static_cast<TW_INT16>(scaled >> 16), static_cast<TW_UINT16>(scaled & 0xFFFF)};
}

// Rounds to the nearest pixel, because a frame edge has gone through TW_FIX32: 4.2 inches arrives
// as about 4.199997, which at 100 dpi would be cut to 419 pixels instead of 420.
uint32_t Width() {
    return static_cast<uint32_t>((s.right - s.left) * s.xres + 0.5);
}

uint32_t Length() {
    return static_cast<uint32_t>((s.bottom - s.top) * s.yres + 0.5);
}

uint16_t Samples() {
    return s.pixelType == TWPT_RGB ? 3 : 1;
}

// Bits rounded up to whole bytes. 850 pixels take 2550 bytes in 8-bit RGB and 107 in black and
// white.
uint32_t RowBytes() {
    return (Width() * Samples() * s.bitDepth + 7) / 8;
}

// Rows as the source lays them out: padded to four bytes.
uint32_t Stride() {
    // Adding 3 and clearing the two low bits rounds up to a multiple of four: 2550 becomes 2552,
    // 107 becomes 108, and 2552 stays as it is.
    return (RowBytes() + 3) & ~3u;
}

// Allocate, Lock and Unlock all ask here, so that a handle is treated the same way throughout.
// With manager memory a handle must be locked to get a pointer; otherwise the handle is the
// pointer itself.
bool UsesManagerMemory() {
    return s.hasEntry && !s.settings.twain1;
}

void* Allocate(TW_UINT32 size) {
    return UsesManagerMemory() ? s.entry.DSM_MemAllocate(size) : std::calloc(1, size);
}

void* Lock(TW_HANDLE h) {
    return UsesManagerMemory() ? s.entry.DSM_MemLock(h) : h;
}

void Unlock(TW_HANDLE h) {
    if (UsesManagerMemory())
        s.entry.DSM_MemUnlock(h);
}

TW_UINT16 Identity(pTW_IDENTITY origin, TW_UINT16 MSG, pTW_IDENTITY identity) {
    switch (MSG) {
    case MSG_GET: {
        // The Id is the source manager's own number for this source, so it has to survive the
        // clearing.
        const TW_UINT32 id = identity->Id;
        std::memset(identity, 0, sizeof *identity);
        identity->Id = id;
        identity->ProtocolMajor = 2;
        identity->SupportedGroups = DG_CONTROL | DG_IMAGE;
        // The manager asks for the identity before the source is opened, when the settings have
        // not been read yet, so the environment is consulted directly.
        const char* mode = std::getenv("FV_FAKE_SCANNER");
        if (!(mode && std::strstr(mode, "twain1")))
            identity->SupportedGroups |= DF_DS2;
        PutText(identity->Manufacturer, "Orvik");
        PutText(identity->ProductFamily, "Quelmora");
        PutText(identity->ProductName, "Fake Scanner");
        return TWRC_SUCCESS;
    }
    case MSG_OPENDS:
        if (s.open)
            return Fail(TWCC_SEQERROR);
        {
            // The manager passes its entry points before it opens the source, so they are carried
            // over the reset. Everything else starts afresh: frame, pixel type, counts and the
            // host's procedures.
            const TW_ENTRYPOINT entry = s.entry;
            const bool hasEntry = s.hasEntry;
            s = Scanner{};
            s.entry = entry;
            s.hasEntry = hasEntry;
        }
        // Comes after the reset, which would wipe the settings, and before "open" is set: a
        // refused open leaves the source closed, though DAT_STATUS can still give the reason.
        s.settings = ReadSettings();
        if (s.settings.openFailure != TWCC_SUCCESS)
            return Fail(s.settings.openFailure);
        // Copies, because the source names both parties itself later, when it calls DSM_Entry to
        // announce the image.
        s.identity = *identity;
        s.app = origin ? *origin : TW_IDENTITY{};
        s.open = true;
        Log("open");
        return TWRC_SUCCESS;
    case MSG_CLOSEDS:
        // An enabled source must be disabled first; that brings it back to state 4.
        if (s.state != 4)
            return Fail(TWCC_SEQERROR);
        s.open = false;
        Log("close");
        return TWRC_SUCCESS;
    default:
        return Fail(TWCC_BADPROTOCOL);
    }
}

// Checks one value and stores it if it shapes the image (pixel type, depth, resolution). The other
// capabilities are just accepted or refused. A refused value leaves the earlier setting in place.
TW_UINT16 SetCapability(TW_CAPABILITY& cap) {
    if (cap.ConType != TWON_ONEVALUE || !cap.hContainer)
        return Fail(TWCC_BADVALUE);
    TW_ONEVALUE value;
    // The value is copied out so that the host's container can be unlocked at once, whichever way
    // the switch returns.
    std::memcpy(&value, Lock(cap.hContainer), sizeof value);
    Unlock(cap.hContainer);
    const TW_UINT32 item = value.Item;
    switch (cap.Cap) {
    case CAP_INDICATORS:
        return TWRC_SUCCESS;
    case ICAP_XFERMECH:
        return item == TWSX_MEMORY ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    case ICAP_UNITS:
        return item == TWUN_INCHES ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    case ICAP_PIXELTYPE:
        // Black and white, grey and RGB are 0, 1 and 2, so this refuses palette colour and all
        // later types.
        if (item > TWPT_RGB)
            return Fail(TWCC_BADVALUE);
        s.pixelType = static_cast<TW_UINT16>(item);
        // Choosing a type resets the depth, so a host must set the type first: grey then 16 gives
        // 16-bit samples, while setting 16 and then grey ends at 8.
        s.bitDepth = item == TWPT_BW ? 1 : 8;
        return TWRC_SUCCESS;
    case ICAP_BITDEPTH:
        if (s.pixelType == TWPT_BW ? item != 1 : item != 8 && item != 16)
            return Fail(TWCC_BADVALUE);
        s.bitDepth = static_cast<TW_UINT16>(item);
        return TWRC_SUCCESS;
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: {
        TW_FIX32 fix;
        // Item carries the bits of a TW_FIX32, not an integer, so they are copied rather than
        // converted.
        std::memcpy(&fix, &value.Item, sizeof fix);
        const double dpi = Fix(fix);
        if (dpi < 25 || dpi > 2400)
            return Fail(TWCC_BADVALUE);
        (cap.Cap == ICAP_XRESOLUTION ? s.xres : s.yres) = dpi;
        return TWRC_SUCCESS;
    }
    case ICAP_PIXELFLAVOR:
        return item == TWPF_CHOCOLATE && !s.settings.vanilla ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    default:
        return Fail(TWCC_CAPUNSUPPORTED);
    }
}

TW_UINT16 GetCapability(TW_CAPABILITY& cap) {
    TW_ONEVALUE value{};
    switch (cap.Cap) {
    case ICAP_PHYSICALWIDTH:
    case ICAP_PHYSICALHEIGHT: {
        value.ItemType = TWTY_FIX32;
        const TW_FIX32 fix =
            ToFix(cap.Cap == ICAP_PHYSICALWIDTH ? fv::test::fakescan::kGlassWidth
                                                : fv::test::fakescan::kGlassHeight);
        std::memcpy(&value.Item, &fix, sizeof fix);
        break;
    }
    case ICAP_PIXELFLAVOR:
        value.ItemType = TWTY_UINT16;
        // This is how a host that was refused chocolate learns that it has to invert the data.
        value.Item = s.settings.vanilla ? TWPF_VANILLA : TWPF_CHOCOLATE;
        break;
    case ICAP_UNITS:
        value.ItemType = TWTY_UINT16;
        value.Item = TWUN_INCHES;
        break;
    default:
        return Fail(TWCC_CAPUNSUPPORTED);
    }
    cap.ConType = TWON_ONEVALUE;
    // The container passes to the host, which frees it, as TWAIN lays down for capability queries.
    cap.hContainer = Allocate(sizeof value);
    std::memcpy(Lock(cap.hContainer), &value, sizeof value);
    Unlock(cap.hContainer);
    return TWRC_SUCCESS;
}

TW_UINT16 Layout(TW_UINT16 MSG, TW_IMAGELAYOUT& layout) {
    if (MSG == MSG_GETDEFAULT || MSG == MSG_GET) {
        layout = TW_IMAGELAYOUT{};
        layout.Frame.Right = ToFix(MSG == MSG_GET ? s.right : fv::test::fakescan::kGlassWidth);
        layout.Frame.Bottom = ToFix(MSG == MSG_GET ? s.bottom : fv::test::fakescan::kGlassHeight);
        return TWRC_SUCCESS;
    }
    // The frame can change in state 4 alone, so Width, Length and Stride hold still for the whole
    // of a transfer.
    if (MSG != MSG_SET || s.state != 4)
        return Fail(TWCC_SEQERROR);
    const double l = Fix(layout.Frame.Left), t = Fix(layout.Frame.Top);
    const double r = Fix(layout.Frame.Right), b = Fix(layout.Frame.Bottom);
    // Refuses empty and inverted frames. The 0.001 inch lets through edges that conversion or
    // rounding put a hair beyond the glass: 8.5009 passes, 8.502 does not.
    if (l < 0 || t < 0 || r <= l || b <= t || r > fv::test::fakescan::kGlassWidth + 0.001 ||
        b > fv::test::fakescan::kGlassHeight + 0.001)
        return Fail(TWCC_BADVALUE);
    s.left = l, s.top = t, s.right = r, s.bottom = b;
    return TWRC_SUCCESS;
}

// Here x and y count from the corner of the frame, not of the glass, so a cropped scan starts with
// the same samples as a full one. The padding between RowBytes and Stride is left untouched.
void FillRow(uint8_t* out, uint32_t y) {
    const uint32_t width = Width();
    const uint16_t samples = Samples();
    // The 1-bit case below only sets bits, so the row must start out as zeros.
    std::memset(out, 0, RowBytes());
    for (uint32_t x = 0; x < width; ++x) {
        for (uint16_t c = 0; c < samples; ++c) {
            const uint16_t v = Sample(x, y, c, s.bitDepth);
            // Samples are interleaved: the green of pixel 2 in RGB is sample 7, at byte 7 with 8
            // bits and at bytes 14 and 15 with 16. With 1 bit, sample 10 is bit 0x20 of byte 1,
            // the leftmost pixel being the high bit.
            const uint32_t i = x * samples + c;
            if (s.bitDepth == 1) {
                if (v)
                    out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
            } else if (s.bitDepth == 8) {
                out[i] = static_cast<uint8_t>(v);
            } else {
                std::memcpy(out + 2 * i, &v, 2); // this machine's byte order
            }
        }
    }
    if (s.settings.vanilla) {
        for (uint32_t i = 0; i < RowBytes(); ++i)
            out[i] = static_cast<uint8_t>(~out[i]);
    }
}

// Serves one strip per call: asks the host whether to stop, then sends either an empty strip of
// the pause or the next rows. Fields of the strip are filled in here; the memory belongs to the
// host.
TW_UINT16 MemXfer(TW_IMAGEMEMXFER& strip) {
    if (s.state != 6 && s.state != 7)
        return Fail(TWCC_SEQERROR);
    // Asked before every strip, empty ones included, so a host can also break off an endless
    // pause. The flag starts at 0 because a procedure may write to it only when it wants to
    // cancel.
    if (s.cancelProc) {
        unsigned char flag = 0;
        s.cancelProc(&flag);
        if (flag) {
            Log("cancelled");
            // State 6 still accepts MSG_ENDXFER and MSG_RESET, with which the host then ends the
            // transfer.
            s.state = 6;
            return TWRC_CANCEL;
        }
    }
    s.state = 7;
    // With pause=3, empty strips go out while the count is 0, 1 and 2, and rows resume at 3. A
    // negative setting never lets rows resume.
    if (s.stripsSent == 1 &&
        (s.settings.pauseStrips < 0 || s.emptyStripsSent < s.settings.pauseStrips)) {
        ++s.emptyStripsSent;
        // The 100th empty strip reports 1 of 1000000, the 200th 2: progress that moves without
        // coming near the figures of the rows.
        if (s.settings.progress && s.progressProc && s.emptyStripsSent % 100 == 0)
            s.progressProc(static_cast<TW_UINT32>(s.emptyStripsSent / 100), 1000000);
        strip.Compression = TWCP_NONE;
        strip.BytesPerRow = Stride();
        strip.Columns = Width();
        strip.Rows = 0;
        strip.XOffset = 0;
        strip.YOffset = s.rowsSent;
        strip.BytesWritten = 0;
        return TWRC_SUCCESS;
    }
    const uint32_t length = Length();
    const uint32_t stride = Stride();
    auto* buffer = static_cast<uint8_t*>(strip.Memory.TheMem);
    // The smallest of three limits: the setting, the rows left and what the buffer holds. 1150
    // rows at 7 a strip make 164 full strips and a last one of 2; a 10000-byte buffer with a
    // stride of 2552 holds just 3.
    uint32_t rows = s.settings.rowsPerStrip;
    if (rows > length - s.rowsSent)
        rows = length - s.rowsSent;
    if (rows > strip.Memory.Length / stride)
        rows = strip.Memory.Length / stride;
    // No rows means a buffer shorter than one row, or a call after the whole image was sent.
    if (rows == 0 || !buffer)
        return Fail(TWCC_BADVALUE);
    // Reversed: the strips go from the bottom of the image up.
    const uint32_t first = s.settings.reverse ? length - s.rowsSent - rows : s.rowsSent;
    // Within a strip the rows run downward even when the strips go up. For 1150 rows the reversed
    // strips start at 1143, 1136 and so on, and the last, of 2 rows, at 0.
    for (uint32_t r = 0; r < rows; ++r)
        FillRow(buffer + r * stride, first + r);
    strip.Compression = TWCP_NONE;
    strip.BytesPerRow = stride;
    strip.Columns = Width();
    strip.Rows = rows;
    strip.XOffset = 0;
    strip.YOffset = first;
    strip.BytesWritten = rows * stride;
    // Only the claim grows; the rows written above stay within the buffer.
    if (s.settings.oversize && s.stripsSent == 0)
        strip.BytesWritten = strip.Memory.Length + 16;
    // Counted before the progress report, the signal and the return code, which all include this
    // strip.
    s.rowsSent += rows;
    ++s.stripsSent;
    Log("strip " + std::to_string(first) + " " + std::to_string(rows));
    // Reaches 50 of 100 at the last row; 575 of 1150 rows report 25. The 64-bit product can't
    // overflow.
    if (s.settings.progress && s.progressProc)
        s.progressProc(static_cast<TW_UINT32>(uint64_t(s.rowsSent) * 50 / length), 100);
    // Equality makes it fire once per transfer. A handler runs before raise returns, and the strip
    // is still delivered after it.
    if (s.settings.sigintAfter >= 0 && s.stripsSent == uint32_t(s.settings.sigintAfter))
        std::raise(SIGINT);
    // The last rows come together with TWRC_XFERDONE, so a host must store that strip too.
    return s.rowsSent == length ? TWRC_XFERDONE : TWRC_SUCCESS;
}

TW_UINT16 Control(TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
    switch (DAT) {
    case DAT_CAPABILITY: {
        auto& cap = *static_cast<TW_CAPABILITY*>(data);
        if (MSG == MSG_SET)
            return s.state == 4 ? SetCapability(cap) : Fail(TWCC_SEQERROR);
        if (MSG == MSG_GETCURRENT || MSG == MSG_GET)
            return GetCapability(cap);
        return Fail(TWCC_BADPROTOCOL);
    }
    case DAT_USERINTERFACE:
        if (MSG == MSG_ENABLEDS) {
            if (s.state != 4)
                return Fail(TWCC_SEQERROR);
            s.state = 5;
            s.rowsSent = 0;
            s.stripsSent = 0;
            Log("enable");
            // The state stays 5, so the host still has to send MSG_DISABLEDS before it can close.
            if (s.settings.enableCancels)
                return TWRC_CANCEL;
            if (s.settings.sigintAfter == 0) {
                // Interrupted before the image is ready: it is never announced.
                std::raise(SIGINT);
            } else if (s.settings.twain1) {
                s.announce = true;
            } else if (s.hasEntry) {
                // Set before the call, because a host may ask for the image from inside its
                // callback, and the image operations check for state 6.
                s.state = 6;
                s.entry.DSM_Entry(&s.identity, &s.app, DG_CONTROL, DAT_NULL, MSG_XFERREADY,
                                  nullptr);
                if (s.settings.closeRequest)
                    s.entry.DSM_Entry(&s.identity, &s.app, DG_CONTROL, DAT_NULL, MSG_CLOSEDSREQ,
                                      nullptr);
            }
            return TWRC_SUCCESS;
        }
        if (MSG == MSG_DISABLEDS) {
            // A transfer has to be ended or reset first, which returns the source to state 5.
            if (s.state != 5)
                return Fail(TWCC_SEQERROR);
            s.state = 4;
            Log("disable");
            return TWRC_SUCCESS;
        }
        return Fail(TWCC_BADPROTOCOL);
    case DAT_EVENT: {
        auto& event = *static_cast<TW_EVENT*>(data);
        event.TWMessage = MSG_NULL;
        // The first event passed in, whatever it holds, delivers the announcement; clearing the
        // flag makes it happen once.
        if (s.announce) {
            s.announce = false;
            s.state = 6;
            event.TWMessage = MSG_XFERREADY;
            return TWRC_DSEVENT;
        }
        return TWRC_NOTDSEVENT;
    }
    case DAT_SETUPMEMXFER: {
        if (s.state != 6)
            return Fail(TWCC_SEQERROR);
        auto& setup = *static_cast<TW_SETUPMEMXFER*>(data);
        // One row at least, 64 at most. For rows of 2552 bytes and 7 rows a strip: 2552, 163328
        // and a preferred 17864.
        setup.MinBufSize = Stride();
        setup.MaxBufSize = Stride() * 64;
        setup.Preferred = Stride() * s.settings.rowsPerStrip;
        return TWRC_SUCCESS;
    }
    case DAT_PENDINGXFERS: {
        auto& pending = *static_cast<TW_PENDINGXFERS*>(data);
        if (MSG == MSG_ENDXFER && (s.state == 6 || s.state == 7)) {
            // The log tells a full transfer from one the host broke off, by the rows sent.
            Log(s.rowsSent == Length() ? "endxfer" : "endxfer early");
        } else if (MSG == MSG_RESET && (s.state == 6 || s.state == 7)) {
            Log("reset");
        } else {
            return Fail(TWCC_SEQERROR);
        }
        // One image per enabling: nothing is left pending, so the source drops straight to state
        // 5.
        pending.Count = 0;
        s.state = 5;
        return TWRC_SUCCESS;
    }
    case kDatHostProcedures:
        if (MSG == 0x8001)
            s.progressProc = reinterpret_cast<void (*)(TW_UINT32, TW_UINT32)>(data);
        else if (MSG == 0x8002)
            s.cancelProc = reinterpret_cast<void (*)(unsigned char*)>(data);
        else
            return Fail(TWCC_BADPROTOCOL);
        return TWRC_SUCCESS;
    default:
        return Fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 Image(TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
    switch (DAT) {
    case DAT_IMAGELAYOUT:
        return Layout(MSG, *static_cast<TW_IMAGELAYOUT*>(data));
    case DAT_IMAGEINFO: {
        // Available between the announcement and the first strip, which moves the state to 7.
        if (s.state != 6)
            return Fail(TWCC_SEQERROR);
        auto& info = *static_cast<TW_IMAGEINFO*>(data);
        info = TW_IMAGEINFO{};
        info.XResolution = ToFix(s.xres);
        info.YResolution = ToFix(s.yres);
        info.ImageWidth = static_cast<TW_INT32>(Width());
        info.ImageLength = static_cast<TW_INT32>(Length());
        info.SamplesPerPixel = static_cast<TW_INT16>(Samples());
        // Entries beyond the samples in use keep the zero from the clearing above.
        for (int i = 0; i < Samples(); ++i)
            info.BitsPerSample[i] = static_cast<TW_INT16>(s.bitDepth);
        info.BitsPerPixel = static_cast<TW_INT16>(Samples() * s.bitDepth);
        info.PixelType = static_cast<TW_INT16>(s.pixelType);
        info.Compression = TWCP_NONE;
        return TWRC_SUCCESS;
    }
    case DAT_IMAGEMEMXFER:
        return MSG == MSG_GET ? MemXfer(*static_cast<TW_IMAGEMEMXFER*>(data))
                              : Fail(TWCC_BADPROTOCOL);
    default:
        return Fail(TWCC_BADPROTOCOL);
    }
}

} // namespace

// C linkage and default visibility let the source manager find the function by its plain name.
// Identity, entry points and status are handled first, since they are needed while the source is
// closed; all else requires an open source.
extern "C" __attribute__((visibility("default"))) TW_UINT16
DS_Entry(pTW_IDENTITY origin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
    if (DG == DG_CONTROL && DAT == DAT_IDENTITY)
        return data ? Identity(origin, MSG, static_cast<pTW_IDENTITY>(data)) : Fail(TWCC_BADVALUE);
    if (DG == DG_CONTROL && DAT == DAT_ENTRYPOINT && MSG == MSG_SET) {
        s.entry = *static_cast<const TW_ENTRYPOINT*>(data);
        s.hasEntry = true;
        return TWRC_SUCCESS;
    }
    if (DG == DG_CONTROL && DAT == DAT_STATUS && MSG == MSG_GET) {
        static_cast<TW_STATUS*>(data)->ConditionCode = s.condition;
        s.condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    if (!s.open || (!data && DAT != kDatHostProcedures))
        return Fail(TWCC_SEQERROR);
    if (DG == DG_CONTROL)
        return Control(DAT, MSG, data);
    if (DG == DG_IMAGE)
        return Image(DAT, MSG, data);
    return Fail(TWCC_BADPROTOCOL);
}
