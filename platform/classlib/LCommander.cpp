/*
 * Maintains the commander tree and the single target shared by all commanders. SwitchTarget moves
 * the target and records the path to it in each super-commander's mSubTarget; RestoreTarget
 * follows that path down again. Commands and keys start at one commander, pass its attachments,
 * and climb one level at a time until something handles them.
 */
#include "classlib/LCommander.h"

LCommander* LCommander::sTopCommander = nullptr;
LCommander* LCommander::sTarget = nullptr;

LCommander::LCommander() = default;

LCommander::LCommander(LCommander* inSuper) {
    SetSuperCommander(inSuper);
}

LCommander::~LCommander() {
    // The target moves up past this commander before it goes.
    if (sTarget && IsAbove(sTarget)) {
        if (LCommander* old = sTarget)
            old->DontBeTarget();
        for (LCommander* c = sTarget; c && c != mSuperCommander; c = c->mSuperCommander)
            c->mOnDuty = triState_Off;
        // Set directly instead of through SwitchTarget, so no commander can refuse the move;
        // without a super-commander there is no target afterwards.
        sTarget = mSuperCommander;
        if (sTarget)
            sTarget->BeTarget();
    }
    // Each deleted sub-commander takes itself off this list in its own destructor, which is what
    // ends the loop.
    while (mSubCommanders.GetCount() > 0)
        delete mSubCommanders[LArray::index_Last];
    if (mSuperCommander) {
        mSuperCommander->mSubCommanders.Remove(this);
        if (mSuperCommander->mSubTarget == this)
            mSuperCommander->mSubTarget = nullptr;
    }
    if (sTopCommander == this)
        sTopCommander = nullptr;
}

// A commander counts as above itself, and the callers rely on that.
bool LCommander::IsAbove(const LCommander* inCommander) const {
    for (const LCommander* c = inCommander; c; c = c->mSuperCommander) {
        if (c == this)
            return true;
    }
    return false;
}

void LCommander::SetSuperCommander(LCommander* inSuper) {
    // A new super at or below this commander would close the chain into a loop, and the upward
    // walks would not end.
    if (inSuper == mSuperCommander || (inSuper && IsAbove(inSuper)))
        return;
    if (mSuperCommander) {
        mSuperCommander->mSubCommanders.Remove(this);
        if (mSuperCommander->mSubTarget == this)
            mSuperCommander->mSubTarget = nullptr;
    }
    mSuperCommander = inSuper;
    if (inSuper)
        inSuper->mSubCommanders.AddItem(this);
}

void LCommander::SetLatentSub(LCommander* inSub) {
    if (!inSub || inSub->mSuperCommander == this)
        mSubTarget = inSub;
}

Boolean LCommander::SwitchTarget(LCommander* inNewTarget) {
    LCommander* old = sTarget;
    if (inNewTarget == old)
        return true;
    // Both sides are asked before anything changes, so a refusal leaves the old target fully in
    // place.
    if (old && !old->AllowDontBeTarget(inNewTarget))
        return false;
    if (inNewTarget && !inNewTarget->AllowBeTarget(old))
        return false;
    if (old) {
        // With A and B under one window, moving from A to B makes A latent and stops at the
        // window, which is above B and stays on duty.
        old->DontBeTarget();
        // Commanders that are not above the new target go latent.
        for (LCommander* c = old; c && !(inNewTarget && c->IsAbove(inNewTarget));
             c = c->mSuperCommander)
            c->mOnDuty = triState_Latent;
    }
    sTarget = inNewTarget;
    for (LCommander* c = inNewTarget; c; c = c->mSuperCommander) {
        c->mOnDuty = triState_On;
        if (c->mSuperCommander)
            c->mSuperCommander->mSubTarget = c;
    }
    // The path ends at the target, so an older latent branch below it is forgotten.
    if (inNewTarget)
        inNewTarget->mSubTarget = nullptr;
    if (inNewTarget)
        inNewTarget->BeTarget();
    return true;
}

void LCommander::RestoreTarget() {
    LCommander* target = this;
    // With no latent sub-commander the loop does not run and this commander itself becomes the
    // target.
    while (target->mSubTarget)
        target = target->mSubTarget;
    SwitchTarget(target);
}

Boolean LCommander::ProcessCommand(CommandT inCommand, void* ioParam) {
    if (!ExecuteAttachments(inCommand, ioParam))
        return true;
    return ObeyCommand(inCommand, ioParam);
}

Boolean LCommander::ObeyCommand(CommandT inCommand, void* ioParam) {
    // Goes through ProcessCommand, not ObeyCommand, so the super-commander's attachments get their
    // turn too.
    return mSuperCommander ? mSuperCommander->ProcessCommand(inCommand, ioParam) : false;
}

Boolean LCommander::ProcessKeyPress(const EventRecord& inKeyEvent) {
    if (!ExecuteAttachments(msg_KeyPress, const_cast<EventRecord*>(&inKeyEvent)))
        return true;
    return HandleKeyPress(inKeyEvent);
}

Boolean LCommander::HandleKeyPress(const EventRecord& inKeyEvent) {
    return mSuperCommander ? mSuperCommander->ProcessKeyPress(inKeyEvent) : false;
}

Boolean LCommander::AllowBeTarget(LCommander*) {
    return true;
}

Boolean LCommander::AllowDontBeTarget(LCommander*) {
    return true;
}
