/*
 * Joins a ShowDlog window to an abort-check attachment and steers it by messages alone: begin and
 * the Return-key setting at construction, a check for each IsAbort, the end message at
 * destruction.
 */
#include "core/messages/CAbortDialog.h"

#include "classlib/LControl.h"
#include "classlib/LWindow.h"
#include "core/messages/CAbortCheckAttachment.h"

CAbortDialog::CAbortDialog(short layout, short* err, unsigned char show, long abortPane,
                           unsigned char returnKeyAborts)
    : ShowDlog(layout, err, show) {
    // Must come before the messages below, which reach only attachments already added.
    AddAttachment(new CAbortCheckAttachment(msg_AnyMessage, true));
    LControl* control = nullptr;
    if (mWindow && abortPane != 0)
        control = dynamic_cast<LControl*>(mWindow->FindPaneByID(abortPane));
    ExecuteAttachments(msg_BeginAbortCheck, control);
    bool returnAborts = returnKeyAborts != 0;
    ExecuteAttachments(msg_ReturnKeyAborts, &returnAborts);
}

CAbortDialog::~CAbortDialog() {
    ExecuteAttachments(msg_EndAbortCheck, nullptr);
    RemoveAllAttachments();
}

bool CAbortDialog::IsAbort() {
    bool aborted = false;
    ExecuteAttachments(msg_CheckAbort, &aborted);
    return aborted;
}
