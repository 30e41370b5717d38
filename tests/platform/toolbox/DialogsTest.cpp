/*
 * Runs standard alerts to their end without a user. The call does not return until something
 * answers, so a test posts its keys beforehand, lets a filter post a click or answer from inside
 * the alert's event loop, or leaves it to the modal time-out. Simulated time makes that wait
 * short. The cases go through one helper and one parameter record, and after each test no window
 * may be left.
 */
#include "toolbox/Dialogs.h"

#include "platform/toolbox/UiTestSupport.h"
#include "toolbox/Clock.h"
#include "toolbox/Timer.h"

#include <gtest/gtest.h>

namespace {

using fv::test::PStr;

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FlushEventQueue(GetMainEventQueue());
        // In ticks, 60 to a second, so about ten simulated seconds. This is what ends an alert
        // that gets no answer.
        fv::dialogs::SetModalTimeout(600);
        // Fills the whole record, so the cancel button has to be added after it or it would be
        // overwritten.
        GetStandardAlertDefaultParams(&params_, 0);
        params_.cancelText = kAlertDefaultCancelText;
        params_.cancelButton = kAlertStdAlertCancelButton;
    }
    void TearDown() override {
        // The setting outlives the fixture, so it is put back for the tests that run next in the
        // process.
        fv::dialogs::SetModalTimeout(0);
        FlushEventQueue(GetMainEventQueue());
        EXPECT_EQ(GetWindowList(), nullptr);
    }

    SInt16 Run(ModalFilterUPP filter = nullptr) {
        // Set on each run, so a filter from an earlier run is not called again.
        params_.filterProc = filter;
        SInt16 item = 0;
        EXPECT_EQ(StandardAlert(kAlertCautionAlert, PStr("Something happened."),
                                PStr("And here is why."), &params_, &item),
                  noErr);
        return item;
    }

    // A member, so it is in force before SetUp and until after TearDown.
    fv::clock::ScopedSimulatedTime simulated_;
    AlertStdAlertParamRec params_{};
};

TEST_F(DialogsTest, PostedKeysAnswerTheAlert) {
    struct Case {
        unsigned char ch;
        UInt32 modifiers;
        SInt16 item;
    };
    // Return (13) and Enter (3) take the OK button; Escape (27) and command-period take Cancel.
    const Case cases[] = {
        {13, 0, kAlertStdAlertOKButton},
        {3, 0, kAlertStdAlertOKButton},
        {27, 0, kAlertStdAlertCancelButton},
        {'.', cmdKey, kAlertStdAlertCancelButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ch);
        fv::test::PostKeyDown('x'); // other keys do nothing
        fv::test::PostKeyDown(c.ch, c.modifiers);
        EXPECT_EQ(Run(), c.item);
    }
}

TEST_F(DialogsTest, APostedClickOnAButtonAnswersTheAlert) {
    // The filter finds the alert's buttons and clicks the one asked for, as a user would.
    static DialogItemIndex sTarget = 0;
    // The filter is called again and again while the alert runs; this keeps it to one click per
    // alert. It is static, like the target, because a filter is a plain function pointer without
    // captures.
    static bool sPosted = false;
    auto filter = [](DialogRef dialog, EventRecord*, DialogItemIndex*) -> Boolean {
        if (sPosted)
            return false;
        ControlRef button = nullptr;
        EXPECT_EQ(GetDialogItemAsControl(dialog, sTarget, &button), noErr);
        Rect r{};
        GetControlBounds(button, &r);
        // Five pixels in from the corner of the button's bounds, clear of its edge.
        fv::test::PostClick(GetDialogWindow(dialog), short(r.left + 5), short(r.top + 5));
        sPosted = true;
        // Leaves the event to the alert, so it is the alert's own handling of the posted click
        // that picks the button.
        return false;
    };
    for (DialogItemIndex target : {kAlertStdAlertCancelButton, kAlertStdAlertOKButton}) {
        sTarget = target;
        sPosted = false;
        EXPECT_EQ(Run(filter), target);
    }
}

TEST_F(DialogsTest, WithoutACancelButtonEscapeDoesNothingAndTheTimeOutAnswers) {
    params_.cancelText = nullptr;
    params_.cancelButton = 0;
    fv::test::PostKeyDown(27);
    const UInt32 start = TickCount();
    EXPECT_EQ(Run(), kAlertStdAlertOKButton);
    // Had Escape closed the alert, far fewer than 600 ticks would have passed.
    EXPECT_GE(TickCount() - start, 600u);
    // With a cancel button the time-out takes it.
    const PStr stop("Stop");
    // The record holds only a pointer to the text, so the string needs a name and has to live
    // until the alert has run.
    params_.cancelText = stop;
    params_.cancelButton = kAlertStdAlertCancelButton;
    EXPECT_EQ(Run(), kAlertStdAlertCancelButton);
}

TEST_F(DialogsTest, TheFilterSeesEventsFirstAndCanAnswer) {
    static int sSeen = 0;
    sSeen = 0;
    auto filter = [](DialogRef dialog, EventRecord* event, DialogItemIndex* item) -> Boolean {
        EXPECT_NE(GetDialogFromWindow(GetDialogWindow(dialog)), nullptr);
        if (event->what != keyDown)
            return false;
        ++sSeen;
        *item = kAlertStdAlertCancelButton;
        // True ends the alert with the item stored above. Return by itself would have chosen OK,
        // so getting Cancel proves that the filter came first.
        return true;
    };
    fv::test::PostKeyDown(13);
    EXPECT_EQ(Run(filter), kAlertStdAlertCancelButton);
    EXPECT_EQ(sSeen, 1);
    SInt16 item = 0;
    // An unknown alert type is refused, and so, with a valid type, is a null pointer for the
    // answer.
    EXPECT_EQ(StandardAlert(7, PStr("x"), nullptr, nullptr, &item), paramErr);
    EXPECT_EQ(StandardAlert(kAlertNoteAlert, PStr("x"), nullptr, nullptr, nullptr), paramErr);
}

} // namespace
