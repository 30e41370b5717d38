// A stand-in data source for the source manager's tests: it answers its identity, keeps the
// entry points it is given, opens and closes, and for private triplets of DAT_CUSTOMBASE
// reports what it received or sends a notification through its manager. It refuses to open
// for a host named "Refused Host", with TWCC_CHECKDEVICEONLINE for the next DAT_STATUS.
#include "twain/TWAIN.h"

#include <cstring>

namespace {

// MSG of the private triplets (DG_CONTROL / DAT_CUSTOMBASE).
constexpr TW_UINT16 kMsgSendCallback = 0x8001;    // data: the TW_UINT16 message to send
constexpr TW_UINT16 kMsgReport = 0x8002;          // data: TW_UINT32[3] filled as below
constexpr TW_UINT16 kMsgSendOldCallback = 0x8003; // data: as kMsgSendCallback, the old triplet

TW_IDENTITY sIdentity;
TW_IDENTITY sApp;
TW_UINT16 sCondition = TWCC_SUCCESS;
TW_ENTRYPOINT sEntry;
bool sHasEntry = false;
bool sOpen = false;

void PutText(TW_STR32& field, const char* text) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text, sizeof field - 1);
}

TW_UINT16 Identity(pTW_IDENTITY origin, TW_UINT16 MSG, pTW_IDENTITY identity) {
    switch (MSG) {
    case MSG_GET: {
        const TW_UINT32 id = identity->Id;
        std::memset(identity, 0, sizeof *identity);
        identity->Id = id;
        identity->ProtocolMajor = 2;
        identity->SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
        PutText(identity->Manufacturer, "Test Maker");
        PutText(identity->ProductFamily, "Fakes");
        PutText(identity->ProductName, "Fake Source");
        return TWRC_SUCCESS;
    }
    case MSG_OPENDS:
        if (sOpen)
            return TWRC_FAILURE;
        if (origin && std::strcmp(origin->ProductName, "Refused Host") == 0) {
            sCondition = TWCC_CHECKDEVICEONLINE;
            return TWRC_FAILURE;
        }
        sIdentity = *identity;
        sApp = origin ? *origin : TW_IDENTITY{};
        sOpen = true;
        return TWRC_SUCCESS;
    case MSG_CLOSEDS:
        sOpen = false;
        return TWRC_SUCCESS;
    default:
        return TWRC_FAILURE;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) TW_UINT16
DS_Entry(pTW_IDENTITY origin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
    if (DG != DG_CONTROL)
        return TWRC_FAILURE;
    if (DAT == DAT_IDENTITY)
        return data ? Identity(origin, MSG, static_cast<pTW_IDENTITY>(data)) : TWRC_FAILURE;
    if (DAT == DAT_STATUS && MSG == MSG_GET && data) {
        static_cast<TW_STATUS*>(data)->ConditionCode = sCondition;
        sCondition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    if (DAT == DAT_ENTRYPOINT && MSG == MSG_SET) {
        sEntry = *static_cast<const TW_ENTRYPOINT*>(data);
        sHasEntry = true;
        return TWRC_SUCCESS;
    }
    if (DAT == DAT_CUSTOMBASE && MSG == kMsgSendCallback) {
        if (!sHasEntry)
            return TWRC_FAILURE;
        const TW_UINT16 message = *static_cast<const TW_UINT16*>(data);
        return sEntry.DSM_Entry(&sIdentity, &sApp, DG_CONTROL, DAT_NULL, message, nullptr);
    }
    if (DAT == DAT_CUSTOMBASE && MSG == kMsgSendOldCallback) {
        if (!sHasEntry)
            return TWRC_FAILURE;
        TW_CALLBACK callback{};
        callback.Message = static_cast<TW_INT16>(*static_cast<const TW_UINT16*>(data));
        return sEntry.DSM_Entry(&sIdentity, nullptr, DG_CONTROL, DAT_CALLBACK, MSG_INVOKE_CALLBACK,
                                &callback);
    }
    if (DAT == DAT_CUSTOMBASE && MSG == kMsgReport) {
        // The caller's id, whether entry points came, and this source's own id.
        auto* report = static_cast<TW_UINT32*>(data);
        report[0] = origin ? origin->Id : 0;
        report[1] = sHasEntry ? 1 : 0;
        report[2] = sIdentity.Id;
        return TWRC_SUCCESS;
    }
    return TWRC_FAILURE;
}
