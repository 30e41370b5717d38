/*
 * Checks which alert a scanner or driver code produces and what the alert functions answer, mostly
 * by comparing texts with entries of the same string lists. Describe asks the description
 * functions directly, while later tests go through ShowMessage and DialogAlert, which run modal
 * windows on simulated time. The fixture registers the control classes, empties the event queue
 * and sets a time-out first, so that an alert nobody answers still returns. The last shown code,
 * the display switch, the time-out and the stored confirmation flags outlive a single call, so the
 * order of calls inside a test matters. The final two tests need no fixture and check string
 * formatting alone.
 */
#include "core/messages/ShowMessage.h"
#include "FrameworkFixture.h"
#include "classlib/LEventDispatcher.h"
#include "classlib/LWindow.h"
#include "classlib/StDialogHandler.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "core/support/CCommonRoutine.h"
#include "platform/toolbox/UiTestSupport.h"
#include "toolbox/Clock.h"
#include "toolbox/Dialogs.h"

#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Byte 0 of a Pascal string holds its length and the characters start at byte 1, so {2, 'O', 'K'}
// gives "OK". No terminator is looked for.
std::string PText(const unsigned char* p) {
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Entries of a string list count from 1. GetIndString gives an empty string for an entry that does
// not exist, so a wrong number shows up as "" and not as an error.
std::string Item(SInt16 list, SInt16 item) {
    Str255 text;
    GetIndString(text, list, item);
    return PText(text);
}

// The alert description of a code.
struct Description {
    bool show;
    std::string text;
    std::string explanation;
    short kind;
    unsigned char buttons;
};

// Sends negative codes to DriverError and zero or positive ones to ScannerError. The two text
// buffers are not initialised here, so both functions have to write them even for a code that
// shows nothing; otherwise PText would read leftover stack bytes.
Description Describe(short code, void* param = nullptr) {
    Str255 text;
    Str255 explanation;
    Description d{};
    unsigned short position = 0;
    d.show = code < 0
                 ? DriverError(code, text, explanation, &d.kind, &d.buttons, &position, param)
                 : ScannerError(code, text, explanation, &d.kind, &d.buttons, &position, param);
    // The position starts at 0, so this shows that the function set it, also for codes without an
    // alert.
    EXPECT_EQ(position, 0x300A);
    d.text = PText(text);
    d.explanation = PText(explanation);
    return d;
}

// Alerts that nobody answers end by the modal time-out, on simulated time: with the cancel
// button when there is one, else with the default button.
class Messages : public fv::test::FrameworkFixture {
protected:
    void SetUp() override {
        FrameworkFixture::SetUp();
        UControlRegistry::RegisterClasses();
        FlushEventQueue(GetMainEventQueue());
        // The last shown code survives from test to test. TextOnlyCopiesTheMessage and
        // StDisableErrNests expect 0 without resetting it themselves.
        fv::messages::ResetLastShownCode();
        fv::dialogs::SetModalTimeout(600);
        fv::messages::SetAlertsDisplayed(true);
    }
    // Puts the time-out and the display switch back so that later tests do not inherit them, and
    // drops events a test posted but no window read. The base fixture goes last, as it came first
    // in SetUp.
    void TearDown() override {
        fv::dialogs::SetModalTimeout(0);
        fv::messages::SetAlertsDisplayed(false);
        URegistrar::DisposeClassTable();
        FlushEventQueue(GetMainEventQueue());
        FrameworkFixture::TearDown();
    }
    // Posts a click in the box 'Chek' of confirmation window 303, which opens where it opened
    // before, then a key.
    void ClickBoxThenKey(bool tick, unsigned char key) {
        if (tick) {
            Point box{};
            {
                // This window serves only to turn the local point of the box into a global one.
                // Its block ends before the events are posted, so they stay in the queue for the
                // window that DialogAlert opens later.
                StDialogHandler probe(303, nullptr);
                probe.GetDialog()->Show();
                box = fv::test::GlobalOf(probe.GetDialog()->GetMacWindow(), 30, 76);
            }
            fv::test::PostMouse(kEventMouseDown, box);
            fv::test::PostMouse(kEventMouseUp, box);
        }
        // Key 0 stands for no key at all, which leaves the window to its time-out.
        if (key)
            fv::test::PostKeyDown(key);
    }
    // The confirmation flag as the settings file holds it; -1 when it holds none.
    int StoredFlag(short check) {
        FSSpec spec{};
        // 0xEE is neither 0 nor 1, so a read that reports success without filling the byte shows
        // up as 238 in the comparison.
        unsigned char flag = 0xEE;
        // Reads the file directly and not through IsAlertCheck, because that call stores a default
        // itself and would change what is being measured.
        if (GetPrefFileSpec(spec, false) != noErr || !GetResource(spec, 'AlCk', check, &flag, 1))
            return -1;
        return flag;
    }

    // Members are built in this order and destroyed in reverse, so time is simulated for the whole
    // life of the dispatcher.
    fv::clock::ScopedSimulatedTime time_;
    LEventDispatcher dispatcher_;
};

} // namespace

