// Builds panes from a layout stream, class id by class id.
//
// A layout is a tree of objects. Each object is written as its class id (32 bits), the length
// of its own data (32 bits), the data the class's stream constructor reads, the number of its
// subobjects (16 bits) and the subobjects. The registrar names the constructor of each class
// id; a subobject is made inside its parent when the parent is a view. An unknown class id, a
// class that reads more or less than its data, a count that runs past the stream or nesting
// deeper than 32 levels throws err_BadLayout and leaves nothing behind.
#pragma once

#include "classlib/LPane.h"

class LCommander;

constexpr ExceptionCode err_BadLayout = 'lay?';

class UReanimator {
public:
    // The resource's layout; the windows it makes get `inSuperCommander`. resNotFound is
    // thrown for a missing resource.
    // With a superview the layout's root is made inside it (a panel of a view); on a failure
    // what was made inside it is taken out again.
    static LPane* ReadObjects(OSType inResType, ResIDT inResID, LCommander* inSuperCommander,
                              LView* inSuperView = nullptr);
    static LPane* ObjectsFromStream(LStream* inStream, LCommander* inSuperCommander,
                                    LView* inSuperView = nullptr);

    // The commander windows made from a stream take as their super commander.
    static LCommander* GetDefaultCommander() { return sDefaultCommander; }

private:
    static LPane* ReadObject(LStream* inStream, int inDepth);

    static LCommander* sDefaultCommander;
};
