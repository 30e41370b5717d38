// The data source's window base. For now: the class-wide state the controller relies on (set
// up on enabling, cleaned up on disabling, the click-in-content flag the idle task respects)
// and the event pump that keeps the windows alive while the main thread waits for something
// else.
#pragma once

class CFVWindow {
public:
    // Class-wide set-up before any window of the data source is made.
    static void Initialize();
    // Class-wide clean-up; forgets a click in progress.
    static void Terminate();
    // True while a mouse click is being passed to a window's content.
    static bool IsClickContent() { return sClickContent; }
    static void SetClickContent(bool passing) { sClickContent = passing; }

    // Takes at most one pending event, waiting at most a millisecond, and dispatches it.
    static void ProcessEvent();

private:
    static bool sClickContent;
};
