/*
 * Polls a sweep on the controller from a worker thread, then fetches the results and hands them on
 * as records. Launch runs a ThreadProc, which alternates PollProgress and Pause until the progress
 * passes kDoneAbove or a stop is seen. It then has the controller store the response, reads and
 * parses the file, and posts the data records before a final notification. The starting thread
 * steers the worker through the stop flag and the wait event, and the idle event reports its end.
 */
#include "hix/link/PeakWorkers.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "hix/link/AcqControl.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/LumoHWInterface.h"
#include "hix/link/ProgramFolder.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/LumoAcqData.h"
#include "platform/Files.h"
#include "platform/Format.h"

namespace peak_workers {

namespace {

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Low byte first on any machine: 0x01020304 is appended as 04 03 02 01.
void AppendWord(std::vector<uint8_t>& bytes, uint32_t nWord)
{
    for (int nShift = 0; nShift < 32; nShift += 8)
        bytes.push_back(static_cast<uint8_t>(nWord >> nShift));
}

// Posts one record of the given kind. With no active acquisition control it is dropped without a
// message, and the worker carries on. Empty bytes give a record without data, as the done
// notifications use.
void Hand(CLumoHWInterface& hw, uint32_t nKind, const std::vector<uint8_t>& bytes, bool bNotification = false)
{
    IAcqControl* pControl = hw.ActiveAcqControl();
    if (pControl == nullptr)
        return;
    auto pRecord = std::make_unique<tagSLumoAcqDataEx>();
    pRecord->m_sMarker.m_nKind = nKind;
    if (!bytes.empty()) {
        auto pData = std::make_unique<uint8_t[]>(bytes.size());
        std::memcpy(pData.get(), bytes.data(), bytes.size());
        pRecord->SetData(std::move(pData), static_cast<int32_t>(bytes.size()));
    }
    if (bNotification)
        pControl->PostNotification(std::move(pRecord));
    else
        pControl->PostAcqData(std::move(pRecord));
}

void HandInteger(CLumoHWInterface& hw, uint32_t nKind, int32_t nValue)
{
    std::vector<uint8_t> bytes;
    AppendWord(bytes, static_cast<uint32_t>(nValue));
    Hand(hw, nKind, bytes);
}

void HandFloats(CLumoHWInterface& hw, uint32_t nKind, const std::vector<float>& values)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(values.size() * 4);
    // The bit pattern is sent, not a converted number: 1.0f is 0x3F800000 and goes out as 00 00 80
    // 3F.
    for (const float fValue : values)
        AppendWord(bytes, std::bit_cast<uint32_t>(fValue));
    Hand(hw, nKind, bytes);
}

void HandText(CLumoHWInterface& hw, uint32_t nKind, const std::string& text)
{
    Hand(hw, nKind, std::vector<uint8_t>(text.begin(), text.end()));
}

// One status poll: the progress record when the controller answered; the progress so far is
// kept when the answer holds no number.
void PollProgress(CLumoHWInterface& hw, const wchar_t* pszQuery, uint32_t nKind, int32_t& nProgress)
{
    const std::optional<std::string> reply = hw.ExecuteCommand(pszQuery, true, true);
    if (!reply || reply->empty())
        return;
    // After a progress of 40, a reply without a number hands out 40 again, while no reply at all
    // hands out nothing.
    nProgress = LeadingInteger(*reply).value_or(nProgress);
    HandInteger(hw, nKind, nProgress);
}

}  // namespace

// Each part between separators yields exactly one value, so a bad part does not shift the points
// after it: "1.5 +2 x" gives 1.5, 2 and 0.
std::vector<float> ParseSweepResponse(std::string_view text)
{
    std::vector<float> values;
    size_t nPos = 0;
    while (nPos < text.size()) {
        if (IsSeparator(text[nPos])) {
            ++nPos;
            continue;
        }
        size_t nEnd = nPos;
        while (nEnd < text.size() && !IsSeparator(text[nEnd]))
            ++nEnd;
        const std::string_view part = text.substr(nPos, nEnd - nPos);
        // from_chars takes no leading '+', which the controller's conversion does.
        const std::string_view digits = part.starts_with('+') ? part.substr(1) : part;
        float fValue = 0.0f;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), fValue);
        // Only the error code counts, not where the conversion stopped: "3abc" reads as 3, and a
        // number outside the float range as 0.
        values.push_back(ec == std::errc() ? fValue : 0.0f);
        nPos = nEnd;
    }
    return values;
}

