// A capability object: one setting of the data source, answering the host's DAT_CAPABILITY
// triplets in TWAIN containers and keeping its value as one 32-bit word for the rest of the
// data source. The subclasses differ by the container they answer with.
//
// Containers are laid out as TWAIN's records on Linux: the fields follow the 16-bit item type
// without alignment (the one-value's item at offset 2). The containers a get allocates are the
// source manager's handles and belong to the host afterwards; the containers a host sends are
// read only as far as they reach.
#pragma once

#include "twain/DSMEntryPoints.h"
#include "twain/ItemTypes.h"
#include "twain/TWAIN.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class CCapability;

// When a capability's handler is called: before or after the host's get or set.
enum EMsg : uint16_t {
    kMsgBeforeGet = 0,
    kMsgBeforeSet = 1,
    kMsgAfterGet = 2,
    kMsgAfterSet = 3,
};

// Called around the host's get and set. True before an operation skips the object's own work;
// a refusal is a thrown CTwException.
using CapHandlerProc = bool (*)(EMsg, TW_CAPABILITY*, CCapability*);

class CCapability {
public:
    CCapability(uint32_t id, TW_UINT16 containerType, TW_UINT16 itemType, bool readOnly,
                CapHandlerProc handler);
    virtual ~CCapability() = default;
    CCapability(const CCapability&) = delete;
    CCapability& operator=(const CCapability&) = delete;

    // MSG_GET: a new container with the whole capability.
    virtual bool GetItem(TW_CAPABILITY* cap) = 0;
    // MSG_SET: sets the application-setting flag; subclasses call it once the host's container
    // type has passed their test.
    virtual bool SetItem(TW_CAPABILITY* cap);
    // MSG_GETCURRENT and MSG_GETDEFAULT.
    virtual void GetCurrentItem(TW_CAPABILITY* cap) = 0;
    virtual void GetDefaultItem(TW_CAPABILITY* cap) = 0;
    // MSG_RESET: the constraint a host set (a list, a range, an item type) back to the one the
    // capability was made with, then the current value back to the default, taken as a host's
    // set would take it (the handlers run), and the application-setting flag cleared. A
    // read-only capability throws (TWRC_FAILURE, TWCC_CAPBADOPERATION).
    virtual void ResetItem();
    // MSG_QUERYSUPPORT: the operations a host may send for this capability (TWQC_*).
    TW_INT32 GetSupportedOperations() const;
    // The value word the rest of the data source reads and writes.
    virtual uint32_t GetCurrentValue() const = 0;
    virtual void SetCurrentValue(uint32_t value) = 0;
    virtual uint32_t GetDefaultValue() const = 0;

    uint32_t GetCapID() const { return mCapID; }
    TW_UINT16 GetContainerType() const { return mContainerType; }
    // The item type of the last accepted MSG_SET, the declared one before.
    TW_UINT16 GetItemType() const { return mItemType; }
    void SetApplicationSettingFlag(uint8_t flag) { mAppSetting = flag != 0; }
    uint8_t GetApplicationSettingFlag() const { return mAppSetting ? 1 : 0; }

    // The size of one item of the type; 0 for a type without one.
    static uint32_t GetCapSize(TW_UINT16 type);
    // Stores the low GetCapSize(type) bytes of value (1, 2 or 4 bytes) at dst.
    static void CopyItem(uint32_t value, uint8_t* dst, TW_UINT16 type);
    // Fills a 32-bit item slot: the item in its first bytes, as the records lie on this
    // machine, and the bytes it does not use zero, so that a host reading the slot as a wider
    // integer reads the item's value.
    static void CopyItem(uint32_t value, uint32_t& dst, TW_UINT16 type);
    // Reads an item, sign-extended. With merge, src is a 32-bit slot and the item is the OR of
    // its 1- or 2-byte parts, so a host may put a small value in any part of the slot. Types
    // without a size of 1, 2 or 4 read 0.
    static void CopyItem(const uint8_t* src, uint32_t& dst, TW_UINT16 type, bool merge);
    // Copies GetCapSize(type) bytes.
    static void CopyItem(const uint8_t* src, uint8_t* dst, TW_UINT16 type);
    // The low 1 or 2 bytes sign-extended for 1- and 2-byte types; 4-byte values as they are;
    // 0 for other sizes.
    static uint32_t GetItemValue(uint32_t value, TW_UINT16 type);

    // Capability objects live in the support library's fixed blocks.
    static void* operator new(size_t size);
    static void operator delete(void* block) noexcept;

