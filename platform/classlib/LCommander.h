// The commander chain: commanders form a tree under the top commander; one of them is the
// target, which receives keys and commands first. A command or key a commander does not
// handle goes up to its super-commander.
//
// The target and every commander above it are on duty; a commander that lost the target keeps
// its sub-commander on the chain as its latent target, so RestoreTarget can return to it. A
// commander owns its sub-commanders and deletes them with itself.
#pragma once

#include "classlib/LAttachable.h"
#include "classlib/PP_Types.h"
#include "classlib/TArray.h"
#include "toolbox/Events.h"

class LCommander : public virtual LAttachable {
public:
    LCommander();
    explicit LCommander(LCommander* inSuper);
    ~LCommander() override;

    static void SetTopCommander(LCommander* inCommander) { sTopCommander = inCommander; }
    static LCommander* GetTopCommander() { return sTopCommander; }
    static LCommander* GetTarget() { return sTarget; }
    // Makes the commander (or nobody, with null) the target; false when the old or the new
    // target refuses.
    static Boolean SwitchTarget(LCommander* inNewTarget);

    LCommander* GetSuperCommander() const { return mSuperCommander; }
    virtual void SetSuperCommander(LCommander* inSuper);
    const TArray<LCommander*>& GetSubCommanders() const { return mSubCommanders; }
    Boolean IsTarget() const { return sTarget == this; }
    Boolean IsOnDuty() const { return mOnDuty == triState_On; }
    ETriState GetOnDuty() const { return mOnDuty; }
    // The sub-commander that held (or holds) the target below this one.
    LCommander* GetLatentSub() const { return mSubTarget; }
    void SetLatentSub(LCommander* inSub);
    // Makes the deepest latent commander below this one the target again.
    void RestoreTarget();

    // Attachments see the command first (its number is their message); then ObeyCommand.
    virtual Boolean ProcessCommand(CommandT inCommand, void* ioParam = nullptr);
    // Default: the super-commander processes it; false at the top.
    virtual Boolean ObeyCommand(CommandT inCommand, void* ioParam = nullptr);
    // Attachments see the key as msg_KeyPress first; then HandleKeyPress.
    virtual Boolean ProcessKeyPress(const EventRecord& inKeyEvent);
    // Default: the super-commander processes it; false at the top.
    virtual Boolean HandleKeyPress(const EventRecord& inKeyEvent);

protected:
    virtual Boolean AllowBeTarget(LCommander* inOldTarget);
    virtual Boolean AllowDontBeTarget(LCommander* inNewTarget);
    virtual void BeTarget() {}
    virtual void DontBeTarget() {}

private:
    bool IsAbove(const LCommander* inCommander) const;

    static LCommander* sTopCommander;
    static LCommander* sTarget;

    LCommander* mSuperCommander = nullptr;
    TArray<LCommander*> mSubCommanders;
    LCommander* mSubTarget = nullptr;
    ETriState mOnDuty = triState_Off;
};
