#pragma once
// The hardware interface against the controller simulator on the test's own loopback address:
// free console and BOOTP ports as the settings, short waits, a history recorder, and a record of
// every line the simulator received.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "hix/link/HWConnectionStatus.h"
#include "hix/link/LumoHWInterface.h"
#include "hix/tests/SocketTestSupport.h"
#include "kzohistory/HistoryRecords.h"
#include "nubo/Nubo.h"
#include "simulator/ControllerSim.h"

namespace link_test {

using socket_test::kGenerous;

inline constexpr uint32_t kControllerAddress = 0x7F00004A;   // 127.0.0.74
inline constexpr const char* kControllerAddressText = "127.0.0.74";

// Every line and claim that reached the simulated console, answered or not.
class LineLog {
public:
    void Attach(sim::ForthConsole& console)
    {
        console.SetObserver([this](const sim::ReceivedDatagram& datagram, const std::vector<std::string>&) {
            Add(datagram.bytes);
        });
    }
    size_t Count(const std::string& line) const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<size_t>(std::ranges::count(m_lines, line));
    }
    int Claims() const
    {
        std::lock_guard lock(m_mutex);
        return m_nClaims;
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    bool WaitForCount(const std::string& line, size_t n) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kGenerous, [&] { return static_cast<size_t>(std::ranges::count(m_lines, line)) >= n; });
    }
    bool WaitForClaims(int n) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kGenerous, [&] { return m_nClaims >= n; });
    }

private:
    void Add(std::string bytes)
    {
        std::lock_guard lock(m_mutex);
        if (bytes.find("make-me-boss") != std::string::npos) {
            ++m_nClaims;
        } else {
            if (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
                bytes.pop_back();
            m_lines.push_back(std::move(bytes));
        }
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    int m_nClaims = 0;
};

// What the interface handed to the history.
class HistoryLog {
public:
    bool Add(const SParamData& data)
    {
        std::lock_guard lock(m_mutex);
        m_records.push_back(data);
        return true;
    }
    std::vector<SParamData> Records() const
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<SParamData> m_records;
};

// Waits short enough for the tests to stay quick and long enough for a loaded machine.
inline CLumoHWInterface::STiming FastTiming()
{
    CLumoHWInterface::STiming timing;
    timing.retryInterval = std::chrono::milliseconds(100);
    timing.bootpProbeInterval = std::chrono::milliseconds(100);
    timing.readTimeout = std::chrono::milliseconds(200);
    timing.scriptReadTimeout = std::chrono::milliseconds(500);
    // One ping when the link comes up; the watchdog tests ping more often.
    timing.watchdogInterval = std::chrono::milliseconds(60'000);
    timing.watchdogRetryInterval = std::chrono::milliseconds(50);
    return timing;
}

class LinkFixture : public socket_test::SocketFixture {
protected:
    void SetUp() override
    {
        SocketFixture::SetUp();
        m_lines.Attach(m_sim.Console());
        // The PC's TFTP server does not listen where a controller on this address fetches from:
        // the start-up dialogue's initialisation script is taken at once instead.
        m_sim.Console().ScriptLine("include init_lmqf.fs", sim::Behaviour::Answer(""));
        ASSERT_EQ(m_sim.Start({kControllerAddress, 0}), 0);
        m_ports.nConsolePort = m_sim.Console().GetPort();
        m_ports.nBootpPort = sim::PickFreeUdpPort(platform::kIpv4Any);
        m_ports.nDataPort = 5000;
        m_ports.nNotificationPort = 5001;
        ASSERT_NE(m_ports.nBootpPort, 0);
        m_pFacade->SetHWPortSettings(m_ports);
        m_pHW = m_pFacade->GetLumoHWInterface();
        m_pHW->SetTimingForTesting(Timing());
        m_pHW->SetHistoryRecorder([this](const SParamData& data, bool) { return m_history.Add(data); });
    }
    void TearDown() override
    {
        // The link's threads end before the notifier and the simulator they use.
        if (m_pHW != nullptr)
            m_pHW->CloseController();
        SocketFixture::TearDown();
        m_sim.Stop();
    }

    virtual CLumoHWInterface::STiming Timing() const { return FastTiming(); }

    // The PC's stream receivers on free ports instead of the fixed ones, for tests that start them.
    void UseFreeStreamPorts()
    {
        m_ports.nDataPort = sim::PickFreeUdpPort(platform::kIpv4Any);
        m_ports.nNotificationPort = sim::PickFreeUdpPort(platform::kIpv4Any);
        ASSERT_NE(m_ports.nDataPort, 0);
        ASSERT_NE(m_ports.nNotificationPort, 0);
        m_pFacade->SetHWPortSettings(m_ports);
    }

    // Claims the simulator and waits until the first ping reported the link up.
    void Connect(int bAssignAddress = 0)
    {
        m_pFacade->SetSharcIP(kControllerAddressText, bAssignAddress);
        ASSERT_EQ(m_pFacade->InitializeController(), 0);
        ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 1));
        ASSERT_EQ(m_pHW->GetConnectionState(), 1);
    }

    std::vector<uintptr_t> Payloads(unsigned int nCode) const
    {
        std::vector<uintptr_t> payloads;
        for (const auto& record : m_notify->Records()) {
            if (record.nCode == nCode)
                payloads.push_back(record.payload);
        }
        return payloads;
    }
    // true once the condition holds after some delivery; false after the generous wait.
    bool WaitForNotice(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + kGenerous;
        for (;;) {
            const size_t seen = m_notify->Count();
            if (done())
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !m_notify->WaitForCount(seen + 1, left))
                return done();
        }
    }
    bool WaitForPayload(unsigned int nCode, uintptr_t payload, size_t n = 1)
    {
        return WaitForNotice([&] { return static_cast<size_t>(std::ranges::count(Payloads(nCode), payload)) >= n; });
    }
    size_t CountText(const std::wstring& text) const
    {
        return static_cast<size_t>(std::ranges::count(Texts(kLogCode), text));
    }
    bool WaitForText(const std::wstring& text, size_t n = 1)
    {
        return WaitForNotice([&] { return CountText(text) >= n; });
    }
    // Everything sent so far has reached the simulator's records.
    void Settle() { ASSERT_TRUE(m_sim.Console().Flush(kGenerous)); }
    // The lines the simulator received from the mark on.
    void Mark()
    {
        Settle();
        m_nMark = m_lines.Lines().size();
    }
    std::vector<std::string> SentSinceMark()
    {
        Settle();
        const std::vector<std::string> lines = m_lines.Lines();
        return {lines.begin() + static_cast<long>(m_nMark), lines.end()};
    }

    size_t m_nMark = 0;
    LineLog m_lines;        // before the simulator: it reports here until it stops
    HistoryLog m_history;
    sim::ControllerSim m_sim;
    SLumoHardwarePortSettings m_ports;
    CLumoHWInterface* m_pHW = nullptr;
};

}  // namespace link_test
