/*
 * Runs an optional smoothing stage and an optional sharpening stage over an image that arrives in
 * bands. Initialisation checks the image records, reads the settings and opens the stages that are
 * switched on; the resulting run is held in one file-wide pointer that the other two calls need.
 * Each execution call passes a band through the active stages, or copies it when both are off, and
 * reports how many lines came out. Line counters in the run tie the bands together, so bands must
 * come in image order.
 */
#include "imaging/filters/Ausm.h"

#include "imaging/filters/AusmEngine.h"
#include "imaging/filters/AusmParam.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using fv::filters::AusmStageKind;
using fv::filters::AusmStageSetup;
using fv::filters::CAusmStage;

// The open filter run; one at a time.
struct AusmRun {
    tagAUSM_IMAGE_INFO input{};
    tagAUSM_IMAGE_INFO output{};
    // Owns the weight and dosage tables that the open stages point into, so it must live as long
    // as they do.
    tagSEEP_AUSM_DATA data;
    int funcType = 0; // 3 both stages, 2 seep only, 1 sharpen only, 0 copy
    CAusmStage seep;
    CAusmStage ausm;
    // Input lines accepted so far; it never exceeds input.lines.
    uint32_t consumed = 0;
    // Finished output lines handed out so far, which trails consumed while a stage waits for the
    // lines below.
    uint32_t produced = 0;
};

std::unique_ptr<AusmRun> s_Run;

// Line length is deliberately not compared, because the two images may pad their lines
// differently.
int CheckAgreement(const tagAUSM_IMAGE_INFO& in, const tagAUSM_IMAGE_INFO& out) {
    if (in.width != out.width)
        return kAusmBadWidth;
    if (in.lines != out.lines)
        return kAusmBadLines;
    if (in.xResolution != out.xResolution)
        return kAusmBadXResolution;
    if (in.yResolution != out.yResolution)
        return kAusmBadYResolution;
    if (in.samplesPerPixel != out.samplesPerPixel)
        return kAusmBadSamples;
    if (in.bitsPerSample != out.bitsPerSample)
        return kAusmBadBits;
    return kAusmOK;
}

// Copies the pixels of each line (width x bytes per pixel) between line lengths.
void CopyLines(const AusmRun& run, const uint8_t* from, uint32_t fromBpl, uint32_t lines,
               uint8_t* to, uint32_t toBpl) {
    // Padding is excluded: 100 pixels of 3 samples at 16 bits copy 600 bytes, whatever the two
    // line lengths are.
    const size_t bytes = size_t(run.input.width) * run.input.samplesPerPixel *
                         (run.input.bitsPerSample / 8);
    for (uint32_t y = 0; y < lines; ++y)
        std::memmove(to + size_t(y) * toBpl, from + size_t(y) * fromBpl, bytes);
}

} // namespace

int AusmInit(const void* paramFile, uint32_t paramSize, const char* productId,
             const tagAUSM_PARAM* request, const tagAUSM_IMAGE_INFO* input,
             const tagAUSM_IMAGE_INFO* output) {
    if (s_Run)
        return kAusmOutOfOrder;
    if (request == nullptr || input == nullptr || output == nullptr)
        return kAusmOutOfOrder;
    if (const int err = CheckParamBuff(paramFile, paramSize, productId))
        return err;
    if (const int err = CheckAusmParam(request))
        return err;
    if (const int err = CheckImageInfo(input))
        return err;
    // Checked separately because bands go through CheckImageInfo too, and a band of 0 lines is
    // legal there while an image of 0 lines is not.
    if (input->lines == 0)
        return kAusmBadLines;
    if (const int err = CheckImageInfo(output))
        return err;
    if (output->lines == 0)
        return kAusmBadLines;
    if (const int err = CheckAgreement(*input, *output))
        return err;

    // Built locally and published only at the end, so a failed step frees everything and leaves no
    // run open.
    auto run = std::make_unique<AusmRun>();
    run->input = *input;
    run->output = *output;
    if (const int err = AusmParamAccess(&run->data, input, request, productId, paramFile,
                                        paramSize, 1))
        return err;

    const bool seepOn = run->data.seep.on != 0;
    const bool ausmOn = run->data.ausm.on != 0;
    run->funcType = (seepOn ? 2 : 0) + (ausmOn ? 1 : 0);
    if (seepOn) {
        AusmStageSetup setup;
        setup.kind = AusmStageKind::Seep;
        setup.radius = run->data.seep.radius;
        // The stage keeps this pointer. It stays valid after the move into s_Run, since moving the
        // unique_ptr does not relocate the run itself.
        setup.weight = run->data.seep.weight.data();
        if (const int err = run->seep.Open(setup, *input, *output))
            return err;
    }
    if (ausmOn) {
        AusmStageSetup setup;
        setup.kind = run->data.ausm.filterKind == 0 ? AusmStageKind::Disc
                                                    : AusmStageKind::FourRing;
        setup.radius = run->data.ausm.radius;
        for (size_t k = 0; k < 3; ++k)
            setup.dosage[k] = run->data.ausm.sets[k].dosage.data();
        if (const int err = run->ausm.Open(setup, *input, *output))
            return err;
    }
    s_Run = std::move(run);
    return kAusmOK;
}

