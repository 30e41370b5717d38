// The lamp-off time of the preferences window: whole minutes, multiples of 4 from 4 to 56, in
// the field 'OfEd' with little arrows beside it. The value lives only in the field's text.
#include "core/messages/MessageCodes.h"
#include "ui/prefs/CPrefsWindow.h"

#include "classlib/LControl.h"
#include "core/messages/ShowMessage.h"
#include "toolbox/Timer.h"
#include "ui/framework/UIGuards.h"
#include "ui/framework/UUI.h"

#include <cstdlib>
#include <string>

namespace {

// Toward zero, to a multiple of the step.
long RoundedDown(long minutes) {
    return minutes / CPrefsWindow::kLampOffStep * CPrefsWindow::kLampOffStep;
}

} // namespace

long CPrefsWindow::LampOffFieldValue() {
    Str255 text{};
    UUI::GetDescriptor(this, kLampOffField, text);
    std::string digits(reinterpret_cast<const char*>(text + 1), text[0]);
    // Text that is no number counts as 0; a huge one is capped far above the range.
    const long long n = std::strtoll(digits.c_str(), nullptr, 10);
    if (n > 999999)
        return 999999;
    if (n < -999999)
        return -999999;
    return long(n);
}

void CPrefsWindow::SetLampOffFieldValue(long inValue) {
    const std::string digits = std::to_string(inValue);
    Str255 text{};
    fv::pstr::FromC(digits.c_str(), text);
    UUI::SetDescriptor(this, kLampOffField, text, true);
}

void CPrefsWindow::LampOffRangeMessage() {
    ShowMessage(kOutsideRangeErr, nullptr, 0, 0);
    UUI::SwitchTarget(this, kLampOffField);
}

bool CPrefsWindow::OnLampOffEdit() {
    const long n = LampOffFieldValue();
    const long r = RoundedDown(n);
    if (r < kLampOffMinimum) {
        LampOffRangeMessage();
        SetLampOffFieldValue(kLampOffMinimum);
        return true;
    }
    if (n > kLampOffMaximum) {
        LampOffRangeMessage();
        SetLampOffFieldValue(kLampOffMaximum);
        return true;
    }
    SetLampOffFieldValue(r);
    return n != r;
}

void CPrefsWindow::OnLampOffSpin(long inDirection) {
    // Held arrows step at most once per delay.
    UInt32 finalTicks = 0;
    Delay(kLampOffArrowDelay, &finalTicks);

    const long n = LampOffFieldValue();
    const bool up = inDirection > 0;
    const long stepped = up ? n + kLampOffStep : n - kLampOffStep;
    {
        StStopListener quiet(this);
        UUI::SetValue(this, kLampOffArrows, 0);
    }

    long shown = n;
    if (n > kLampOffMaximum) {
        if (up)
            LampOffRangeMessage();
        shown = kLampOffMaximum;
    } else if (n < kLampOffMinimum) {
        if (!up)
            LampOffRangeMessage();
        shown = kLampOffMinimum;
    } else if (n % kLampOffStep != 0) {
        shown = up ? RoundedDown(n) + kLampOffStep : RoundedDown(n);
    } else if (stepped >= kLampOffMinimum && stepped <= kLampOffMaximum) {
        shown = stepped;
    }
    SetLampOffFieldValue(shown);
    UpdatePort();
}
