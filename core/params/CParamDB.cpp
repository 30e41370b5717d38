/*
 * Answers requests for masking, gamma and curve data with pointers into parameter files that are
 * read on demand. AddData registers descriptors; GetData takes the first one that matches, has
 * LoadParamFile bring its file into one of two slots, and finds the block with BlockIn. The cache
 * owns the file buffers, and the slots only point at them. Descriptors must be registered before
 * their file is loaded, because DoSwap converts a file to host byte order once, using the
 * descriptors known at that moment.
 */
#include "core/params/CParamDB.h"

#include "classlib/LException.h"
#include "core/support/CCommonRoutine.h"
#include "toolbox/Files.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <exception>

// The model's blocks: string list 16060 items 6 (flatbed), 8 (negative film), 10 (positive
// film) hold masking and gamma sets, item 3 the three curve-point blocks.
const SDDParamRow sDDParam[] = {
    {kPDBMatchIdKey, 0, 2, 0, kPDBMasking1, 16060, 6, 0x0, 0x38, 1},
    {kPDBMatchIdKey, 0, 2, 0, kPDBGamma1, 16060, 6, 0x38, 0x60000, 1},
    {kPDBMatchIdKey, 0, 1, 0, kPDBMasking1, 16060, 6, 0x60038, 0x38, 1},
    {kPDBMatchIdKey, 0, 1, 0, kPDBGamma1, 16060, 6, 0x60070, 0x20000, 1},
    {kPDBMatchIdKey, 0, 2, 0, kPDBMasking2, 16060, 6, 0x80070, 0x38, 1},
    {kPDBMatchIdKey, 0, 2, 0, kPDBGamma2, 16060, 6, 0x800A8, 0x60000, 1},
    {kPDBMatchIdKey, 0, 1, 0, kPDBMasking2, 16060, 6, 0xE00A8, 0x38, 1},
    {kPDBMatchIdKey, 0, 1, 0, kPDBGamma2, 16060, 6, 0xE00E0, 0x20000, 1},
    {kPDBMatchId, 0, 0, 0, kPDBCurveBlock, 16060, 3, 0x0, 0x80, 0},
    {kPDBMatchIdByteKey, 1, 2, 1, kPDBMasking1, 16060, 8, 0x0, 0x38, 1},
    {kPDBMatchIdByteKey, 1, 2, 1, kPDBGamma1, 16060, 8, 0x38, 0x60000, 1},
    {kPDBMatchIdByteKey, 1, 1, 1, kPDBMasking1, 16060, 8, 0x60038, 0x38, 1},
    {kPDBMatchIdByteKey, 1, 1, 1, kPDBGamma1, 16060, 8, 0x60070, 0x20000, 1},
    {kPDBMatchIdByteKey, 1, 2, 0, kPDBMasking1, 16060, 10, 0x0, 0x38, 1},
    {kPDBMatchIdByteKey, 1, 2, 0, kPDBGamma1, 16060, 10, 0x38, 0x60000, 1},
    {kPDBMatchIdByteKey, 1, 1, 0, kPDBMasking1, 16060, 10, 0x60038, 0x38, 1},
    {kPDBMatchIdByteKey, 1, 1, 0, kPDBGamma1, 16060, 10, 0x60070, 0x20000, 1},
    {kPDBMatchIdByte, 1, 0, 1, kPDBCurveBlock, 16060, 3, 0x80, 0x80, 0},
    {kPDBMatchIdByte, 1, 0, 0, kPDBCurveBlock, 16060, 3, 0x100, 0x80, 0},
};
const uint32_t sNumOfDDP = sizeof(sDDParam) / sizeof(sDDParam[0]);

CParamDB* CParamDB::sCurrent = nullptr;

