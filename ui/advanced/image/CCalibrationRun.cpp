/*
 * Runs one calibration function on a thread of its own and keeps its result until it is collected.
 * Start launches the work, IsCalibrating polls it, and End joins the thread and resets the state
 * for another Start. The mutex guards the flags and the result, which the worker shares with the
 * caller.
 */
#include "ui/advanced/image/CCalibrationRun.h"

#include <system_error>

CCalibrationRun::~CCalibrationRun() {
    End();
}

bool CCalibrationRun::Start(std::function<short()> calibrate) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStarted || mThread.joinable()) {
            return false;
        }
        mStarted = true;
        mDone = false;
        mResult = 0;
    }
    try {
        mThread = std::thread([this, work = std::move(calibrate)] {
            const short result = work ? work() : 0;
            std::lock_guard<std::mutex> lock(mMutex);
            mResult = result;
            mDone = true;
        });
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(mMutex);
        // mStarted stays true, so the next End returns this error.
        mResult = kGeneralErr;
        mDone = true;
        return false;
    }
    return true;
}

bool CCalibrationRun::IsCalibrating() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mStarted && !mDone;
}

short CCalibrationRun::End() {
    // Joined before locking, because the worker needs the mutex to store its result.
    if (mThread.joinable())
        mThread.join();
    std::lock_guard<std::mutex> lock(mMutex);
    const short result = mStarted ? mResult : 0;
    mStarted = false;
    mDone = false;
    mResult = 0;
    return result;
}
