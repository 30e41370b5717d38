// A view: a pane that holds other panes. It owns its subpanes and deletes them with itself;
// drawing, showing, enabling and activating reach them through it.
#pragma once

#include "classlib/LPane.h"

#include <vector>

class LView : public LPane {
public:
    static constexpr ClassIDT class_ID = 'view';

    explicit LView(const SPaneInfo& inPaneInfo);
    explicit LView(LStream* inStream);
    ~LView() override;

    // Front to back is last to first: a later subpane lies over an earlier one.
    const std::vector<LPane*>& GetSubPanes() const { return mSubPanes; }
    virtual void AddSubPane(LPane* inSub);
    virtual void RemoveSubPane(LPane* inSub);
    void DeleteAllSubPanes();

    LPane* FindPaneByID(PaneIDT inPaneID) override;
    LPane* FindSubPaneHitBy(SInt32 inHorizPort, SInt32 inVertPort) const override;
    void Draw(RgnHandle inSuperDrawRgn) override;
    void MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh) override;
    void SuperStateChanged() override;

    // A view that clips its panes (a scroll area): what lies outside its frame is not drawn.
    void SetClipsSubPanes(bool inClips) { mClipsSubPanes = inClips; }
    bool ClipsSubPanes() const { return mClipsSubPanes; }

    // Calls the function for this view and every pane below it, depth first.
    template <typename F>
    void ForEachPane(F&& inFunc) {
        inFunc(static_cast<LPane*>(this));
        for (LPane* sub : std::vector<LPane*>(mSubPanes)) {
            if (auto* view = dynamic_cast<LView*>(sub))
                view->ForEachPane(inFunc);
            else
                inFunc(sub);
        }
    }

protected:
    // Tells every subpane that the view's visibility, enabling or activation changed.
    void StateChanged();
    void ShowSelf() override;
    void HideSelf() override;
    void EnableSelf() override;
    void DisableSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;

    std::vector<LPane*> mSubPanes;

private:
    bool mClipsSubPanes = false;
};
