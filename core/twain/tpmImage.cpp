// The image and transfer triplets. Each needs an open source with its scan controller.
#include "core/twain/tpm.h"

TW_UINT16 tpm::SetupMemGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return RefuseUnopened();
}

TW_UINT16 tpm::PendingGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return RefuseUnopened();
}

TW_UINT16 tpm::PendingEndXfer(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return RefuseUnopened();
}

TW_UINT16 tpm::PendingReset(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return RefuseUnopened();
}

TW_UINT16 tpm::ImageInfoGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return RefuseUnopened();
}

TW_UINT16 tpm::ImageLayoutGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return RefuseUnopened();
}

TW_UINT16 tpm::ImageLayoutGetDefault(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return RefuseUnopened();
}

TW_UINT16 tpm::ImageLayoutReset(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return RefuseUnopened();
}

TW_UINT16 tpm::ImageLayoutSet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return RefuseUnopened();
}

TW_UINT16 tpm::ImageMemXferGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return RefuseUnopened();
}

TW_UINT16 tpm::ImageNativeXferGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return RefuseUnopened();
}

TW_UINT16 tpm::ImageFileXferGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return RefuseUnopened();
}
