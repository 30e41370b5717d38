// Runs the final chain over arbitrary scan data: the first bytes choose the geometry (sizes,
// depths, resolutions, band height) and the corrections, the rest are the device's pixels. The
// chain must finish or stop with an error, never read or write outside its buffers, and leave
// no temporary file behind.
// fuzz-link: mkparams_writer
#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "imaging/filters/AusmParameterData.h"
#include "imaging/filters/GercGParameterData.h"
#include "imaging/filters/ParamFile.h"
#include "pipeline/imageops/UImage.h"
#include "pipeline/processing/CFinalChain.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "toolbox/Resources.h"
#include "tools/mkparams/ParamFileWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// Built once per process and shared by each run: it holds the folders, the settings file, the
// resources and the tone table that the runs use. The constructor body runs after the members are
// built, so the folders already exist when it writes into them.
class Environment {
public:
    Environment() {
        const std::string folder = prefs_ / "Quelmora 7100K";
        std::filesystem::create_directories(folder);
        auto subBlock = [](uint32_t module, uint32_t stamp, std::vector<uint8_t> bytes) {
            fv::mkparams::ParamSubBlock b{module, {}, 0, stamp, std::move(bytes)};
            // Copies as many bytes as productId holds, so kFilterProductId must be at least that
            // long.
            std::memcpy(b.productId.data(), fv::filters::kFilterProductId, b.productId.size());
            return b;
        };
        const auto file = fv::mkparams::BuildParamFile(
            {subBlock(fv::filters::kModuleUnsharpMask, fv::filters::kAusmShippedTimeStamp,
                      fv::filters::ShippedAusmParameters().Serialize()),
             subBlock(fv::filters::kModuleGrain, fv::filters::kGercGShippedTimeStamp,
                      fv::filters::ShippedGercGParameters().Serialize())});
        fv::test::WriteFile(folder + "/QVR7731P.dat", std::string(file.begin(), file.end()));
        const char* twain = std::getenv("FV_TWAIN_DIR");
        const std::string resources =
            std::string(twain ? twain : "") +
            "/Quelmora 7100K.ds/Contents/Frameworks/FVKT101.framework/Contents/Resources/"
            "FVKT101.rsrc";
        // Both calls must succeed before the file becomes the current resource file. Without
        // FV_TWAIN_DIR the path starts at the root; a failure here is not reported and the runs go
        // on.
        FSRef ref{};
        if (FSPathMakeRef(reinterpret_cast<const UInt8*>(resources.c_str()), &ref, nullptr) ==
                noErr &&
            FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &res_) == noErr)
            UseResFile(res_);
        UImage::Initialize();
        // An inverting table: 0 gives 65535 and 65535 gives 0. The counter is 32 bits wide because
        // a 16-bit one would wrap before reaching 65536 and never end the loop.
        for (uint32_t v = 0; v < 65536; ++v)
            tone_[v] = uint16_t(65535 - v);
    }
    const std::string& Temp() const { return temp_.path(); }
    const uint16_t* Tone() const { return tone_.data(); }

private:
    // Declaration order matters: each folder must exist before the variable that takes its path,
    // and both variables are set before iop_ is built.
    fv::test::TempDir home_;
    fv::test::ScopedEnv homeEnv_{"HOME", home_.path()};
    fv::test::TempDir prefs_;
    fv::test::ScopedEnv localEnv_{"FV_LOCAL_PREFERENCES_DIR", prefs_.path()};
    fv::test::TempDir temp_;
    ResFileRefNum res_ = kResFileNotOpened;
    CIop iop_;
    StDisableErr silent_;
    std::vector<uint16_t> tone_ = std::vector<uint16_t>(65536);
};

