// One run of the scanner's calibration on its own thread, so that the main thread keeps
// serving events behind the progress dialog. The main window's idle task polls IsCalibrating
// and calls End once the run is over; End joins the thread, so the thread never outlives the
// run's state. The run is marked started before the thread exists and finished under the same
// lock once the calibration returned, so a poll can neither see a run that has not begun as
// over nor race the thread for the lock.
#pragma once

#include "core/messages/MessageCodes.h"

#include <functional>
#include <mutex>
#include <thread>

class CCalibrationRun {
public:
    CCalibrationRun() = default;
    ~CCalibrationRun();
    CCalibrationRun(const CCalibrationRun&) = delete;
    CCalibrationRun& operator=(const CCalibrationRun&) = delete;

    // Starts the calibration (0 or an error code) on a new thread. False, with the run's
    // result kGeneralErr, when a run is still active or the thread cannot be made.
    bool Start(std::function<short()> calibrate);
    // True from Start until the calibration has returned.
    bool IsCalibrating();
    // Waits for the thread and answers the calibration's result; 0 when nothing ran.
    short End();

private:
    std::mutex mMutex;
    std::thread mThread;
    bool mStarted = false;
    bool mDone = false;
    short mResult = 0;
};
