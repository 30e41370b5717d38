// A tab group: the Tab key moves the keyboard target to the next of the group's
// sub-commanders that takes it (Shift-Tab to the one before), in the order they joined, and
// round again. A sub-commander takes the keyboard when it answers msg_TabSelect.
#pragma once

#include "classlib/LCommander.h"
#include "classlib/LView.h"

constexpr CommandT msg_TabSelect = 201;

class LTabGroup : public LCommander {
public:
    explicit LTabGroup(LCommander* inSuper);

    // Makes the commander (an edit field, a list) one of the group's, after those it has.
    void AddMember(LCommander* inMember);

    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    // Moves the target on (or back); false when no other member takes it.
    Boolean RotateTarget(Boolean inBackward);
};

// A tab group in a layout: a view whose edit fields and lists (at any depth) are the group's
// members, so Tab goes round them in the order the layout names them.
class LTabGroupView : public LView, public LTabGroup {
public:
    static constexpr ClassIDT class_ID = 'tbgv';

    LTabGroupView(const SPaneInfo& inPaneInfo, LCommander* inSuper);
    explicit LTabGroupView(LStream* inStream);
};