// Several codes share a text: 1, 155 and 250 give entry 2 of list 16020, and 178 and 7 give the
// lamp text, the only cases here with an explanation and a note icon. Codes 162 and 187 stay
// silent like 0. Code 200 has no text of its own and gets the general sentence with its number in
// it.
TEST_F(Messages, ScannerCodes) {
    const std::string lamp = Item(16020, 5);
    const std::string lampHelp = Item(16020, 6);
    // With empty lamp texts the two lamp cases would compare nothing with nothing, so the test
    // stops here instead.
    ASSERT_FALSE(lamp.empty());
    ASSERT_FALSE(lampHelp.empty());
    struct Case {
        short code;
        bool show;
        std::string text;
        std::string explanation;
        short kind;
    };
    const Case cases[] = {
        {0, false, "", "", kAlertStopAlert},
        {162, false, "", "", kAlertStopAlert},
        {1, true, Item(16020, 2), "", kAlertStopAlert},
        {155, true, Item(16020, 2), "", kAlertStopAlert},
        {250, true, Item(16020, 2), "", kAlertStopAlert},
        {178, true, lamp, lampHelp, kAlertNoteAlert},
        {7, true, lamp, lampHelp, kAlertNoteAlert},
        {152, true, Item(16021, 7), "", kAlertStopAlert},
        {179, true, Item(16020, 3), "", kAlertStopAlert},
        {183, true, "The scanner's carriage did not stop. Switch the scanner off and on again, then try again.", "", kAlertStopAlert},
        {184, true, "The scanner sent no image data. Switch it off and on again, then try again.", "", kAlertStopAlert},
        {185, true, "The scanner lost its power. Check its power supply, then try again.", "", kAlertStopAlert},
        {186, true, "The image data could not be read from the scanner. Check the USB cable, then try again.", "", kAlertStopAlert},
        {187, false, "", "", kAlertStopAlert},
        {188, true, "The scanner is busy: another program is using it. Wait until it has finished, then try again.", "", kAlertStopAlert},
        {252, true, Item(16024, 6), "", kAlertStopAlert},
        {200, true, "A scanner error occurred (code 200).", "", kAlertStopAlert},
    };
    for (const Case& c : cases) {
        Description d = Describe(c.code);
        EXPECT_EQ(d.show, c.show) << c.code;
        EXPECT_EQ(d.text, c.text) << c.code;
        EXPECT_EQ(d.explanation, c.explanation) << c.code;
        EXPECT_EQ(d.kind, c.kind) << c.code;
        // Set 0 has a default button and no cancel button (see ButtonSets), so none of these
        // scanner codes asks a question.
        EXPECT_EQ(d.buttons, 0) << c.code;
    }
}

