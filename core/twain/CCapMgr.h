// The capability store: every setting of the data source as a capability object, built at
// MSG_OPENDS from the descriptor table and deleted at MSG_CLOSEDS. The rest of the data source
// reads and writes settings by capability id through the static value functions, which act on
// the one store that exists at a time.
#pragma once

#include "classlib/TArray.h"
#include "core/twain/CCapability.h"

#include <cstdint>

// One row of the descriptor table.
struct SMakeCapParam {
    uint32_t capID;
    TW_UINT16 containerType;
    TW_UINT16 itemType;
    // The initial-value record: SCapOneValueInit's word for items of at most 4 bytes, the
    // item's bytes for wider ones, or one of the records below.
    const void* initial;
    uint8_t readOnly;
    CapHandlerProc handler;
};

struct SCapArrayInit {
    uint32_t count;
    const uint32_t* values;
};

struct SCapEnumInit {
    uint32_t count;
    uint32_t defaultIndex;
    uint32_t currentIndex;
    const uint32_t* values;
};

struct SCapRangeInit {
    uint32_t maxValue;
    uint32_t minValue;
    uint32_t step;
    uint32_t defaultValue;
    uint32_t currentValue;
};

// The item type of GetCapValue and SetCapValue that takes the word as the capability keeps it.
inline constexpr int16_t kAsStored = -1;

class CCapMgr : public TArray<CCapability*> {
public:
    // Becomes the store singleton.
    CCapMgr();
    // Deletes every capability; the singleton is cleared when it is this store.
    ~CCapMgr() override;

    static CCapMgr* GetCapMgr() { return sCurrentCapMgr; }

    // Adds one capability per row, in order. Any failure throws (TWRC_FAILURE, TWCC_LOWMEMORY).
    void MakeCapability(const SMakeCapParam* rows, uint32_t count);
    // Adds the capability of one row; a row of another container type adds nothing.
    void AddCapability(const SMakeCapParam* row);

    // The first capability with the id. Without one: null, or with mustExist a throw of
    // (TWRC_FAILURE, TWCC_BADCAP).
    static CCapability* GetCapability(uint32_t id, bool mustExist);

    // The current value word; 0 without a store. `type` -1 takes the word as it is, TWTY_FIX32
    // asks for a TW_FIX32 and any other type for an integer: the word is converted only when
    // the capability's item type and the request disagree about fixed point. A missing id
    // throws (TWRC_FAILURE, TWCC_BADCAP).
    static uint32_t GetCapValue(uint32_t id, int16_t type);
    // Converts as GetCapValue the other way and stores; no handler runs and the
    // application-setting flag stays. Nothing without a store.
    static void SetCapValue(uint32_t id, uint32_t value, int16_t type);
    // The default value word, converted as GetCapValue except that a fixed-point default asked
    // for as an integer is truncated as an unsigned number (negative values give 0).
    static uint32_t GetCapDefaultValue(uint32_t id, int16_t type);

    // The item bytes of a capability wider than a word (null without a store), and their
    // replacement. A capability of another kind throws (TWRC_FAILURE, TWCC_BADVALUE).
    static void* GetCapPtr(uint32_t id);
    static void SetCapPtr(uint32_t id, const void* bytes);

    static void SetAppSettingFlag(uint32_t id, uint8_t flag);
    // 0 without a store.
    static uint8_t GetAppSettingFlag(uint32_t id);

private:
    static CCapMgr* sCurrentCapMgr;
};
