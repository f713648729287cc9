#pragma once
// The PC's side of the PLL module's resonance sweeps: a worker that polls the controller once a
// second while a peak search or a peak measurement runs on it, and hands the sweep's progress, its
// response curve and its peaks to the acquisition control as records. The sweep response comes
// through the file "sweepresponse.dat" that the controller stores in the program folder by TFTP.
//
// Threads: each worker owns one std::jthread; the hardware interface starts it (under m_csItem)
// and raises its stop flag from the deactivating thread. The worker's commands go through
// ExecuteCommand, its records to IAcqControl on the worker's thread. A new start ends the running
// thread first; the destructor ends and joins it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Sync.h"

class CLumoHWInterface;

namespace peak_workers {

inline constexpr const char* kResponseFileName = "sweepresponse.dat";
inline constexpr int kResponseFileMissing = 29;
// A response of a few thousand points is a few tens of kilobytes: far more is no sweep.
inline constexpr std::uintmax_t kMaxResponseFileBytes = 16u << 20;

// Progress above this means the sweep is done.
inline constexpr int kDoneAbove = 99;

// The numbers of a response file: split at blanks, tabs and line ends, each read as a decimal
// float whatever the locale; a part that is no number reads as 0, as the controller's own
// conversion reads it.
std::vector<float> ParseSweepResponse(std::string_view text);
// The file's values; nothing when it cannot be opened or is too large to be a sweep.
std::optional<std::vector<float>> ReadSweepResponseFile(const std::filesystem::path& file);
// Where the controller stores the response: the program folder.
std::filesystem::path SweepResponsePath();
// The integer at the start of a status reply, after blanks; nothing when there is none.
std::optional<int32_t> LeadingInteger(std::string_view reply);

}  // namespace peak_workers

// The state both workers share: the thread, the stop flag and the pause between polls.
class CPeakWorkerBase {
public:
    static constexpr std::chrono::milliseconds kPollInterval{1000};

    CPeakWorkerBase() = default;
    // Ends a running thread and waits for it.
    virtual ~CPeakWorkerBase();
    CPeakWorkerBase(const CPeakWorkerBase&) = delete;
    CPeakWorkerBase& operator=(const CPeakWorkerBase&) = delete;

    // The deactivation: the thread ends after its current poll; does not wait.
    void RequestStop() { m_nStopRequest = 1; }
    bool IsStopRequested() const { return m_nStopRequest.load() != 0; }
    // True once no thread runs; false when the wait passes first.
    bool WaitUntilIdle(std::chrono::milliseconds timeout);
    // Threads started since construction, and those running now, for tests.
    int StartCount() const { return m_nStarts.load(); }
    int RunningThreads() const { return m_nRunning.load(); }

protected:
    // Ends and joins a running thread, then starts `body` on a new one.
    void Launch(std::function<void()> body);
    // Waits one poll interval (a new start or the destructor cuts it short); false when the
    // thread is to end.
    bool Pause();
    // Sets the stop flag, wakes the pause and joins the thread.
    void Join();

    std::jthread m_hThread;                      // empty until the first start
    std::atomic<int32_t> m_nStopRequest{1};      // 1 idle or asked to stop, 0 while running
    platform::Event m_hWaitEvent{platform::Event::ResetMode::Auto};   // cuts a pause short
    platform::Event m_hIdle{platform::Event::ResetMode::Manual, true};   // set while no thread runs
    std::atomic<int> m_nStarts{0};
    std::atomic<int> m_nRunning{0};
};

// The peak search (kItemPLLPeakSearch): "swp-status ." until the sweep is done, then the
// response, the number of peaks and the peaks.
class CPeakSearch : public CPeakWorkerBase {
public:
    CPeakSearch();
    ~CPeakSearch() override;

    // Starts the worker thread for the interface, ending one that still runs.
    void Start(CLumoHWInterface& hw);

private:
    void ThreadProc(CLumoHWInterface& hw);
    // Two tries a poll interval apart; nothing when both fail or the thread is to end.
    std::optional<std::vector<float>> ReadResponse();
};

// The peak measurement (kItemPLLPeakMeasurement): "mp-status ." until the sweep is done, then
// the peak of the chosen measurement and the response.
class CPeakMeasure : public CPeakWorkerBase {
public:
    CPeakMeasure();
    ~CPeakMeasure() override;

    // The item's measurement number, for "%d showpeak"; set before Start.
    void SetMeasureCount(int32_t nCount) { m_nMeasureCount = nCount; }
    int32_t GetMeasureCount() const { return m_nMeasureCount.load(); }
    void Start(CLumoHWInterface& hw);

private:
    void ThreadProc(CLumoHWInterface& hw);

    std::atomic<int32_t> m_nMeasureCount{0};
};