namespace {

constexpr uint32_t kLowFlags = 0xFFFF;

// One bit shared by mask and flags passes the first test; the kind then decides which fields
// count, so kPDBMatchId ignores byte and key whatever the request holds there.
bool Matches(const SPDBDesc& d, const SPDBHeader& r) {
    if ((r.mask & d.flags) == 0)
        return false;
    switch (d.kind) {
    case kPDBMatchId:
        return d.id == r.id;
    case kPDBMatchIdByte:
        return d.id == r.id && d.byte == r.byte;
    case kPDBMatchIdKey:
        return d.id == r.id && d.key == r.key;
    case kPDBMatchIdByteKey:
        return d.id == r.id && d.byte == r.byte && d.key == r.key;
    default:
        return false;
    }
}

// The sum is made in 64 bits because 0xFFFFFFFF + 2 would wrap to 1 in 32 bits and pass.
bool FitsIn(uint32_t offset, uint32_t size, uint32_t length) {
    return uint64_t(offset) + size <= length;
}

int16_t ReadInt16(const unsigned char* p) {
    int16_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// The scale of a masking set in host order; 0 makes the set unusable.
int16_t MaskingScale(const unsigned char* block) {
    return ReadInt16(block + 2 * kPDBMaskingCoefficients);
}

bool IsMasking(uint32_t flags) {
    return (flags & (kPDBMasking1 | kPDBMasking2)) != 0;
}

} // namespace

bool CParamDB::Slot::Holds(const unsigned char* file) const {
    return name[0] == file[0] && std::memcmp(name + 1, file + 1, name[0]) == 0;
}

CParamDB::CParamDB() {
    // A new database replaces the current one, so the old object must have come from new, and
    // pointers into its data end here.
    delete sCurrent;
    sCurrent = this;
    // A missing folder shows later as files that cannot be opened.
    if (kFindPrefDriverFolder(&mVRefNum, &mDirID, true) != noErr) {
        mVRefNum = 0;
        mDirID = 0;
    }
}

CParamDB::~CParamDB() {
    if (sCurrent == this)
        sCurrent = nullptr;
    // Every loaded file is in the cache; a slot never holds bytes the cache does not know.
    for (ArrayIndexT i = 1; i <= ArrayIndexT(mCache.GetCount()); ++i)
        kDisposePtr(reinterpret_cast<char*>(mCache[i].bytes));
}

void CParamDB::AddData(const SPDBDesc& desc) {
    mDescs.AddItem(desc);
}

void* CParamDB::BlockIn(const Slot& slot, const SPDBDesc& desc) const {
    if (!slot.bytes || !FitsIn(desc.offset, desc.size, slot.length))
        return nullptr;
    unsigned char* block = slot.bytes + desc.offset;
    // Refusing a zero scale here is what keeps ConvertMasking from dividing by zero.
    if (IsMasking(desc.flags) && (desc.size < 2 * kPDBMaskingValues || MaskingScale(block) == 0))
        return nullptr;
    return block;
}

// The result lives in mConverted, so the next conversion overwrites it, while the file's bytes
// stay as loaded and can be converted again.
void* CParamDB::ConvertMasking(const unsigned char* block) {
    const int32_t s = MaskingScale(block);
    for (uint32_t i = 0; i < kPDBMaskingCoefficients; ++i) {
        const int32_t c = ReadInt16(block + 2 * i);
        // A coefficient equal to the scale becomes 8192: with scale 1000, -500 gives -4096, which
        // is stored as 0x9000.
        const int32_t v = c * 8192 / s;
        // The sign comes from the operands because v may truncate to 0: -1 at scale 10000 is
        // stored as 0x8000.
        const bool negative = c != 0 && ((c < 0) != (s < 0));
        // Sign and magnitude: the magnitude keeps its 15 bits.
        const uint32_t magnitude = std::min<uint32_t>(uint32_t(std::abs(v)), 0x7FFF);
        mConverted[i] = negative ? uint16_t(0x8000 | magnitude) : uint16_t(v);
    }
    return mConverted;
}

void* CParamDB::GetData(const SPDBHeader& request) {
    SPDBDesc desc{};
    bool found = false;
    for (ArrayIndexT i = 1; i <= ArrayIndexT(mDescs.GetCount()) && !found; ++i) {
        if (Matches(mDescs[i], request)) {
            desc = mDescs[i];
            found = true;
        }
    }
    if (!found)
        return nullptr;
    void* answer = nullptr;
    try {
        if (desc.flags & kLowFlags) {
            if (!mSlotA.Holds(desc.fileName))
                LoadParamFile(&desc);
            answer = BlockIn(mSlotA, desc);
            // This is equality, not a bit test: a mask of 2 combined with other bits can still
            // match the descriptor but gets the block unconverted.
            const bool converted = ((desc.flags & kPDBMasking1) && request.mask == 2) ||
                                   ((desc.flags & kPDBMasking2) && request.mask == 32);
            if (answer && converted)
                answer = ConvertMasking(static_cast<unsigned char*>(answer));
        }
        if (desc.flags & kPDBCurveBlock) {
            if (!mSlotB.Holds(desc.fileName))
                LoadParamFile(&desc);
            if (void* block = BlockIn(mSlotB, desc))
                answer = block;
        }
    } catch (const std::exception&) {
        // A file that cannot be found, opened or read ends as null for the caller, not as an
        // exception.
        return answer;
    }
    return answer;
}

void CParamDB::Release(Slot& slot, const Slot& other) {
    // Both slots may point at one buffer, which is freed only when the other slot does not use it.
    // The cache row loses its pointer first but keeps its name, so no lookup can return freed
    // bytes. Blocks handed out earlier from a freed buffer become invalid.
    if (slot.bytes && slot.bytes != other.bytes) {
        for (ArrayIndexT i = 1; i <= ArrayIndexT(mCache.GetCount()); ++i) {
            if (mCache[i].bytes == slot.bytes)
                mCache[i].bytes = nullptr;
        }
        kDisposePtr(reinterpret_cast<char*>(slot.bytes));
    }
    slot.bytes = nullptr;
    slot.length = 0;
}

void CParamDB::LoadParamFile(SPDBDesc* desc) {
    if (!desc)
        Throw_(paramErr);
    Slot& slot = (desc->flags & kLowFlags) ? mSlotA : mSlotB;
    const Slot& other = (desc->flags & kLowFlags) ? mSlotB : mSlotA;
    // The name is stored before anything can fail, so after a failed load Holds still answers true
    // and GetData returns null without another try until the slot takes a different file.
    fv::pstr::Copy(desc->fileName, slot.name, sizeof(slot.name));

    // On a hit the slot's former buffer is not freed: its cache row still owns it and can serve it
    // again.
    for (ArrayIndexT i = 1; i <= ArrayIndexT(mCache.GetCount()); ++i) {
        const SFileData& entry = mCache[i];
        if (entry.bytes && fv::pstr::Equal(entry.fileName, slot.name)) {
            slot.bytes = entry.bytes;
            slot.length = entry.length;
            return;
        }
    }
    // From here a throw leaves the slot empty instead of pointing at the previous file's bytes
    // under the new name.
    Release(slot, other);

    FSSpec spec{};
    ThrowIfOSErr_(FSMakeFSSpec(mVRefNum, int32_t(mDirID), slot.name, &spec));
    StOpenDataFork fork;
    ThrowIfOSErr_(FSpOpenDF(&spec, fsRdPerm, fork.out()));
    SInt32 length = 0;
    ThrowIfOSErr_(GetEOF(fork.get(), &length));
    char* bytes = kNewPtr(length);
    if (!bytes)
        Throw_(memFullErr);
    SInt32 count = length;
    OSErr err = FSRead(fork.get(), &count, bytes);
    if (err == noErr && count != length)
        err = eofErr;
    if (err != noErr) {
        kDisposePtr(bytes);
        Throw_(err);
    }
    slot.bytes = reinterpret_cast<unsigned char*>(bytes);
    slot.length = uint32_t(length);
    // Swapping comes before the buffer enters the cache, so a later hit finds host order and does
    // not swap again.
    DoSwap(slot.name, slot.bytes, slot.length);

    // A row left behind by a released file is reused, which keeps one row per name.
    for (ArrayIndexT i = 1; i <= ArrayIndexT(mCache.GetCount()); ++i) {
        if (fv::pstr::Equal(mCache[i].fileName, slot.name)) {
            mCache[i].bytes = slot.bytes;
            mCache[i].length = slot.length;
            return;
        }
    }
    SFileData entry{};
    fv::pstr::Copy(slot.name, entry.fileName, sizeof(entry.fileName));
    entry.bytes = slot.bytes;
    entry.length = slot.length;
    mCache.AddItem(entry);
}

namespace {

// Reverses the bytes of each whole unit of `size` bytes at `p` (a trailing part unit stays).
template <typename Unit>
void SwapUnits(unsigned char* p, uint32_t size) {
    for (uint32_t k = 0; k + sizeof(Unit) <= size; k += sizeof(Unit)) {
        Unit v;
        std::memcpy(&v, p + k, sizeof v);
        if constexpr (sizeof(Unit) == 2)
            v = __builtin_bswap16(v);
        else
            v = __builtin_bswap32(v);
        std::memcpy(p + k, &v, sizeof v);
    }
}

} // namespace

void CParamDB::DoSwap(const unsigned char* fileName, unsigned char* bytes, uint32_t length) {
    if constexpr (std::endian::native == std::endian::big)
        return;
    // Each matching descriptor swaps its own range, so the swapped ranges of a file must not
    // overlap or be registered twice: a second pass would restore the file's order.
    for (ArrayIndexT i = 1; i <= ArrayIndexT(mDescs.GetCount()); ++i) {
        const SPDBDesc& d = mDescs[i];
        if (d.swapUnit == 0 || !fv::pstr::Equal(d.fileName, fileName) ||
            !FitsIn(d.offset, d.size, length))
            continue;
        unsigned char* p = bytes + d.offset;
        if (d.swapUnit == 1)
            SwapUnits<uint16_t>(p, d.size);
        else
            SwapUnits<uint32_t>(p, d.size);
    }
}
