// What the scan controller asks of its progress dialogs and of the window classes it cannot
// name: the window framework sits above the controller and implements these, so that the
// controller reaches its windows through the class registrar and this narrow link alone.
#pragma once

// The film progress dialog's set-up, which the controller runs for each film scan made with
// the user interface.
class CScanProgressLink {
public:
    virtual ~CScanProgressLink() = default;
    // The whole set-up of a new dialog: the information lines, their fitting and choice, and
    // the expanded or collapsed form.
    virtual void SetUpFilmProgress(bool inAdvancedMode) = 0;
    // The information lines alone, for a dialog that is reused.
    virtual void DrawFilmProgressText() = 0;
};

// What the controller asks of the main scanning window, which it cannot name.
class CMainWindowLink {
public:
    virtual ~CMainWindowLink() = default;
    // Whether the window shows its advanced page.
    virtual bool IsAdvancedMode() const = 0;
    // Writes the window's settings file (its own record, the capability block and the
    // language record) before the window is closed at the host's disable.
    virtual void SaveSettingUIFile(unsigned char resetMultiCrop) = 0;
};

namespace fv::ui {

// The window framework adds the functions that register its window classes when it is loaded;
// the controller runs them with the class library's own registrations.
using ClassRegistration = void (*)();
void AddClassRegistration(ClassRegistration inRegistration);
void RunClassRegistrations();

} // namespace fv::ui
