/*
 * Runs the fvscan command from its arguments to an exit status. RunCommand answers usage errors,
 * help, version and listings itself and leaves a scan to RunScan, which opens the session,
 * negotiates the settings, waits for the source and picks how images are fetched. Transfer moves
 * one image: it lends a buffer to the source strip after strip, passes the rows through
 * StripAssembler to the image writer, and commits the file near the end. TransferFrames repeats
 * that for several images. Failures travel as ScanError, whose code becomes the exit status.
 */
#include "Scan.h"

#include "CancelSignal.h"
#include "CapabilityListing.h"
#include "FilmOptions.h"
#include "ImageWriter.h"
#include "OutputFile.h"
#include "ProgressBar.h"
#include "SourceManagerLibrary.h"
#include "StripAssembler.h"
#include "TwainSession.h"
#include "WholeImageTransfer.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fv::scan {

namespace {

// The buffer lent to the source for each strip when it names no size of its own, and the
// most fvscan lends whatever the source asks.
constexpr uint64_t kDefaultStripBytes = 1u << 20;
constexpr uint64_t kMaxStripBytes = 256u << 20;

// An explicit device option overwrites the environment variable; without one, a value already set
// is kept and "emulator" is just the default. Callers do this before they make the
// SourceManagerLibrary.
void ChooseDevice(const ScanOptions& options) {
    if (options.device)
        setenv("FV_USB_BACKEND", *options.device == Device::kUsb ? "libusb" : "emulator", 1);
    else
        setenv("FV_USB_BACKEND", "emulator", 0);
}

// Starts from the source's preferred size, else its minimum, else the default, then applies limits
// in order of rising weight: one whole row, the source's maximum, its minimum. Example: preferred
// 65536 with rows of 100000 bytes gives 100000, but a maximum of 80000 brings it back to 80000.
// Zero and TWON_DONTCARE32 count as no wish.
uint64_t StripBufferSize(const TW_SETUPMEMXFER& setup, uint64_t rowBytes) {
    uint64_t size = kDefaultStripBytes;
    if (setup.Preferred != 0 && setup.Preferred != TWON_DONTCARE32)
        size = setup.Preferred;
    else if (setup.MinBufSize != 0 && setup.MinBufSize != TWON_DONTCARE32)
        size = setup.MinBufSize;
    if (size < rowBytes)
        size = rowBytes;
    if (setup.MaxBufSize != 0 && setup.MaxBufSize != TWON_DONTCARE32 && size > setup.MaxBufSize)
        size = setup.MaxBufSize;
    if (setup.MinBufSize != TWON_DONTCARE32 && size < setup.MinBufSize)
        size = setup.MinBufSize;
    // This limit also makes the cast to the 32-bit Memory.Length in Transfer lossless.
    if (size > kMaxStripBytes)
        throw ScanError(ExitCode::kTransferError,
                        "the source asks for strips of " + std::to_string(size) + " bytes");
    return size;
}

// One image into `output`; answers how many more images the source holds (the transfer
// ended, the rest left pending).
uint32_t Transfer(TwainSession& session, const ScanOptions& options, const std::string& output,
                  const ScanEnvironment& environment, ProgressBar& bar) {
    const ImageShape shape = ShapeFromImageInfo(session.ImageInfo());
    const uint64_t stripBytes = StripBufferSize(session.SetupMemXfer(), shape.rowBytes);

    // Declared before the writer, which writes into it, so it is destroyed after the writer. A
    // throw before Commit leaves it uncommitted, and its temporary file is removed.
    OutputFile file(output, environment.writeLimit);
    std::unique_ptr<ImageWriter> writer = MakeImageWriter(options.format, file, shape, session.Profile());
    StripAssembler strips(
        shape, [&writer](const uint8_t* row, uint32_t) { writer->WriteRow(row); },
        session.PixelsInverted());
    std::vector<uint8_t> buffer(stripBytes);

    auto lastProgress = environment.now();
    uint64_t advances = bar.SourceAdvances();
    for (;;) {
        if (CancelRequested()) {
            session.CancelTransfer();
            throw ScanError(ExitCode::kCancelled, "cancelled");
        }
        // Filled in afresh on each pass, because the source answers in the same struct.
        TW_IMAGEMEMXFER strip;
        std::memset(&strip, 0xFF, sizeof strip); // every field "don't care"
        strip.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        strip.Memory.Length = static_cast<TW_UINT32>(stripBytes);
        strip.Memory.TheMem = buffer.data();
        const TW_UINT16 result = session.MemXfer(strip);
        if (result == TWRC_CANCEL) {
            session.EndTransfer();
            throw ScanError(ExitCode::kCancelled, "cancelled at the scanner");
        }
        if (result != TWRC_SUCCESS && result != TWRC_XFERDONE) {
            // The condition code belongs to the call that just failed, so it is asked for before
            // anything else is sent to the source.
            const TW_UINT16 condition = session.SourceCondition();
            throw ScanError(ExitCode::kTransferError,
                            "the transfer failed after " + std::to_string(strips.RowsDone()) +
                                " of " + std::to_string(shape.length) + " rows (condition " +
                                std::to_string(condition) + ")");
        }
        const uint32_t before = strips.RowsDone();
        // The last strip arrives together with TWRC_XFERDONE, so its rows are taken before the
        // loop ends.
        strips.Take(strip, buffer.data(), stripBytes);
        bar.Rows(strips.RowsDone(), shape.length);
        if (result == TWRC_XFERDONE)
            break;
        const auto now = environment.now();
        // Either new rows or a new source report restarts the clock; the scan is given up when
        // both have stood still for kNoProgressLimit.
        if (strips.RowsDone() != before || bar.SourceAdvances() != advances) {
            lastProgress = now;
            advances = bar.SourceAdvances();
        } else if (now - lastProgress >= kNoProgressLimit) {
            throw ScanError(ExitCode::kTransferError,
                            "the source has sent no new rows nor progress for " +
                                std::to_string(kNoProgressLimit.count()) + " s (after " +
                                std::to_string(strips.RowsDone()) + " of " +
                                std::to_string(shape.length) + " rows)");
        }
    }
    // The source can declare the image done too early; this stops a short image from being
    // finished and given the output name.
    if (!strips.Complete())
        throw ScanError(ExitCode::kTransferError, "the source ended the image after " +
                                                      std::to_string(strips.RowsDone()) + " of " +
                                                      std::to_string(shape.length) + " rows");
    // The count of images still waiting is kept for the caller. The order after it matters: Finish
    // writes the format's closing data, and Commit may give the file its name only once that is in
    // it.
    const uint32_t pending = session.EndImage();
    writer->Finish();
    file.Commit();
    bar.Complete();
    return pending;
}

// The scanning window decides how many images it hands over (its multi-photo mode gives one
// per photo): with one %d in the output name each goes into its own file.
bool EachFromWindow(const ScanOptions& options) {
    if (!options.ui)
        return false;
    // The name must hold %d and no other percent sign: "photo-%d.png" qualifies, while
    // "50%-%d.png" and "%d-%d.png" do not.
    const size_t mark = options.output.find("%d");
    return mark != std::string::npos && options.output.find('%') == mark &&
           options.output.find('%', mark + 1) == std::string::npos;
}

// The film frames the source found, one image each: every frame into its own file
// (--all-frames), or only the one asked for (--frame; the first without it), the others
// passed over unread.
void TransferFrames(TwainSession& session, const ScanOptions& options,
                    const ScanEnvironment& environment, ProgressBar& bar) {
    // A film scan without a frame named is the first frame's; the photos on the glass are
    // written each into its own file, as every frame is.
    const uint32_t wanted = options.frame.value_or(1);
    const bool each = options.allFrames || options.photos || EachFromWindow(options);
    const char* what = options.photos ? "photo" : options.ui ? "image" : "frame";
    uint32_t written = 0;
    uint32_t number = 1;
    for (;; ++number) {
        uint32_t pending = 0;
        if (!each && wanted != number) {
            pending = session.SkipImage();
        } else {
            const std::string name =
                each ? FrameFileName(options.output, number) : options.output;
            pending = Transfer(session, options, name, environment, bar);
            ++written;
            if (each)
                std::fprintf(environment.messages, "fvscan: %s %u: %s\n", what, number,
                             name.c_str());
        }
        // Example: with --frame 3 and five frames, 1 and 2 are skipped, 3 is transferred and the
        // loop ends with two pending, leaving EndTransfer to close the transfer. With just two
        // frames the loop ends at number 2 with nothing written, and the error below reports 2 as
        // the count found.
        if (pending == 0 || (!each && written != 0))
            break;
    }
    session.EndTransfer();
    if (written == 0)
        throw ScanError(ExitCode::kSettingRefused,
                        "the scanner found " + std::to_string(number) + " frame" +
                            (number == 1 ? "" : "s") + ": there is no frame " +
                            std::to_string(wanted));
}

void ListDevices(const ScanEnvironment& environment) {
    SourceManagerLibrary manager;
    TwainSession session(manager.Entry());
    session.OpenManager();
    const std::vector<TW_IDENTITY> sources = session.Sources();
    if (sources.empty())
        throw ScanError(ExitCode::kNoScanner, "no TWAIN source is installed");
    for (const TW_IDENTITY& source : sources) {
        // TWAIN strings are fixed-size arrays, so the printed length is bounded by the field and
        // does not count on a terminating zero.
        std::fprintf(
            environment.listing, "%.*s (%.*s, %.*s)\n",
            static_cast<int>(strnlen(source.ProductName, sizeof(TW_STR32))), source.ProductName,
            static_cast<int>(strnlen(source.Manufacturer, sizeof(TW_STR32))), source.Manufacturer,
            static_cast<int>(strnlen(source.ProductFamily, sizeof(TW_STR32))),
            source.ProductFamily);
    }
}

void ListOptions(const ScanOptions& options, const ScanEnvironment& environment) {
    SourceManagerLibrary manager;
    TwainSession session(manager.Entry());
    session.OpenManager();
    session.OpenSource(options.dataSource);
    ListCapabilities(session, environment.listing);
}

} // namespace

