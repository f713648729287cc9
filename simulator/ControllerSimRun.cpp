// How a procedure run on the simulated controller reaches the PC: notification packets to its
// notification port, a sweep's data packets of the active channels to its data port, and the
// transcript of what the run could not do.

#include <cmath>
#include <cstdint>
#include <mutex>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Format.h"
#include "simulator/ControllerSim.h"

namespace sim {

ProcedureRun::Actions ControllerSim::RunActions()
{
    ProcedureRun::Actions actions;
    actions.notify = [this](uint32_t nKind, uint32_t nWord1, uint32_t nWord2) {
        platform::Ipv4Endpoint to;
        uint32_t nStamp = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_bFrameStopped)
                return;
            to = m_notificationDestination;
            nStamp = static_cast<uint32_t>(m_nStreamRows);
        }
        if (to.port != 0)
            m_sender.Send(StreamSender::NotificationPacket(nStamp, nKind, nWord1, nWord2), to);
    };
    actions.sweep = [this](int nSweep, std::stop_token stop) { SendSweepData(nSweep, stop); };
    actions.transcript = [this](const std::string& line) { AddRunTranscript(line); };
    return actions;
}

void ControllerSim::AddRunTranscript(const std::string& line)
{
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard lock(m_mutex);
        m_runTranscript.push_back(line);
        observer = m_runObserver;
    }
    if (observer)
        observer(line);
}

void ControllerSim::SendSweepData(int nSweep, std::stop_token stop)
{
    std::optional<ScanFrame> frame;
    {
        std::lock_guard lock(m_mutex);
        if (nSweep == 0)
            frame = m_scanFrame;
    }
    if (frame) {
        StreamScanFrame(*frame, stop);
        return;
    }
    const platform::Ipv4Endpoint to = AcquisitionDestination();
    const std::vector<int> channels = ActiveChannels();
    if (to.port == 0 || channels.empty())
        return;
    // A ramp per channel across the sweep, so that every sample tells where it came from; the
    // status channel stays idle.
    int32_t nSample = 0;
    for (int nPacket = 0; nPacket < kPacketsPerSweep; ++nPacket) {
        std::vector<int32_t> samples;
        samples.reserve(channels.size() * kSamplesPerPacket);
        for (int row = 0; row < kSamplesPerPacket; ++row, ++nSample) {
            for (const int channel : channels)
                samples.push_back(channel == kStatusChannel ? 0 : channel * 1000 + nSample);
        }
        uint32_t nStamp = 0;
        {
            std::lock_guard lock(m_mutex);
            nStamp = static_cast<uint32_t>(TakeRows(kSamplesPerPacket));
        }
        m_sender.Send(StreamSender::AcquisitionPacket(nStamp, 0, channels, samples), to);
    }
}

void ControllerSim::StreamScanFrame(const ScanFrame& frame, std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    const platform::Ipv4Endpoint to = m_acqDestination;
    const std::vector<int> channels(m_channels.begin(), m_channels.end());
    const auto interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(kSamplesPerPacket / m_dSampleFrequency));
    m_bFrameStreaming = true;
    lock.unlock();
    if (to.port != 0 && !channels.empty()) {
        const std::vector<int32_t> rows = ScanFrameRows(frame, channels, kSamplesPerPacket);
        const size_t nPerDatagram = channels.size() * kSamplesPerPacket;
        auto next = Clock::now();
        for (size_t nFirst = 0; nFirst < rows.size() && !stop.stop_requested(); nFirst += nPerDatagram) {
            lock.lock();
            m_runWake.wait_until(lock, stop, next, [] { return false; });
            next += interval;
            const auto nStamp = static_cast<uint32_t>(TakeRows(kSamplesPerPacket));
            lock.unlock();
            m_sender.Send(StreamSender::AcquisitionPacket(nStamp, 0, channels,
                                                          std::span(rows).subspan(nFirst, nPerDatagram)),
                          to);
        }
    }
    lock.lock();
    m_bFrameStreaming = false;
    if (frame.nLinesSent < frame.nLines) {
        // The controller is gone quiet mid-frame: the run waits until it is stopped.
        m_bFrameStopped = true;
        lock.unlock();
        AddRunTranscript(platform::Format("scan frame stopped after %d lines", frame.nLinesSent));
        lock.lock();
        m_runWake.wait(lock, stop, [] { return false; });
        m_bFrameStopped = false;
        return;
    }
    // The controller's last turn.
    m_runWake.wait_for(lock, stop, kLastTurn, [] { return false; });
}

void ControllerSim::SetScanFrame(std::optional<ScanFrame> frame)
{
    std::lock_guard lock(m_mutex);
    m_scanFrame = frame;
}

bool ControllerSim::ScanFrameStopped() const
{
    std::lock_guard lock(m_mutex);
    return m_bFrameStopped;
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