class Device : public CFinalChainHost {
public:
    Device(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    short GetImageData(unsigned long lines, unsigned char* buffer,
                       unsigned long rowBytes) override {
        // mNext carries over between calls, so each band continues where the last stopped: three
        // input bytes are served as 0, 1, 2, 0, 1 and so on. Empty input gives zeros, which also
        // avoids a modulo by zero.
        for (size_t i = 0; i < size_t(lines) * rowBytes; ++i)
            buffer[i] = mSize ? mData[mNext++ % mSize] : 0;
        return 0;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mNext = 0;
};

constexpr uint32_t kBits[4] = {8, 16, 24, 48};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Environment env;
    uint8_t head[12] = {};
    // Bytes missing from a short input stay zero in head, and the device then has no data.
    const size_t headSize = std::min(size, sizeof(head));
    std::memcpy(head, data, headSize);
    data += headSize;
    size -= headSize;

    const uint32_t bits = kBits[head[2] % 4];
    const uint32_t colourClass = bits >= 24 ? kClassColor : kClassGray;
    SImageInfo scan{};
    scan.width = head[0] % 48 + 1;
    scan.height = head[1] % 48 + 1;
    scan.xResolution = 300;
    scan.yResolution = head[9] & 1 ? 600 : 300;
    CFinalChain::SetImageInfo(colourClass, bits, scan);
    SImageInfo output{};
    // Scales by 1/2, 1, 3/2 or 2, multiplying before dividing: width 5 with head[3] = 2 gives 5 *
    // 3 / 2 = 7. A width of 1 halved would be 0, hence the minimum of 1.
    output.width = std::max<uint32_t>(1, scan.width * (head[3] % 4 + 1) / 2);
    output.height = std::max<uint32_t>(1, scan.height * (head[4] % 4 + 1) / 2);
    output.xResolution = output.yResolution = 300;
    CFinalChain::SetImageInfo(colourClass, bits, output);
    SImageInfo final = output;
    // One bit, or 8 or 16 bits per sample times the samples: head[5] = 4 gives 24 for colour and 8
    // for gray.
    const uint32_t finalBits =
        head[5] % 3 == 0 ? 1 : (head[5] % 3 == 1 ? 8 : 16) * (colourClass == kClassColor ? 3 : 1);
    CFinalChain::SetImageInfo(finalBits == 1 ? kClassLineArt : colourClass, finalBits, final);

    SFinalChainSettings settings;
    settings.deviceName = fv::filters::kFilterProductId;
    settings.tempFolder = env.Temp();
    const uint8_t f = head[6];
    const uint8_t g = head[7];
    settings.row.softMasking = f & 1;
    settings.row.softGamma = (f >> 1) & 3;
    settings.row.toGray = (f >> 3) & 1 ? 2 : 0;
    // Nonzero only for one-bit output. The shift is not masked, so the bits for negaPosi and
    // mirror count too: f = 0x50 gives 1 + 5 % 3 = 3.
    settings.row.toBlackWhite = finalBits == 1 ? 1 + (f >> 4) % 3 : 0;
    settings.negaPosi = (f >> 6) & 1;
    settings.mirror = (f >> 7) & 1;
    settings.unsharp = g & 1;
    settings.grainLevel = (g >> 1) & 3;
    settings.backlightLevel = (g >> 3) & 3;
    settings.dustRemoval = (g >> 5) & 3;
    settings.descreen = (head[9] >> 1) & 1;
    settings.descreenX = settings.descreenY = 2;
    settings.row.widening = (head[9] >> 2) & 1 ? 3 : 0;
    settings.threshold = head[10];
    static SMasking identity{9, {{kMaskingOne}, {0, kMaskingOne}, {0, 0, kMaskingOne}}};
    settings.softMasking = &identity;
    for (auto& t : settings.userGamma)
        t = env.Tone();

    {
        // The chain is declared after the device it reads from, so it is destroyed first. The
        // inner block ends both before the folder is checked.
        Device device(data, size);
        CFinalChain chain(device, settings);
        if (chain.Prepare(scan, output, final) == 0)
            chain.ProcessScan([](const FImage&) -> short { return 0; }, head[8] % 64 + 1);
    }
    if (!std::filesystem::is_empty(env.Temp()))
        std::abort();
    return 0;
}