ExitCode RunScan(const ScanOptions& options, const ScanEnvironment& environment) {
    try {
        const ScopedCancelSignal cancel;
        // The scanning window needs a display; without one nothing is opened.
        if (options.ui) {
            const char* display = std::getenv("DISPLAY");
            if (!display || !*display)
                throw ScanError(ExitCode::kNoDisplay,
                                "--ui needs a display for the scanning window (DISPLAY is not set)");
        }
        // The checks that need no scanner come first, so a bad output name fails before a source
        // is opened.
        CheckOutputTarget(options.output);
        ChooseDevice(options);
        // The library, the bar and the session are destroyed in reverse order: the session goes
        // first, while the bar it reports to and the library behind its entry point still exist.
        SourceManagerLibrary manager;
        ProgressBar bar(options.progress ? environment.messages : nullptr);
        TwainSession session(manager.Entry());
        session.OpenManager();
        session.OpenSource(options.dataSource);
        // The source's progress reports are followed with or without a bar to draw: they
        // tell a source that is busy before its first rows from one that is stuck.
        session.RegisterHostProcedures(&bar);
        session.Negotiate(options);
        if (!session.AreaNote().empty())
            std::fprintf(environment.messages, "fvscan: %s\n", session.AreaNote().c_str());
        session.EnableAndWait(options.ui);
        // Film frames, photos and, in memory mode, a window scan with %d in its name go one by one
        // through TransferFrames. An index sheet does not count as film frames here.
        if ((options.Film() && !options.indexSheet) || options.photos ||
            (EachFromWindow(options) && options.transfer == TransferMode::kMemory)) {
            TransferFrames(session, options, environment, bar);
        } else if (options.transfer == TransferMode::kMemory) {
            Transfer(session, options, options.output, environment, bar);
            session.EndTransfer();
        } else {
            TransferWholeImage(session, options, environment, bar);
        }
        session.Close();
        return ExitCode::kSuccess;
    } catch (const ScanError& error) {
        std::fprintf(environment.messages, "fvscan: %s\n", error.what());
        return error.Code();
    } catch (const std::bad_alloc&) {
        std::fprintf(environment.messages, "fvscan: out of memory\n");
        return ExitCode::kTransferError;
    }
}

