#pragma once
// What Yod's tests share: the hub with the fakes of the layers around the execution manager,
// items that record what the dispatchers hand them, and packets made to measure.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/LumoAcqData.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "kzo/tests/support/NotifierTestHelpers.h"
#include "yod/YodTesting.h"
#include "yod/tests/support/FakeYodCommLayer.h"
#include "yod/tests/support/FakeYodHistory.h"

// The hub with the fakes registered, and Yod's services pointed at them, for one test.
struct SYodBench {
    FakeYodCommLayer comm;
    FakeYodHistory history;
    FakeUINotify ui;

    SYodBench()
    {
        KzoInterface::Destroy();
        KzoInterface* pHub = KzoInterface::GetInstance();
        pHub->RegisterHixInterface(&comm);
        pHub->RegisterHMInterface(&history);
        pHub->RegisterUINotifier(&ui);
        SetYodServicesForTesting(&comm, &history);
    }
    ~SYodBench()
    {
        SetYodServicesForTesting(nullptr, nullptr);
        KzoInterface::Destroy();
    }
    SYodBench(const SYodBench&) = delete;
    SYodBench& operator=(const SYodBench&) = delete;

    // The run-log texts, in order.
    std::vector<std::wstring> RunLog() const
    {
        std::vector<std::wstring> texts;
        for (const auto& line : comm.LogLines())
            texts.push_back(line.second);
        return texts;
    }
    // The user log's lines once everything posted so far is delivered.
    std::vector<std::wstring> UserLog()
    {
        FlushNotifier();
        return ui.Texts();
    }
};

// Counts the lines equal to text.
inline size_t CountOf(const std::vector<std::wstring>& lines, const std::wstring& text)
{
    size_t n = 0;
    for (const auto& line : lines)
        n += line == text ? 1 : 0;
    return n;
}

// An item that records every Execute with a packet (kind and stamp), and may run a hook there.
class CExecRecordingItem : public CKzoItem {
public:
    struct SExecution {
        CKzoPin* pPin;
        int nValue;
        uint32_t nKind;
        uint64_t ullTimeStamp;
    };
    using Hook = std::function<void(CExecRecordingItem& self, tagSLumoAcqDataEx& packet)>;

    using CKzoItem::CKzoItem;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override
    {
        auto& packet = *static_cast<tagSLumoAcqDataEx*>(pData);
        Hook hook;
        {
            std::lock_guard lock(m_mutex);
            m_executions.push_back({pPin, nValue, packet.m_sMarker.m_nKind, packet.m_ullTimeStamp});
            hook = m_hook;
        }
        m_cv.notify_all();
        if (hook)
            hook(*this, packet);
    }

    void SetHook(Hook hook)
    {
        std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }
    std::vector<SExecution> Executions() const
    {
        std::lock_guard lock(m_mutex);
        return m_executions;
    }
    // True once n executions were recorded; false when the time-out passes first.
    bool WaitForExecutions(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return m_executions.size() >= n; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<SExecution> m_executions;
    Hook m_hook;
};

// A packet of the kind with its data words.
inline std::unique_ptr<tagSLumoAcqDataEx> MakePacket(uint32_t nKind, uint64_t ullTimeStamp, uint64_t ullMask = 0,
                                                     const std::vector<int32_t>& samples = {})
{
    auto pPacket = std::make_unique<tagSLumoAcqDataEx>();
    pPacket->m_ullTimeStamp = ullTimeStamp;
    pPacket->m_sMarker.m_nKind = nKind;
    pPacket->m_sMarker.m_nWord1 = static_cast<uint32_t>(ullMask);
    pPacket->m_sMarker.m_nWord2 = static_cast<uint32_t>(ullMask >> 32);
    if (!samples.empty()) {
        const size_t nBytes = samples.size() * sizeof(int32_t);
        auto pData = std::make_unique<uint8_t[]>(nBytes);
        std::memcpy(pData.get(), samples.data(), nBytes);
        pPacket->SetData(std::move(pData), static_cast<int32_t>(nBytes));
    }
    return pPacket;
}
