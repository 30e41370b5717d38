// The data source's window base. For now: the event pump that keeps the windows alive while
// the main thread waits for something else.
#pragma once

class CFVWindow {
public:
    // Takes at most one pending event, waiting at most a millisecond, and dispatches it.
    static void ProcessEvent();
};
