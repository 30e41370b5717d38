// fvdsm: a small TWAIN source manager for our host tool and the tests.
//
// One application at a time opens it (DAT_PARENT MSG_OPENDSM) and receives an id. Opening it
// scans the data-source folder (fv::folders::TwainDataSourcesDir) and everything below it for
// regular files whose names end in ".ds" and that export DS_Entry, as TWAIN source managers on
// Linux do, and asks each for its identity. DAT_IDENTITY lists them (MSG_GETFIRST,
// MSG_GETNEXT, MSG_GETDEFAULT) and opens and closes them (MSG_OPENDS, MSG_CLOSEDS); a source
// that declares DF_DS2 receives the manager's entry points (DAT_ENTRYPOINT) before it opens.
// An application asks DAT_ENTRYPOINT for the memory functions with which it frees what
// sources hand it, registers a callback per source (DAT_CALLBACK MSG_REGISTER_CALLBACK), and
// receives through it the messages a source sends (MSG_INVOKE_CALLBACK). Every other triplet
// addressed to an open source is handed to it. Triplets out of sequence fail with
// TWCC_SEQERROR, unknown destinations with TWCC_BADDEST; DAT_STATUS without a destination
// reports the manager's last condition.
#pragma once

#include "twain/TWAIN.h"

extern "C" TW_UINT16 DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 DG, TW_UINT16 DAT,
                               TW_UINT16 MSG, TW_MEMREF data);