std::optional<std::vector<float>> ReadSweepResponseFile(const std::filesystem::path& file)
{
    std::error_code error;
    // With an error_code a missing file is reported here instead of throwing on the worker's
    // thread.
    const std::uintmax_t nSize = std::filesystem::file_size(file, error);
    // Tested before the buffer is allocated, so the file's size cannot demand more than the limit.
    if (error || nSize > kMaxResponseFileBytes)
        return std::nullopt;
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::string text(static_cast<size_t>(nSize), '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cut to what was really read, should the file have become shorter since its size was taken.
    text.resize(static_cast<size_t>(stream.gcount()));
    return ParseSweepResponse(text);
}

std::filesystem::path SweepResponsePath()
{
    return platform::FromStoredPath(hix::GetProgramFolder()) / kResponseFileName;
}

// Text after the number is ignored: " +42 ok" gives 42. A number too large for 32 bits gives
// nothing, like a reply without digits.
std::optional<int32_t> LeadingInteger(std::string_view reply)
{
    while (!reply.empty() && IsSeparator(reply.front()))
        reply.remove_prefix(1);
    if (reply.starts_with('+'))
        reply.remove_prefix(1);
    int32_t nValue = 0;
    const auto [ptr, ec] = std::from_chars(reply.data(), reply.data() + reply.size(), nValue);
    if (ec != std::errc())
        return std::nullopt;
    return nValue;
}

}  // namespace peak_workers

using namespace peak_workers;

// --- the shared thread handling

CPeakWorkerBase::~CPeakWorkerBase()
{
    Join();
}

void CPeakWorkerBase::Join()
{
    // Nothing to do before the first start or after an earlier join. The derived destructors rely
    // on this, since the base destructor calls Join again.
    if (!m_hThread.joinable())
        return;
    // Flag first, then event: a worker woken from its pause must already find the flag set, or it
    // would poll once more.
    m_nStopRequest = 1;
    m_hWaitEvent.Set();
    // Waits for a running command to return too. The worker must not call this itself, as a thread
    // cannot join itself.
    m_hThread.join();
    m_hThread = std::jthread();
}

void CPeakWorkerBase::Launch(std::function<void()> body)
{
    // The thread of an earlier activation ends first: one poller per worker.
    Join();
    // A worker that ended without pausing leaves the event set, which would cut short the new
    // thread's first pause.
    m_hWaitEvent.Reset();
    // Cleared here, not by the thread: a deactivation right after the start is never lost.
    m_nStopRequest = 0;
    // Reset before the thread exists, so that WaitUntilIdle called right after a start cannot
    // report the idle state from before.
    m_hIdle.Reset();
    ++m_nStarts;
    m_hThread = std::jthread([this, body = std::move(body)] {
        ++m_nRunning;
        body();
        --m_nRunning;
        // Also set when the body ends by itself. It comes before the idle event, so whoever sees
        // idle also finds the flag at 1 and the thread no longer counted.
        m_nStopRequest = 1;
        m_hIdle.Set();
    });
}

// RequestStop leaves the event alone, so its flag is noticed only when the interval has passed, up
// to a second later; Join wakes the wait at once.
bool CPeakWorkerBase::Pause()
{
    m_hWaitEvent.Wait(static_cast<uint32_t>(kPollInterval.count()));
    return !IsStopRequested();
}

bool CPeakWorkerBase::WaitUntilIdle(std::chrono::milliseconds timeout)
{
    return m_hIdle.Wait(static_cast<uint32_t>(timeout.count()));
}

// --- peak search

CPeakSearch::CPeakSearch() = default;

