#include "classlib/UReanimator.h"

#include "classlib/LHandleStream.h"
#include "classlib/LView.h"
#include "classlib/LWindow.h"
#include "classlib/URegistrar.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <memory>

LCommander* UReanimator::sDefaultCommander = nullptr;

namespace {

constexpr int kMaxDepth = 32;

// Keeps the default view and commander of an outer read.
class StReadContext {
public:
    StReadContext() : view_(LPane::GetDefaultView()) {}
    ~StReadContext() { LPane::SetDefaultView(view_); }
    StReadContext(const StReadContext&) = delete;
    StReadContext& operator=(const StReadContext&) = delete;

private:
    LView* view_;
};

} // namespace

LPane* UReanimator::ReadObjects(OSType inResType, ResIDT inResID, LCommander* inSuperCommander,
                                LView* inSuperView) {
    Handle resource = GetResource(inResType, inResID);
    if (!resource)
        Throw_(resNotFound);
    // The stream reads a copy, so the resource stays as the Resource Manager keeps it.
    Handle copy = resource;
    if (HandToHand(&copy) != noErr || !copy)
        Throw_(memFullErr);
    LHandleStream stream(copy);
    return ObjectsFromStream(&stream, inSuperCommander, inSuperView);
}

LPane* UReanimator::ObjectsFromStream(LStream* inStream, LCommander* inSuperCommander,
                                      LView* inSuperView) {
    StReadContext context;
    LCommander* savedCommander = sDefaultCommander;
    sDefaultCommander = inSuperCommander;
    LPane::SetDefaultView(inSuperView);
    const size_t before = inSuperView ? inSuperView->GetSubPanes().size() : 0;
    // What a failed read left inside the superview goes again.
    auto takeBack = [&] {
        while (inSuperView && inSuperView->GetSubPanes().size() > before)
            delete inSuperView->GetSubPanes().back();
    };
    try {
        LPane* root = ReadObject(inStream, 0);
        sDefaultCommander = savedCommander;
        LPane::SetDefaultView(nullptr);
        return root;
    } catch (const LException& e) {
        sDefaultCommander = savedCommander;
        LPane::SetDefaultView(nullptr);
        takeBack();
        // A stream that ran short is a damaged layout.
        if (e.GetErrorCode() == eofErr)
            Throw_(err_BadLayout);
        throw;
    } catch (...) {
        sDefaultCommander = savedCommander;
        LPane::SetDefaultView(nullptr);
        takeBack();
        throw;
    }
}

LPane* UReanimator::ReadObject(LStream* inStream, int inDepth) {
    if (inDepth >= kMaxDepth)
        Throw_(err_BadLayout);
    UInt32 classID = 0;
    UInt32 dataLength = 0;
    *inStream >> classID >> dataLength;
    const SInt32 start = inStream->GetMarker();
    if (dataLength > UInt32(inStream->GetLength() - start))
        Throw_(err_BadLayout);
    LView* parent = LPane::GetDefaultView();
    std::unique_ptr<LPane> object(URegistrar::CreateObject(classID, inStream));
    if (!object || UInt32(inStream->GetMarker() - start) != dataLength)
        Throw_(err_BadLayout);
    // A window is the root of its panes, never inside another.
    if (parent && dynamic_cast<LWindow*>(object.get()))
        Throw_(err_BadLayout);
    // A parent that goes because of a later failure takes its subpanes with it; the root is
    // the one this call must delete.
    LPane* raw = object.get();
    if (parent)
        object.release();

    UInt16 count = 0;
    *inStream >> count;
    auto* view = dynamic_cast<LView*>(raw);
    if (count > 0 && !view)
        Throw_(err_BadLayout);
    for (UInt16 i = 0; i < count; ++i) {
        LPane::SetDefaultView(view);
        ReadObject(inStream, inDepth + 1);
    }
    LPane::SetDefaultView(parent);
    raw->FinishCreate();
    if (!parent)
        object.release();
    return raw;
}
