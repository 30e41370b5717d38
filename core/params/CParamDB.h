// The parameter-block store: the model's colour data (masking coefficients, gamma tables and
// 128-byte curve-point blocks) in big-endian files of the driver preferences folder. A table
// of descriptors says which block of which file answers which request; a file is read on
// first use, its blocks turned into host order, and requests are answered with pointers into
// it. One store exists at a time.
#pragma once

#include "classlib/TArray.h"
#include "toolbox/MacTypes.h"

#include <cstdint>

// Descriptor kinds: which request fields must match.
enum : uint32_t {
    kPDBMatchId = 0x10000001,
    kPDBMatchIdByte = 0x10000003,
    kPDBMatchIdKey = 0x10000005,
    kPDBMatchIdByteKey = 0x10000007,
};

// Block classes (descriptor flags) and the request masks that select them.
enum : uint32_t {
    kPDBMasking1 = 0x3, // request 1 raw, 2 converted
    kPDBGamma1 = 0x8,
    kPDBMasking2 = 0x30, // request 16 raw, 32 converted
    kPDBGamma2 = 0x80,
    kPDBCurveBlock = 0x10000,
};

constexpr uint32_t kPDBMaskingValues = 28; // 27 coefficients, then the scale
constexpr uint32_t kPDBMaskingCoefficients = 27;

struct SPDBDesc {
    uint32_t kind;
    uint16_t id;  // 0 flatbed, 1 film
    uint32_t key; // 1 one channel, 2 three channels
    uint8_t byte; // film: 1 negative, 0 positive
    uint32_t flags;
    Str63 fileName;
    uint32_t offset;
    uint32_t size;
    uint32_t swapUnit; // 0 none, 1 16-bit units, else 32-bit units
};

struct SPDBHeader {
    uint32_t kind;
    uint16_t id;
    uint32_t key;
    uint8_t byte;
    uint32_t mask;
};

// One row of the model's table: the file is named by a string list and item.
struct SDDParamRow {
    uint32_t kind;
    uint16_t id;
    uint32_t key;
    uint8_t byte;
    uint32_t flags;
    int16_t stringListID;
    int16_t item;
    uint32_t offset;
    uint32_t size;
    uint32_t swapUnit;
};

extern const SDDParamRow sDDParam[];
extern const uint32_t sNumOfDDP;

struct SFileData {
    Str63 fileName;
    unsigned char* bytes; // null once released
    uint32_t length;
};

class CParamDB {
public:
    // Destroys the current store first and becomes the current one.
    CParamDB();
    ~CParamDB();
    CParamDB(const CParamDB&) = delete;
    CParamDB& operator=(const CParamDB&) = delete;

    static CParamDB* GetDB() { return sCurrent; }

    void AddData(const SPDBDesc& desc);
    // A pointer into the store (valid until the slot's file changes or the store goes), or
    // null: no descriptor matches, the file is missing or damaged, the block lies outside it,
    // or a masking set has a scale of 0.
    void* GetData(const SPDBHeader& request);
    // Loads the descriptor's file into the slot its flags select; throws on failure.
    void LoadParamFile(SPDBDesc* desc);
    // Turns every block of the file that has a swap unit into host order; blocks that do not
    // lie within `length` bytes are left alone.
    void DoSwap(const unsigned char* fileName, unsigned char* bytes, uint32_t length);

private:
    struct Slot {
        Str63 name{};
        unsigned char* bytes = nullptr;
        uint32_t length = 0;
        bool Holds(const unsigned char* file) const;
    };

    void Release(Slot& slot, const Slot& other);
    void* BlockIn(const Slot& slot, const SPDBDesc& desc) const;
    void* ConvertMasking(const unsigned char* block);

    static CParamDB* sCurrent;

    short mVRefNum = 0;
    long mDirID = 0;
    TArray<SPDBDesc> mDescs;
    uint16_t mConverted[kPDBMaskingCoefficients] = {};
    Slot mSlotA; // masking and gamma files
    Slot mSlotB; // curve-point block file
    TArray<SFileData> mCache;
};
