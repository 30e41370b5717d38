// Borrowing the scanner from the background button monitor for a scope.
//
// The monitor keeps its own connection to the scanner to poll the front-panel buttons, and the
// scanner serves one connection at a time. The guard asks the monitor to let go on
// construction and, when it may go on, tells it at its end that it may take the scanner back.
#pragma once

class StBMInit {
public:
    // Asks the monitor when the device needs it; *ok (when not null) receives whether the
    // scanner is free to use: the monitor let go, no monitor runs, or none needs asking.
    explicit StBMInit(unsigned char* ok);
    // Gives the scanner back when the request went through.
    ~StBMInit();
    StBMInit(const StBMInit&) = delete;
    StBMInit& operator=(const StBMInit&) = delete;

    // Whether this guard owes the monitor a give-back.
    bool IsConnected() const { return mConnected; }

private:
    bool mConnected = false;
};
