// The library's entry: checks, the division of the image into overlapping bands that fit the
// caller's memory budget, the file access and the steps of one band.
#include "irclean/Dera1Steps.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// A buffer of the band run, taken and given back through the library's memory helpers.
class BandBuffer {
public:
    BandBuffer() = default;
    ~BandBuffer() { WMCMemoryFree(data_); }
    BandBuffer(const BandBuffer&) = delete;
    BandBuffer& operator=(const BandBuffer&) = delete;
    // Call once per buffer, because the destructor frees just the pointer held last. Sizes arrive
    // as 64-bit products, and WMCMemoryHunt takes 32 bits, so a larger request is refused here
    // instead of being cut to a small block that the band would overrun.
    bool Take(uint64_t size) {
        if (size > UINT32_MAX)
            return false;
        data_ = static_cast<uint8_t*>(WMCMemoryHunt(uint32_t(size)));
        size_ = size;
        return data_ != nullptr;
    }
    uint8_t* data() const { return data_; }
    uint64_t size() const { return size_; }

private:
    uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
};

// Lets unique_ptr close the stream on each return path of the run.
struct FileCloser {
    void operator()(FILE* f) const { WMCFileClose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Goes from FSSpec to FSRef to a path, since fopen needs a path. An empty File stands for failure
// at whichever of the three stages.
File OpenSpec(const FSSpec* spec, const char* mode) {
    FSRef ref;
    if (FSpMakeFSRef(spec, &ref) != noErr)
        return nullptr;
    UInt8 path[4096];
    if (FSRefMakePath(&ref, path, sizeof path) != noErr)
        return nullptr;
    return File(std::fopen(reinterpret_cast<const char*>(path), mode));
}

// A short read counts as failure, so a band is never processed with stale rows at its end. The
// seek also matters for the visible file, which is open for update: C requires a reposition when
// switching between writing and reading.
bool ReadAt(FILE* f, uint64_t offset, uint8_t* buffer, uint64_t length) {
    if (fseeko(f, off_t(offset), SEEK_SET) != 0)
        return false;
    return std::fread(buffer, 1, length, f) == length;
}

bool WriteAt(FILE* f, uint64_t offset, const uint8_t* data, uint64_t length) {
    if (fseeko(f, off_t(offset), SEEK_SET) != 0)
        return false;
    // The flush makes an error in the buffered data show up here, while it can still be returned,
    // and not at the close, whose result is dropped.
    return std::fwrite(data, 1, length, f) == length && std::fflush(f) == 0;
}

// Margin in rows (or columns) of a shift range at a resolution.
uint32_t Margin(uint16_t range, uint32_t dpi) {
    // A range of 8 gives 8 up to 1200 dpi, 16 up to 2400 and 32 above.
    if (dpi <= 1200)
        return range;
    if (dpi <= 2400)
        return 2u * range;
    return 4u * range;
}

// Folds one band's result into the run's: a success wins over the soft codes, of which the
// smallest is kept; anything else ends the run.
class RunResult {
public:
    // False when the band's code ends the run.
    bool Add(uint8_t rc) {
        if (rc == kDera1Ok) {
            success_ = true;
            return true;
        }
        if (rc == kDera1NothingFound || rc == kDera1StatisticsEmpty) {
            soft_ = soft_ == 0 ? rc : std::min(soft_, rc);
            return true;
        }
        return false;
    }
    uint8_t Value() const { return success_ ? uint8_t(kDera1Ok) : soft_; }

private:
    bool success_ = false;
    // 0 means no soft code so far.
    uint8_t soft_ = 0;
};

// What the bands of one run share. The pointers are borrowed from Dera1Execute, which outlives the
// run.
struct Job {
    const tagDERA1_IMAGE_INFO* vis;
    const tagDERA1_IMAGE_INFO* ir;
    const tagDERA1_CORRECT_PARAM* param;
    const tagDERA1_SCALE_PARAM* scale;
    uint16_t step;
    FILE* visFile;
    FILE* irFile;
    // Bytes per row of the visible, infrared and rescaled buffers. They are 64 bits wide so that
    // row counts multiplied by them do not wrap.
    uint64_t V, I, S;
};

// The steps take the number of rows from the image records, so copies get the band's height and
// the caller's records stay as they are.
uint8_t RunBand(const Job& job, uint8_t* vis, uint8_t* ir, uint8_t* rescaled, uint32_t rows) {
    tagDERA1_IMAGE_INFO visBand = *job.vis;
    tagDERA1_IMAGE_INFO irBand = *job.ir;
    visBand.dwHeight = rows;
    irBand.dwHeight = rows;
    return Band_division(&visBand, vis, &irBand, ir, job.param, job.scale, rescaled, job.step,
                         &CallBackFnc);
}

uint8_t RunSingleBand(const Job& job) {
    const uint32_t H = job.vis->dwHeight;
    BandBuffer vis, ir, rescaled;
    if (!vis.Take(H * job.V) || !ir.Take(H * job.I) || !rescaled.Take(H * job.S))
        return kDera1SubBlockContent;
    if (!ReadAt(job.visFile, job.vis->dwOffset, vis.data(), vis.size()) ||
        !ReadAt(job.irFile, job.ir->dwOffset, ir.data(), ir.size()))
        return kDera1FileError;
    RunResult result;
    uint8_t rc = RunBand(job, vis.data(), ir.data(), rescaled.data(), H);
    // A hard error returns before the write, which leaves the visible file as it was. A soft code
    // goes on to the write.
    if (!result.Add(rc))
        return rc;
    if (!WriteAt(job.visFile, job.vis->dwOffset, vis.data(), vis.size()))
        return kDera1FileError;
    return result.Value();
}

// Each band holds J rows of its own between two contexts, which the steps can look into but which
// another band writes. Bands start J rows apart and the visible file is corrected in place, so an
// error in a later band leaves the earlier ones already written.
uint8_t RunBands(const Job& job, uint32_t budget, uint32_t M) {
    const tagDERA1_CORRECT_PARAM& p = *job.param;
    const uint64_t H = job.vis->dwHeight;
    // The context has to cover the longest reach among the pattern, octagon and diagonal settings,
    // so O is the largest of the three; M then adds room for the vertical shift.
    uint64_t O = p.wPatternMaxRun + 4u > p.wOctagonReach ? p.wPatternMaxRun + 4u : p.wOctagonReach;
    if (p.wDiagonalReach > p.wPatternMaxRun + 4u)
        O = p.wDiagonalReach;
    const uint64_t context = O + M;
    const uint64_t Cv = job.V * context, Ci = job.I * context, Cs = job.S * context;
    // The part of the memory that does not depend on J: two contexts in each of the three band
    // buffers, plus one more visible context for the carry.
    const uint64_t fixed = 3 * Cv + 2 * Ci + 2 * Cs;
    if (fixed > budget)
        return kDera1BudgetTooSmall;
    // With rows of 3000, 1000 and 1000 bytes, a context of 100 and a budget of 6300000, fixed is
    // 1300000 and J is 5000000 / 5000 = 1000 rows.
    const uint64_t J = (budget - fixed) / (job.V + job.I + job.S);
    if (J < O || J == 0)
        return kDera1BudgetTooSmall;
    // Images shorter than their contexts make one band; the count never wraps.
    const int64_t inner = int64_t(H) - 2 * int64_t(context);
    uint64_t count = 1;
    // Rounds up. With H = 2500, a context of 100 and J = 1000, inner is 2300 and the count 3: the
    // bands start at rows 0, 1000 and 2000 and hold 1200, 1200 and 500 rows.
    if (inner > int64_t(J))
        count = uint64_t(inner) / J + (uint64_t(inner) % J != 0 ? 1 : 0);
    // The relay's band counters are 16 bits wide.
    if (count > UINT16_MAX)
        return kDera1BudgetTooSmall;
    gwBandCnt = uint16_t(count);

    BandBuffer carry, vis, ir, rescaled;
    if (!carry.Take(Cv) || !vis.Take(2 * Cv + J * job.V) || !ir.Take(2 * Ci + J * job.I) ||
        !rescaled.Take(2 * Cs + J * job.S))
        return kDera1SubBlockContent;

    RunResult result;
    for (uint64_t b = 0; b < count; ++b) {
        // Counted from 1, because CallBackFnc subtracts 1 to get the bands already done.
        gwBandNo = uint16_t(b + 1);
        const bool last = b + 1 == count;
        const uint64_t first = b * J;
        // The last band runs to the image's end. As the count was rounded up, this is at most 2 *
        // context + J rows, which is what the buffers hold.
        const uint64_t rows = last ? H - first : 2 * context + J;
        if (!ReadAt(job.visFile, job.vis->dwOffset + first * job.V, vis.data(), rows * job.V) ||
            !ReadAt(job.irFile, job.ir->dwOffset + first * job.I, ir.data(), rows * job.I))
            return kDera1FileError;
        // The rows above this band were corrected by the band before: its context must be
        // what the file held before that.
        if (b > 0)
            std::memcpy(vis.data(), carry.data(), Cv);
        // Must follow the restore above and precede RunBand. The saved rows start where the next
        // band starts; if the context is longer than J, some of them come from the carry just
        // restored, and RunBand may change them all.
        if (!last)
            std::memcpy(carry.data(), vis.data() + J * job.V, Cv);
        uint8_t rc = RunBand(job, vis.data(), ir.data(), rescaled.data(), uint32_t(rows));
        if (!result.Add(rc))
            return rc;
        // The first and last bands also write their outer context, as no neighbour does. In the
        // example above the bands write rows 0 to 1099, 1100 to 2099 and 2100 to 2499, without gap
        // or overlap.
        uint64_t fromRow = b == 0 ? 0 : context;
        uint64_t toRow = last ? rows : context + J;
        if (!WriteAt(job.visFile, job.vis->dwOffset + (first + fromRow) * job.V,
                     vis.data() + fromRow * job.V, (toRow - fromRow) * job.V))
            return kDera1FileError;
    }
    return result.Value();
}

} // namespace

// Starts a band from zeroed statistics and the low coefficients. IrReduce_Threshold gets pointers
// to both coefficients, so a band must not inherit the values of the one before.
void ResetParams(tagDERA1_WORK* work, const tagDERA1_CORRECT_PARAM* param) {
    std::memset(work, 0, sizeof *work);
    work->dwSpreadLimit = param->wSpreadLimit;
    work->dThrCoef = param->dThrCoefLow;
    work->dBlockCoef = param->dBlockCoefLow;
}

// Runs the steps of one band in a fixed order, in place on visData and rescaled; each step leaves
// its results in work for the next. Heights come from the records, so they must match the rows the
// buffers hold.
uint8_t Band_division(const tagDERA1_IMAGE_INFO* visInfo, uint8_t* visData,
                      const tagDERA1_IMAGE_INFO* irInfo, uint8_t* irData,
                      const tagDERA1_CORRECT_PARAM* param, const tagDERA1_SCALE_PARAM* scale,
                      uint8_t* rescaled, uint16_t step, Dera1Relay relay) {
    if (!visData || !irData || !visInfo || !irInfo || !param || !scale || !rescaled)
        return kDera1ParamRange;
    auto work = std::make_unique<tagDERA1_WORK>();
    ResetParams(work.get(), param);
    // Stage 0 makes CallBackFnc clear the weight it gathered for the previous band.
    gwCalNo = 0;

    // The rescaled infrared band takes its width and height from the visible image and its sample
    // format from the infrared one, so both can be addressed with the same x and y.
    tagDERA1_IMAGE_INFO resc{};
    resc.dwWidth = visInfo->dwWidth;
    resc.dwPosX = visInfo->dwPosX;
    resc.dwHeight = visInfo->dwHeight;
    resc.cChannels = irInfo->cChannels;
    resc.cBits = irInfo->cBits;
    resc.dwResX = irInfo->dwResX;
    resc.dwResY = irInfo->dwResY;
    resc.cInterleaved = 1;
    resc.cNegative = 0;
    // Rows carry no padding. This has to agree with Job::S, from which the buffer was sized.
    resc.dwRowBytes = resc.dwWidth * resc.cChannels * resc.cBits / 8;

    // A failed or cancelled step ends the band: later steps would work on an infrared band
    // that was never filled.
    uint8_t rc = IrScaleDown(irData, irInfo, rescaled, &resc, scale, step, relay);
    if (rc != kDera1Ok)
        return rc;
    rc = IrShadowErase(rescaled, &resc, param);
    if (rc != kDera1Ok)
        return rc;
    rc = SlideWithBlkdiv(visData, visInfo, rescaled, &resc, work->dwHistogram, work->dwSlideSums,
                         &work->cSlideY, &work->cSlideX, work->dThrCoef, param, step, relay);
    // The two soft codes do not end the band here; the result of IrMove then replaces them.
    if (rc != kDera1Ok && rc != kDera1NothingFound && rc != kDera1StatisticsEmpty)
        return rc;
    // Receives cSlideX alone. cSlideY is passed on to the later steps, which is why the bands need
    // the margin M above and below.
    rc = IrMove(rescaled, &resc, work->cSlideX, work->dwHistogram, param, step, relay);
    if (param->wIrReduce == 1 && rc == kDera1Ok) {
        rc = IrReduce_Threshold(visData, visInfo, rescaled, &resc, work->dwHistogram, work.get(),
                                work->cSlideY, &work->dThrCoef, &work->dBlockCoef, &work->dIrMean,
                                &work->dIrSpread, param, step, relay);
        if (rc == kDera1Ok)
            rc = Calc_Threshold(work->dwHistogram, work.get(), &work->wThreshold, work->dThrCoef,
                                param, &work->bLowPixels);
    }
    // A band where nothing was found still goes through this step, while one with empty statistics
    // skips it and returns that code.
    if (rc == kDera1Ok || rc == kDera1NothingFound)
        rc = Extract_Expand_Resample_Average(visData, visInfo, rescaled, &resc, &work->wThreshold,
                                             work->cSlideY, work->dBlockCoef, work->dIrMean, param,
                                             step, relay);
    return rc;
}

// Corrects the visible file in place. The parameters and both records are checked before a file is
// opened, so a rejected call leaves the files untouched. The progress state is global, so two runs
// must not overlap.
uint8_t Dera1Execute(const FSSpec* visSpec, const tagDERA1_IMAGE_INFO* visInfo,
                     const FSSpec* irSpec, const tagDERA1_IMAGE_INFO* irInfo, uint32_t budget,
                     const uint8_t* paramData, uint32_t paramSize, const char* productId,
                     uint16_t level, uint16_t step, Dera1Callback callback) {
    if (!visSpec || !visInfo || !irSpec || !irInfo || !paramData || !productId || !callback)
        return kDera1NullPointer;
    tagDERA1_CORRECT_PARAM param{};
    tagDERA1_SCALE_PARAM scale{};
    if (uint8_t rc =
            Set_Correct_Param(paramData, paramSize, visInfo, &param, &scale, productId, level))
        return rc;
    // Needs the filled parameters, and has to come before the first progress report, which divides
    // by the total weight.
    Calc_CallWeight(&param);
    if (param.wIrReduce != 1)
        return kDera1ParamRange;
    const uint32_t M = Margin(param.wShiftRangeY, visInfo->dwResY);
    const uint32_t Mx = Margin(param.wShiftRangeX, visInfo->dwResX);
    // Leaves at least one row and one column that can shift fully both ways: a range of 8 at 2400
    // dpi gives a margin of 16 and needs 33.
    if (visInfo->dwHeight < 2 * M + 1 || visInfo->dwWidth < 2 * Mx + 1)
        return kDera1BadSize;
    // The two records must describe a pair the band buffers can hold: same height, rows as
    // long as their pixels (the infrared image is wider by design; its steps check by how much).
    tagDERA1_IMAGE_INFO irAsVisible = *irInfo;
    // CheckImageInfo demands equal widths, so it is shown a copy with the visible width. Its row
    // length test then covers just that width.
    irAsVisible.dwWidth = visInfo->dwWidth;
    if (uint8_t rc = CheckImageInfo(visInfo, &irAsVisible))
        return rc;
    // Tests the real infrared width. One byte per pixel is enough, since CheckImageInfo has
    // already required one channel of 8 bits.
    if (irInfo->dwWidth < visInfo->dwWidth || irInfo->dwRowBytes < irInfo->dwWidth)
        return kDera1BadSize;
    fnCallBackFnc = callback;

    Job job{visInfo,
            irInfo,
            &param,
            &scale,
            step,
            nullptr,
            nullptr,
            visInfo->dwRowBytes,
            irInfo->dwRowBytes,
            uint64_t(visInfo->dwWidth) * irInfo->cChannels * irInfo->cBits / 8};
    // Memory for the whole image in one band. The 2500 rows of 5000 bytes in the example above
    // need 12500000, so a budget of 6300000 leads to RunBands.
    const uint64_t whole =
        uint64_t(visInfo->dwHeight) * job.V + uint64_t(irInfo->dwHeight) * (job.I + job.S);
    // One band of one, which is right for RunSingleBand; RunBands sets its own numbers.
    gwBandNo = 1;
    gwBandCnt = 1;

    // Mode r+ keeps the existing content, which the run reads first and then overwrites row by
    // row.
    File visFile = OpenSpec(visSpec, "r+");
    if (!visFile)
        return kDera1FileError;
    File irFile = OpenSpec(irSpec, "r");
    if (!irFile)
        return kDera1FileError;
    job.visFile = visFile.get();
    job.irFile = irFile.get();
    if (whole <= budget)
        return RunSingleBand(job);
    return RunBands(job, budget, M);
}