// The parameter is an untyped pointer, and the code alone decides how it is read: -20009 takes an
// SResParam, -20033 a C string, -20055 a Pascal string, -20043 a double. The compiler cannot catch
// a wrong pairing. Null differs by code too: -20053 and -20062 then show nothing, -20040 acts as
// if its flag were 0, and -20015 picks entry 16, where a flag of 0 picks 17.
TEST_F(Messages, DriverCodes) {
    // Two values in one number: the low 16 bits (600) appear first in the text of -20012 and the
    // high 16 bits (200) second. They are not sorted.
    uint32_t range = (200u << 16) | 600u;
    // 4000000000 is above 2147483647, so it would come out negative if it were formatted as a
    // signed 32-bit number.
    uint32_t limits[2] = {30000, 4000000000u};
    // The last value is 66736, too large for 16 bits. The list of -20009 prints it whole, while
    // the range of -20026 prints its low 16 bits, 66736 - 65536 = 1200.
    uint32_t resolutions[5] = {100, 200, 300, 600, 0x10000 + 1200};
    SResParam fit{5, resolutions};
    SResParam two{2, resolutions + 3};
    // The third member selects the unit: 5 gives pixels, 1 cm and 0 inches. Pixels are printed
    // without decimals, so 10.5 appears as 10, while the other two keep two decimals, as in 10.50.
    SCropErrorParam pixels{10.5, 200.0, 5};
    SCropErrorParam cm{10.5, 200.0, 1};
    SCropErrorParam inches{-1.0, 3.25, 0};
    unsigned char flagOn = 1;
    unsigned char flagOff = 0;
    double scale = 2.5;
    // The percent signs belong to the name and must appear unchanged. Used as a format, %s and %n
    // would reach for arguments that were never passed. The size name below tests the same for a
    // Pascal string.
    char path[] = "/home/%s%n%x";
    Str255 sizeName;
    fv::pstr::FromC("A4 %s%n", sizeName);

    struct Case {
        short code;
        void* param;
        bool show;
        std::string text;
        short kind;
        unsigned char buttons;
    };
    const Case cases[] = {
        {0, nullptr, false, "", kAlertStopAlert, 0},
        {-128, nullptr, false, "", kAlertStopAlert, 0},
        {-43, nullptr, true, Item(16021, 8), kAlertStopAlert, 0},
        {-34, nullptr, true, Item(16021, 9), kAlertStopAlert, 0},
        {-108, nullptr, true, Item(16021, 7), kAlertStopAlert, 0},
        {-37, nullptr, true, "The name \"xxx.txt\" cannot be used. Choose another name.",
         kAlertCautionAlert, 0},
        {-20001, nullptr, true, Item(16023, 1), kAlertNoteAlert, 2},
        {-20002, nullptr, true, "The file \"ABC\" cannot be used.", kAlertCautionAlert, 1},
        {-20003, nullptr, true, Item(16021, 4), kAlertNoteAlert, 4},
        {-20009, &fit, true, "Enter one of these resolutions: 100, 200, 300, 600, 66736 dpi.",
         kAlertCautionAlert, 0},
        {-20012, &range, true, "Enter a value from 600 to 200.", kAlertCautionAlert, 0},
        {-20015, nullptr, true, Item(16021, 16), kAlertNoteAlert, 0},
        {-20015, &flagOff, true, Item(16021, 17), kAlertNoteAlert, 0},
        {-20026, &two, true, "Enter a value from 600 to 1200.", kAlertCautionAlert, 0},
        {-20033, path, true,
         "The folder \"/home/%s%n%x\" does not exist. Do you want to create it?",
         kAlertCautionAlert, 1},
        {-20040, &flagOn, true, Item(16021, 28), kAlertNoteAlert, 0},
        {-20040, &flagOff, true, Item(16021, 23), kAlertNoteAlert, 0},
        {-20040, nullptr, true, Item(16021, 23), kAlertNoteAlert, 0},
        {-20043, &scale, true, "The scale factor is 2.50. Do you want to scan anyway?",
         kAlertCautionAlert, 1},
        {-20044, nullptr, true, Item(16021, 26), kAlertCautionAlert, 1},
        {-20053, limits, true,
         "The output image is too large. The largest size is 30000 by 4000000000 pixels.",
         kAlertCautionAlert, 0},
        {-20053, nullptr, false, "", kAlertStopAlert, 0},
        {-20055, sizeName, true,
         "A custom size named \"A4 %s%n\" exists already. Do you want to replace it?",
         kAlertCautionAlert, 1},
        {-20062, &pixels, true, "Enter a size from 10 to 200 pixels.", kAlertCautionAlert, 0},
        {-20062, &cm, true, "Enter a size from 10.50 to 200.00 cm.", kAlertCautionAlert, 0},
        {-20062, &inches, true, "Enter a size from -1.00 to 3.25 inches.", kAlertCautionAlert, 0},
        {-20062, nullptr, false, "", kAlertStopAlert, 0},
        {-20065, nullptr, true, Item(16021, 29), kAlertCautionAlert, 0},
        {-20005, nullptr, true, Item(16021, 13), kAlertStopAlert, 0},
        {-1, nullptr, true, Item(16021, 13), kAlertStopAlert, 0},
    };
    for (const Case& c : cases) {
        Description d = Describe(c.code, c.param);
        EXPECT_EQ(d.show, c.show) << c.code;
        EXPECT_EQ(d.text, c.text) << c.code;
        EXPECT_EQ(d.explanation, "") << c.code;
        EXPECT_EQ(d.kind, c.kind) << c.code;
        EXPECT_EQ(d.buttons, c.buttons) << c.code;
        // The expected text comes from the same list as the result, so a missing entry would match
        // as "" on both sides. This check catches that.
        if (c.show) {
            EXPECT_FALSE(d.text.empty()) << c.code;
        }
    }
}

