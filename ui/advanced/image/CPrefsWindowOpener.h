// Opens the preferences window on a record; the window broadcasts 'APre' with the edited
// record to the listener when it is closed with OK, and nothing when it is cancelled. False
// when the window cannot be made. The main window provides it to the advanced page.
#pragma once

struct SPrefsData;
class LListener;

class CPrefsWindowOpener {
public:
    virtual ~CPrefsWindowOpener() = default;
    virtual bool OpenPrefsWindow(const SPrefsData& data, LListener* listener) = 0;
};