    // A one-value container of the item in its filled 32-bit slot, given to the host.
    static void GiveOneValue(TW_CAPABILITY* cap, TW_UINT16 itemType, uint32_t slot);

    // The container a host sent, locked for the scope. A missing container throws
    // (TWRC_FAILURE, TWCC_LOWMEMORY); a read beyond its end throws (TWRC_FAILURE,
    // TWCC_BADVALUE).
    class StHostContainer {
    public:
        explicit StHostContainer(const TW_CAPABILITY* cap);
        StHostContainer(const StHostContainer&) = delete;
        StHostContainer& operator=(const StHostContainer&) = delete;

        TW_UINT16 ItemType() const;
        uint32_t U32At(uint64_t offset) const;
        const uint8_t* Bytes(uint64_t offset, uint64_t length) const;
        // The bytes of `count` items of `itemSize` each from `offset`; an item type without a
        // size still counts a byte per item, so no count can reach past the container.
        const uint8_t* Items(uint64_t offset, uint32_t count, uint32_t itemSize) const;

    private:
        fv::twain::StHandleLock mLock;
    };

protected:
    bool IsReadOnly() const { return mReadOnly; }
    // Throws (TWRC_FAILURE, TWCC_CAPBADOPERATION) for a read-only capability: the host may
    // not change it.
    void RefuseIfReadOnly() const;
    // Throws (TWRC_FAILURE, TWCC_BADVALUE) for an item type whose items are not 1, 2 or 4
    // bytes: such items do not fit the 32-bit words these capabilities keep, and would be
    // handed back in containers too small for the type they declare.
    static void RefuseUnlessWordType(TW_UINT16 type);
    void SetItemType(TW_UINT16 type) { mItemType = type; }
    // Puts back the constraint the capability was made with; nothing by default.
    virtual void RestoreConstraint() {}
    // A fixed-point capability keeps its type: a host's whole number of another numeric type
    // is taken as the same number in fixed point. True, with `word` made the fixed-point word,
    // when the value was converted; a type that is no number is refused (TWRC_FAILURE,
    // TWCC_BADVALUE). `value` is the item as CopyItem read it (merged and sign-extended).
    bool TakeAsOwnFixed(TW_UINT16 hostType, uint32_t value, uint32_t& word) const;

public:
    // Runs the handler as around the host's get or set (the controller also runs it after
    // setting a value itself); false without a handler.
    bool CallHandler(EMsg msg, TW_CAPABILITY* cap);

protected:

    // A container being built for the host; freed unless handed over.
    class StNewContainer {
    public:
        // Throws (TWRC_FAILURE, TWCC_LOWMEMORY) when no handle can be had.
        explicit StNewContainer(uint64_t size);
        ~StNewContainer();
        StNewContainer(const StNewContainer&) = delete;
        StNewContainer& operator=(const StNewContainer&) = delete;

        uint8_t* At(size_t offset) const { return mData + offset; }
        void PutU16(size_t offset, uint16_t value) const;
        void PutU32(size_t offset, uint32_t value) const;
        // Gives the container to the host's record.
        void HandTo(TW_CAPABILITY* cap, TW_UINT16 containerType);

    private:
        TW_HANDLE mHandle = nullptr;
        uint8_t* mData = nullptr;
    };


    // What a host's set may change of the value, kept before the set: a handler that refuses
    // the stored value after the set gets it put back, so that a refused value never stays.
    using UndoProc = std::function<void()>;
    // Keeps this object's value; nothing by default.
    virtual UndoProc KeepValue() { return {}; }

    // Taken at the start of a set; AfterSet runs the after-set handler and, when it refuses,
    // puts back the value, the item type and the application-setting flag before the refusal
    // goes on to the host.
    class StKeepForRefusal {
    public:
        explicit StKeepForRefusal(CCapability& cap);
        StKeepForRefusal(const StKeepForRefusal&) = delete;
        StKeepForRefusal& operator=(const StKeepForRefusal&) = delete;
        bool AfterSet(TW_CAPABILITY* cap);

    private:
        CCapability& mCap;
        TW_UINT16 mItemType;
        bool mAppSetting;
        UndoProc mUndo;
    };

private:
    uint32_t mCapID;
    TW_UINT16 mContainerType;
    TW_UINT16 mItemType;
    // The item type of the descriptor, which a reset brings back.
    TW_UINT16 mDeclaredType;
    bool mReadOnly;
    CapHandlerProc mHandler;
    bool mAppSetting = false;
};