// Both items are entries of list 16022. For example, set 4 has entry 3 as its default and entry 2
// as its cancel button. The unknown set 9 falls back to the single button of set 0.
TEST_F(Messages, ButtonSets) {
    struct Case {
        unsigned char set;
        SInt16 defaultItem;
        SInt16 cancelItem;
    };
    const Case cases[] = {{0, 1, 0}, {1, 1, 5}, {2, 2, 3}, {3, 4, 5}, {4, 3, 2}, {9, 1, 0}};
    for (const Case& c : cases) {
        Str255 ok;
        Str255 cancel;
        fv::pstr::FromC("untouched", cancel);
        GetButtonStr(c.set, ok, cancel);
        EXPECT_EQ(PText(ok), Item(16022, c.defaultItem)) << int(c.set);
        // A set without a cancel button leaves the caller's string as it was and does not clear
        // it, so a caller has to prepare that string beforehand.
        EXPECT_EQ(PText(cancel), c.cancelItem ? Item(16022, c.cancelItem) : "untouched")
            << int(c.set);
    }
    // The loop compares the list with itself, so the wording of two entries is pinned down here.
    EXPECT_EQ(Item(16022, 1), "OK");
    EXPECT_EQ(Item(16022, 5), "Cancel");
}

// A third argument of 1 makes ShowMessage copy the text into the buffer and return 0 without an
// alert. In this mode 178 gives the general sentence with its number, not the lamp text that
// ScannerCodes expects for its alert.
TEST_F(Messages, TextOnlyCopiesTheMessage) {
    struct Case {
        short code;
        std::string text;
    };
    const Case cases[] = {
        {178, "A scanner error occurred (code 178)."},
        {181, "A scanner error occurred (code 181)."},
        {155, Item(16020, 2)},
        {-43, Item(16021, 8)},
        {0, ""},
        {-128, ""},
    };
    for (const Case& c : cases) {
        Str255 text;
        // Codes 0 and -128 have to replace this with an empty string, so that a caller does not
        // take an old message for a new one.
        fv::pstr::FromC("stale", text);
        EXPECT_EQ(ShowMessage(c.code, text, 1, 1), 0) << c.code;
        EXPECT_EQ(PText(text), c.text) << c.code;
    }
    EXPECT_EQ(fv::messages::LastShownCode(), 0) << "nothing was shown";
}

TEST_F(Messages, AlertsAnswerWithTheirButtons) {
    // One button: the time-out presses it, the default.
    EXPECT_EQ(ShowMessage(-43, nullptr, 0, 1), 1);
    EXPECT_EQ(fv::messages::LastShownCode(), -43);
    // A question with a cancel button: the time-out cancels.
    EXPECT_EQ(ShowMessage(-20016, nullptr, 0, 1), 0);
    EXPECT_EQ(fv::messages::LastShownCode(), -20016);
    EXPECT_FALSE(IsFVAlertVisible());

    // The record still holds -20016, and without this reset the check below could not tell that
    // the three silent codes leave it alone. They return 0, the same value as a cancelled
    // question, so the answer alone does not tell whether an alert was shown.
    fv::messages::ResetLastShownCode();
    EXPECT_EQ(ShowMessage(0, nullptr, 0, 1), 0);
    EXPECT_EQ(ShowMessage(-128, nullptr, 0, 1), 0);
    EXPECT_EQ(ShowMessage(-20053, nullptr, 0, 1), 0);
    EXPECT_EQ(fv::messages::LastShownCode(), 0);

    // A filter that presses the default button at once.
    static bool sawAlertVisible = false;
    // A lambda without captures converts to the plain function pointer that the toolbox takes,
    // which is why the flag it writes is static.
    ModalFilterUPP pressDefault =
        NewModalFilterUPP([](DialogRef, EventRecord*, DialogItemIndex* item) -> Boolean {
            sawAlertVisible = IsFVAlertVisible();
            *item = kAlertStdAlertOKButton;
            // True tells the modal loop that the filter has dealt with the event and that the item
            // it stored is the answer.
            return true;
        });
    Str255 text;
    Str255 none = {0};
    Str255 yes;
    Str255 no;
    fv::pstr::FromC("Go on?", text);
    fv::pstr::FromC("Yes", yes);
    fv::pstr::FromC("No", no);
    EXPECT_TRUE(ShowAlertDialog(text, none, yes, no, pressDefault, kAlertCautionAlert, 0x300A));
    EXPECT_TRUE(sawAlertVisible);
    EXPECT_FALSE(IsFVAlertVisible());
}

