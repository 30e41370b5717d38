/*
 * Keeps a list of subpanes and passes drawing, moving, searching and state changes down to them.
 * Drawing walks the list forwards and hit testing walks it backwards, so the pane drawn last is
 * hit first. The show, hide, enable, disable and activation hooks all meet in StateChanged.
 */
#include "classlib/LView.h"

#include <algorithm>

LView::LView(const SPaneInfo& inPaneInfo) : LPane(inPaneInfo) {}

LView::LView(LStream* inStream) : LPane(inStream) {}

LView::~LView() {
    DeleteAllSubPanes();
}

void LView::AddSubPane(LPane* inSub) {
    // A pane is listed once, however often it is added, so one pass draws and moves it once.
    if (std::find(mSubPanes.begin(), mSubPanes.end(), inSub) == mSubPanes.end())
        mSubPanes.push_back(inSub);
}

void LView::RemoveSubPane(LPane* inSub) {
    std::erase(mSubPanes, inSub);
}

void LView::DeleteAllSubPanes() {
    // Each subpane leaves this view as it goes.
    while (!mSubPanes.empty())
        delete mSubPanes.back();
}

LPane* LView::FindPaneByID(PaneIDT inPaneID) {
    if (mPaneID == inPaneID)
        return this;
    for (LPane* sub : mSubPanes) {
        if (LPane* found = sub->FindPaneByID(inPaneID))
            return found;
    }
    return nullptr;
}

LPane* LView::FindSubPaneHitBy(SInt32 inHorizPort, SInt32 inVertPort) const {
    for (auto it = mSubPanes.rbegin(); it != mSubPanes.rend(); ++it) {
        if (LPane* hit = (*it)->FindSubPaneHitBy(inHorizPort, inVertPort))
            return hit;
    }
    return LPane::FindSubPaneHitBy(inHorizPort, inVertPort);
}

void LView::Draw(RgnHandle inSuperDrawRgn) {
    if (!IsVisible())
        return;
    LPane::Draw(inSuperDrawRgn);
    // Walks a copy, because a subpane that changes mSubPanes while drawing would invalidate
    // iterators into the live list.
    for (LPane* sub : std::vector<LPane*>(mSubPanes))
        sub->Draw(inSuperDrawRgn);
}

void LView::MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh) {
    LPane::MoveBy(inHorizDelta, inVertDelta, inRefresh);
    for (LPane* sub : mSubPanes)
        sub->MoveBy(inHorizDelta, inVertDelta, inRefresh);
}

void LView::StateChanged() {
    for (LPane* sub : std::vector<LPane*>(mSubPanes))
        sub->SuperStateChanged();
}

void LView::SuperStateChanged() {
    // The view's own part runs first, then the news goes one level down; a subpane that is a view
    // does the same, so the change reaches the whole tree.
    LPane::SuperStateChanged();
    StateChanged();
}

void LView::ShowSelf() {
    StateChanged();
}
void LView::HideSelf() {
    StateChanged();
}
void LView::EnableSelf() {
    StateChanged();
}
void LView::DisableSelf() {
    StateChanged();
}
void LView::ActivateSelf() {
    StateChanged();
}
void LView::DeactivateSelf() {
    StateChanged();
}
