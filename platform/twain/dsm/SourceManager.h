// fvdsm: a small TWAIN source manager for our host tool and the tests.
//
// It behaves as TWAIN 2 source managers on Linux do wherever an application or a source can
// tell. One application at a time opens it (DAT_PARENT MSG_OPENDSM), receives an id and finds
// DF_DSM2 added to its identity. Opening it walks the data-source folder
// (fv::folders::TwainDataSourcesDir: $FV_TWAIN_DIR, else /usr/local/lib/twain) and everything
// below it, passing over symbolic links, for regular files whose names contain ".ds" and that
// are shared objects of this machine exporting DS_Entry, and asks each for its identity.
// DAT_IDENTITY lists them (MSG_GETFIRST, MSG_GETNEXT, MSG_GETDEFAULT) and opens and closes them
// (MSG_OPENDS, MSG_CLOSEDS); a source that declares DF_DS2 receives the manager's entry points
// (DAT_ENTRYPOINT) before it opens. When opening fails, the manager asks the source for its
// DAT_STATUS before unloading it and reports that condition. An application asks
// DAT_ENTRYPOINT for the memory functions with which it frees what sources hand it and
// registers a callback per source (DAT_CALLBACK MSG_REGISTER_CALLBACK); a source's
// notifications (DG_CONTROL / DAT_NULL / MSG_XFERREADY, MSG_CLOSEDSREQ, MSG_CLOSEDSOK,
// MSG_DEVICEEVENT, addressed to the application) reach that callback. Without a callback the
// manager keeps the last notification and hands it to the application's next DAT_EVENT
// MSG_PROCESSEVENT for that source, in TW_EVENT.TWMessage with TWRC_DSEVENT. The older
// MSG_INVOKE_CALLBACK is refused (TWCC_BADPROTOCOL). Every other triplet addressed to an open
// source is handed to it; one addressed to a source that is not open fails with
// TWCC_OPERATIONERROR. Triplets out of sequence fail with TWCC_SEQERROR; DAT_STATUS without a
// destination reports the manager's last condition.
#pragma once

#include "twain/TWAIN.h"

extern "C" TW_UINT16 DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 DG, TW_UINT16 DAT,
                               TW_UINT16 MSG, TW_MEMREF data);