ExitCode RunCommand(const std::vector<std::string>& args, const ScanEnvironment& environment) {
    const ParseResult parsed = ParseOptions(args);
    // Tested first, so a bad argument is reported even when help or the version is also asked for.
    if (!parsed.error.empty()) {
        std::fprintf(environment.messages, "fvscan: %s (see fvscan --help)\n",
                     parsed.error.c_str());
        return ExitCode::kUsage;
    }
    if (parsed.options.help) {
        std::fputs(HelpText().c_str(), environment.listing);
        return ExitCode::kSuccess;
    }
    if (parsed.options.version) {
        std::fputs(VersionText().c_str(), environment.listing);
        return ExitCode::kSuccess;
    }
    // RunScan turns its own errors into an exit status; the listings have no such handler, so
    // theirs are caught here. When both listings are asked for, the device list wins.
    if (parsed.options.listDevices || parsed.options.allOptions) {
        try {
            ChooseDevice(parsed.options);
            if (parsed.options.listDevices)
                ListDevices(environment);
            else
                ListOptions(parsed.options, environment);
            return ExitCode::kSuccess;
        } catch (const ScanError& error) {
            std::fprintf(environment.messages, "fvscan: %s\n", error.what());
            return error.Code();
        }
    }
    return RunScan(parsed.options, environment);
}

} // namespace fv::scan