TEST_F(Messages, WithoutADisplayAlertsAnswerAsUnanswered) {
    fv::messages::SetAlertsDisplayed(false);
    // With the fixture's time-out taken away, the answers 1 and 0 cannot come from it. The code is
    // still recorded as shown.
    fv::dialogs::SetModalTimeout(0);
    EXPECT_EQ(ShowMessage(-43, nullptr, 0, 1), 1);
    EXPECT_EQ(ShowMessage(-20016, nullptr, 0, 1), 0);
    EXPECT_EQ(fv::messages::LastShownCode(), -20016);
}

// While a guard exists, each call here returns 1, even for code 0 and for a text-only request,
// which otherwise return 0. A question therefore counts as accepted, where an unanswered alert
// would cancel it. The end of the inner guard does not lift the outer one.
TEST_F(Messages, StDisableErrNests) {
    Str255 text;
    fv::pstr::FromC("untouched", text);
    {
        StDisableErr outer;
        {
            StDisableErr inner;
            EXPECT_EQ(ShowMessage(-43, nullptr, 0, 1), 1);
        }
        EXPECT_EQ(ShowMessage(-20016, nullptr, 0, 1), 1) << "still silenced by the outer guard";
        EXPECT_EQ(ShowMessage(0, nullptr, 0, 1), 1);
        EXPECT_EQ(ShowMessage(178, text, 1, 1), 1);
        EXPECT_EQ(PText(text), "untouched") << "no text copied while silenced";
    }
    // Silenced codes are not recorded as shown.
    EXPECT_EQ(fv::messages::LastShownCode(), 0);
    EXPECT_EQ(ShowMessage(178, text, 1, 1), 0);
    EXPECT_EQ(PText(text), "A scanner error occurred (code 178).");
}

// Checks have different defaults: 16000 starts off and 16001 on. IsAlertCheck is called before the
// file is read, since asking is what stores the default.
TEST_F(Messages, ConfirmationFlagsDefaultAndPersist) {
    EXPECT_FALSE(IsAlertCheck(16000));
    EXPECT_EQ(StoredFlag(16000), 0) << "the default is stored at once";
    EXPECT_TRUE(IsAlertCheck(16001));
    EXPECT_EQ(StoredFlag(16001), 1);

    // The value comes first and the check number second; swapped arguments would still compile.
    SetAlertCheck(0, 16004);
    EXPECT_EQ(StoredFlag(16004), 0);

    // Another process of the same user reads the silenced confirmation from the settings file.
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // The child reports through the pipe, because a failed expectation would be recorded only
        // in its own copy of the test state.
        char answer = IsAlertCheck(16004) ? 'y' : 's';
        (void)!write(channel[1], &answer, 1);
        // Leaves without running destructors, exit handlers or the rest of the test, which belong
        // to the parent.
        _exit(0);
    }
    // The parent has to close its own writing end. Otherwise read would wait forever if the child
    // died without writing, instead of returning 0.
    close(channel[1]);
    char answer = 0;
    ASSERT_EQ(read(channel[0], &answer, 1), 1);
    close(channel[0]);
    int status = 0;
    // Collects the child so that no zombie process stays behind.
    waitpid(child, &status, 0);
    EXPECT_EQ(answer, 's') << "silenced in the new process too";
}

// Answer 1 is Yes and 2 is No. A ticked box counts only together with Yes, so the first case
// leaves the flag at 1. The silencing case has to stay last, because each later call for check
// 16002 answers 1 without asking.
TEST_F(Messages, DialogAlertAsksUntilSilenced) {
    fv::messages::SetAlertsDisplayed(false);
    EXPECT_EQ(DialogAlert(16002, 303, nullptr), 2) << "no display: No";
    fv::messages::SetAlertsDisplayed(true);

    // Events a user gives the confirmation window, posted before it opens.
    struct Case {
        bool tick;
        unsigned char key; // 13 Yes, 27 No
        long answer;
        int flag;
    };
    const Case cases[] = {
        {true, 27, 2, 1},  // No with the box ticked: the confirmation stays active
        {false, 13, 1, 1}, // Yes alone: still active
        {false, 0, 2, 1},  // nobody answers: No
        {true, 13, 1, 0},  // Yes with the box ticked silences it
    };
    for (const Case& c : cases) {
        // DialogAlert does not return until it has an answer, so the input has to be in the queue
        // before the call.
        ClickBoxThenKey(c.tick, c.key);
        EXPECT_EQ(DialogAlert(16002, 303, nullptr), c.answer) << int(c.key);
        EXPECT_EQ(StoredFlag(16002), c.flag) << int(c.key);
        EXPECT_EQ(GetWindowList(), nullptr) << "the window is gone";
    }
    // Silenced: Yes without a window, whatever is posted.
    fv::test::PostKeyDown(27);
    // A window that read the key would answer 2, as in the first case.
    EXPECT_EQ(DialogAlert(16002, 303, nullptr), 1);
    // Check 16000 is silent until it is switched on.
    EXPECT_EQ(DialogAlert(16000, 304, nullptr), 1);
}