CPeakSearch::~CPeakSearch()
{
    // Before the members the thread uses go.
    Join();
}

void CPeakSearch::Start(CLumoHWInterface& hw)
{
    // The interface is held by reference, so it must outlive the thread.
    Launch([this, &hw] { ThreadProc(hw); });
}

std::optional<std::vector<float>> CPeakSearch::ReadResponse()
{
    // A file that cannot be read at the first try gets one poll interval to arrive.
    for (int nTry = 0; nTry < 2; ++nTry) {
        if (std::optional<std::vector<float>> values = ReadSweepResponseFile(SweepResponsePath()))
            return values;
        if (!Pause())
            return std::nullopt;
    }
    return std::nullopt;
}

void CPeakSearch::ThreadProc(CLumoHWInterface& hw)
{
    int32_t nProgress = 0;
    for (;;) {
        PollProgress(hw, L"swp-status .", kCtrlPeakSearchProgress, nProgress);
        // Looked at before the stop flag: a sweep found complete is still fetched when a stop came
        // during the poll. 99 polls on, 100 is done.
        if (nProgress > kDoneAbove) {
            hw.ExecuteCommand(L"swpbuf>file", true, true);
            const std::optional<std::vector<float>> values = ReadResponse();
            // Without the response the thread ends here, with neither peaks nor the done
            // notification.
            if (!values) {
                ICommunicationLayer::LogMessage(L"Peak search: %s could not be read",
                                                SweepResponsePath().wstring().c_str());
                return;
            }
            HandFloats(hw, kCtrlPeakSearchResponse, *values);
            // No reply leaves the count record out; a reply without a number is handed on as 0
            // peaks.
            if (const std::optional<std::string> reply = hw.ExecuteCommand(L"nPeaks @ dec.", true, true);
                reply && !reply->empty())
                HandInteger(hw, kCtrlPeakSearchPeakCount, LeadingInteger(*reply).value_or(0));
            if (const std::optional<std::string> reply = hw.ExecuteCommand(L"peaks.", true, true);
                reply && !reply->empty())
                HandText(hw, kCtrlPeakSearchPeaks, *reply);
            // Posted last, after the data records it announces as complete.
            Hand(hw, kCtrlPeakSearchDone, {}, true);
            return;
        }
        if (IsStopRequested() || !Pause())
            return;
    }
}

// --- peak measurement

CPeakMeasure::CPeakMeasure() = default;

CPeakMeasure::~CPeakMeasure()
{
    // Joined here because the thread reads m_nMeasureCount, which is gone by the time the base
    // destructor runs.
    Join();
}

void CPeakMeasure::Start(CLumoHWInterface& hw)
{
    Launch([this, &hw] { ThreadProc(hw); });
}

// Unlike the search, this asks for the peak before reading the response file, so the peak is
// handed on even when the file fails, and the file gets a single try.
void CPeakMeasure::ThreadProc(CLumoHWInterface& hw)
{
    int32_t nProgress = 0;
    for (;;) {
        PollProgress(hw, L"mp-status .", kCtrlPeakMeasureProgress, nProgress);
        if (nProgress > kDoneAbove)
            break;
        if (IsStopRequested() || !Pause())
            return;
    }
    hw.ExecuteCommand(L"swpbuf>file", true, true);
    // The number is read now, not at the start: a count of 3 sends "3 showpeak".
    if (const std::optional<std::string> reply =
            hw.ExecuteCommand(platform::Format(L"%d showpeak", m_nMeasureCount.load()), true, true);
        reply && !reply->empty())
        HandText(hw, kCtrlPeakMeasurePeak, *reply);
    const std::optional<std::vector<float>> values = ReadSweepResponseFile(SweepResponsePath());
    if (!values) {
        ICommunicationLayer::LogMessage(L"Peak measurement: %s could not be read",
                                        SweepResponsePath().wstring().c_str());
        return;
    }
    HandFloats(hw, kCtrlPeakMeasureResponse, *values);
    Hand(hw, kCtrlPeakMeasureDone, {}, true);
}
