// How a procedure run on the simulated controller reaches the PC: notification packets to its
// notification port, a sweep's data packets of the active channels to its data port, and the
// transcript of what the run could not do.

#include <cstdint>
#include <mutex>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "simulator/ControllerSim.h"

namespace sim {

ProcedureRun::Actions ControllerSim::RunActions()
{
    ProcedureRun::Actions actions;
    actions.notify = [this](uint32_t nKind, uint32_t nWord1, uint32_t nWord2) {
        const platform::Ipv4Endpoint to = NotificationDestination();
        if (to.port != 0)
            m_sender.Send(StreamSender::NotificationPacket(m_console.Ticks(), nKind, nWord1, nWord2), to);
    };
    actions.sweep = [this] { SendSweepData(); };
    actions.transcript = [this](const std::string& line) {
        std::function<void(const std::string&)> observer;
        {
            std::lock_guard lock(m_mutex);
            m_runTranscript.push_back(line);
            observer = m_runObserver;
        }
        if (observer)
            observer(line);
    };
    return actions;
}

void ControllerSim::SendSweepData()
{
    const platform::Ipv4Endpoint to = AcquisitionDestination();
    const std::vector<int> channels = ActiveChannels();
    if (to.port == 0 || channels.empty())
        return;
    // A ramp per channel across the sweep, so that every sample tells where it came from.
    int32_t nSample = 0;
    for (int nPacket = 0; nPacket < kPacketsPerSweep; ++nPacket) {
        std::vector<int32_t> samples;
        samples.reserve(channels.size() * kSamplesPerPacket);
        for (int row = 0; row < kSamplesPerPacket; ++row, ++nSample) {
            for (const int channel : channels)
                samples.push_back(channel * 1000 + nSample);
        }
        m_sender.Send(StreamSender::AcquisitionPacket(m_console.Ticks(), 0, channels, samples), to);
    }
}

bool ControllerSim::WaitForRunEnd(std::chrono::milliseconds timeout)
{
    return m_run.WaitForRunEnd(timeout);
}

void ControllerSim::SetRunObserver(std::function<void(const std::string& line)> observer)
{
    std::lock_guard lock(m_mutex);
    m_runObserver = std::move(observer);
}

std::vector<std::string> ControllerSim::RunTranscript() const
{
    std::lock_guard lock(m_mutex);
    return m_runTranscript;
}

}  // namespace sim