int AusmExec(void* inBuffer, uint32_t inSize, tagAUSM_IMAGE_INFO* inBand, void* outBuffer,
             uint32_t outSize, tagAUSM_IMAGE_INFO* outBand) {
    if (inBuffer == nullptr || outBuffer == nullptr || inBand == nullptr || outBand == nullptr)
        return kAusmOutOfOrder;
    // Refused rather than run on records that no longer exist.
    if (!s_Run)
        return kAusmOutOfOrder;
    AusmRun& run = *s_Run;
    if (const int err = CheckImageInfo(inBand))
        return err;
    // With 100 lines of which 90 are consumed, a band of 11 is refused. This also keeps the later
    // unsigned subtractions from wrapping.
    if (inBand->lines > run.input.lines || inBand->lines > run.input.lines - run.consumed)
        return kAusmBadLines;
    // A flushing band of 0 lines must still bring room for one line in both buffers. The 64-bit
    // type keeps the products below from overflowing.
    const uint64_t lineCount = std::max<uint32_t>(inBand->lines, 1);
    if (lineCount * inBand->bytesPerLine > inSize ||
        lineCount * run.output.bytesPerLine > outSize)
        return kAusmBufferTooSmall;
    // The stages address neighbouring lines at the image's line length.
    if (inBand->lines > 0 &&
        (inBand->bytesPerLine != run.input.bytesPerLine || inBand->width != run.input.width ||
         inBand->samplesPerPixel != run.input.samplesPerPixel ||
         inBand->bitsPerSample != run.input.bitsPerSample))
        return kAusmBadBytesPerLine;

    auto* in = static_cast<uint8_t*>(inBuffer);
    auto* out = static_cast<uint8_t*>(outBuffer);
    const uint32_t bandLines = inBand->lines;
    const uint32_t outCapacity = outSize / run.output.bytesPerLine;
    uint32_t firstLine = run.produced;
    uint32_t lines = 0;
    // A stage holds back as many lines as its reach until the image's last line has arrived: with
    // reach 3, a first band of 20 lines of a longer image yields 17.
    switch (run.funcType) {
    case 1:
        lines = run.ausm.Run(in, bandLines, out, outCapacity, &firstLine);
        break;
    case 2:
        lines = run.seep.Run(in, bandLines, out, outCapacity, &firstLine);
        break;
    case 3: {
        // The smoothed lines go back into the input buffer, as many as both buffers hold, and
        // the sharpening reads them from there.
        const uint32_t capacity = std::min(inSize / run.input.bytesPerLine, outCapacity);
        uint32_t seepFirst = 0;
        // Smoothing goes to the output buffer first because it still reads neighbouring lines from
        // the input; only afterwards can the input be overwritten.
        const uint32_t smoothed = run.seep.Run(in, bandLines, out, capacity, &seepFirst);
        CopyLines(run, out, run.output.bytesPerLine, smoothed, in, run.input.bytesPerLine);
        lines = run.ausm.Run(in, smoothed, out, outCapacity, &firstLine);
        break;
    }
    default:
        CopyLines(run, in, run.input.bytesPerLine, bandLines, out, run.output.bytesPerLine);
        lines = bandLines;
        break;
    }
    // Reached only once the band has been accepted, so a refused call leaves the run's position
    // unchanged.
    run.consumed += bandLines;
    run.produced += lines;

    // Lines may be 0 while the stages are still filling. The input record is no longer read here,
    // so outBand may overwrite it.
    tagAUSM_IMAGE_INFO result = run.output;
    result.lines = lines;
    *outBand = result;
    return kAusmOK;
}

// Also accepts a run whose lines have not all come out; whatever the stages still hold is dropped.
int AusmEnd() {
    if (!s_Run)
        return kAusmOutOfOrder;
    s_Run.reset();
    return kAusmOK;
}