TEST_F(Messages, ResourceMessageFillsTheTextPane) {
    // ResourceMessage receives only the text and no window, so the window with the 'reTe' pane has
    // to be open before the call.
    StDialogHandler handler(304, nullptr);
    Str255 text;
    fv::pstr::FromC("Scan 12 pages?", text);
    ResourceMessage(text);
    Str255 shown;
    handler.GetDialog()->FindPaneByID('reTe')->GetDescriptor(shown);
    EXPECT_EQ(PText(shown), "Scan 12 pages?");
}

// A comma-separated run of placeholders grows or shrinks to the number of values, up to ten. "%d
// or %d" is no such run and keeps its two. With no values, two placeholders remain and print
// nothing, which gives "Use ,  dpi.". In the hostile text %d, %s and %x each take the next value
// as a number, %n, %p and %*d stay as they are, and placeholders after the fourth value print
// nothing.
TEST(SetParamToString, FitsThePlaceholdersToTheValues) {
    uint32_t values[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct Case {
        const char* text;
        uint32_t count;
        const char* result;
    };
    const Case cases[] = {
        {"Use %d, %d, %d dpi.", 5, "Use 1, 2, 3, 4, 5 dpi."},
        {"Use %d, %d, %d dpi.", 3, "Use 1, 2, 3 dpi."},
        {"Use %d, %d, %d, %d, %d dpi.", 3, "Use 1, 2, 3 dpi."},
        {"Use %d, %d, %d, %d dpi.", 2, "Use 1, 2 dpi."},
        {"Use %d, %d, %d, %d dpi.", 0, "Use ,  dpi."},
        {"Use %d, %d, %d dpi.", 12, "Use 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 dpi."},
        {"Use %d or %d.", 3, "Use 1 or 2."},
        {"No placeholder %s%n.", 3, "No placeholder %s%n."},
        {"Hostile %d %s%n%x%p%*d %d, %d", 4, "Hostile 1 2%n3%p%*d 4, , "},
    };
    for (const Case& c : cases) {
        Str255 text;
        fv::pstr::FromC(c.text, text);
        // The count must not exceed the values behind the pointer; the largest used here is 12,
        // the size of the array.
        SResParam param{c.count, values};
        SetParamToString(text, &param);
        EXPECT_EQ(PText(text), c.result) << c.text << " with " << c.count;
    }

    // A long run stays within a Str255 and the formatting limit.
    std::string run = "%d";
    // Gives 2 + 60 * 4 = 242 characters, which still fits a Str255 before formatting.
    for (int i = 0; i < 60; ++i)
        run += ", %d";
    Str255 text;
    fv::pstr::FromC(run.c_str(), text);
    SResParam param{10, values};
    SetParamToString(text, &param);
    EXPECT_LE(text[0], 251);
    EXPECT_EQ(PText(text).substr(0, 12), "1, 2, 3, 4, ");
    // A null parameter has to be accepted; the call only needs to return.
    SetParamToString(text, nullptr);
}

TEST(SetString, KeepsToItsLimit) {
    char buffer[300];
    // The fill makes a write past the limit visible. Of 400 characters 251 are kept, the
    // terminator lands at index 251, and index 252 must still hold 'x'.
    std::memset(buffer, 'x', sizeof buffer);
    SetString(buffer, "%s", std::string(400, 'a').c_str());
    EXPECT_EQ(std::strlen(buffer), 251u);
    EXPECT_EQ(buffer[252], 'x');
    // The code comes back as the same number, unchanged.
    EXPECT_EQ(kErr_Encode(123456), 123456ul);
}
