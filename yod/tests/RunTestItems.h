#pragma once
// Real hardware, settings, display and procedure items whose test subclasses log the calls a
// hardware run makes on them into one CItemCallLog, with hooks where a test must act at a
// given moment of the run; and a recorder of the notifier messages the user interface gets.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "kzo/blocks/BasicSignalBlocks.h"
#include "kzo/blocks/HWPrimitive.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/DalvexItem.h"
#include "kzo/items/PauseContinue.h"
#include "kzo/items/VirtualHWItem.h"
#include "kzo/model/KzoPin.h"
#include "yod/tests/ExecutionTestItems.h"

// The hooks every logging item offers: each runs after the call is logged.
struct SRunHooks {
    std::function<void()> onExecute;
    std::function<void()> onRuntimeFinalize;
    std::function<void()> onProcedurePause;
};

template <class Base>
class CLoggingItem : public Base {
public:
    CLoggingItem(int32_t nID, CKzoItemInfo* pInfo) : Base(nID, pInfo) {}

    void Attach(CItemCallLog* pLog) { m_pLog = pLog; }
    SRunHooks m_hooks;

    void Execute(CKzoPin* /*pPin*/, int nValue, void* /*pData*/) override
    {
        Log(L"Execute", std::to_wstring(nValue));
        if (m_hooks.onExecute)
            m_hooks.onExecute();
    }
    void RuntimeInit() override
    {
        Log(L"RuntimeInit");
        Base::RuntimeInit();
    }
    void RuntimeFinalize() override
    {
        Log(L"RuntimeFinalize");
        Base::RuntimeFinalize();
        if (m_hooks.onRuntimeFinalize)
            m_hooks.onRuntimeFinalize();
    }
    void OnProcedureStart() override { Log(L"OnProcedureStart"); }
    void OnProcedureStop() override { Log(L"OnProcedureStop"); }
    void OnProcedurePause() override
    {
        Log(L"OnProcedurePause");
        if (m_hooks.onProcedurePause)
            m_hooks.onProcedurePause();
    }
    void UpdateParamValueFromHW(CKzoParam& param) override
    {
        Log(L"UpdateParamValueFromHW", std::to_wstring(param.m_nID));
    }

protected:
    void Log(std::wstring_view call, std::wstring_view args = {})
    {
        if (m_pLog != nullptr)
            m_pLog->Add(CallText(*this, call, args));
    }

private:
    CItemCallLog* m_pLog = nullptr;
};

using CLoggingBlock = CLoggingItem<CHWPrimitive>;
using CLoggingExcitation = CLoggingItem<CDigitalExcitation>;

using CLoggingDalvexLink = CLoggingItem<CDalvexItem>;

// A block with a status text of its own.
class CStatusBlock : public CLoggingBlock {
public:
    using CLoggingBlock::CLoggingBlock;
    std::wstring GetStatusText() override { return m_strStatus; }
    std::wstring m_strStatus;
};

// A settings item that takes a marker.
class CLoggingSettings : public CLoggingItem<CVirtualHWItem> {
public:
    using CLoggingItem::CLoggingItem;
    bool IsSpecSettingsItem() override { return true; }
};

// A procedure step: its Execute and its completions are logged, and it never completes itself.
template <class Base>
class CLoggingAction : public CLoggingItem<Base> {
public:
    using CLoggingItem<Base>::CLoggingItem;
    void OnExecutionStart() override { this->Log(L"OnExecutionStart"); }
    void OnExecutionComplete(int nResult) override { this->Log(L"OnExecutionComplete", std::to_wstring(nResult)); }
};

// What a display or page converter is to the run: no hardware, an input that receives the
// channel's signals. Counts the arrivals and may hold the first one until the test opens a gate;
// may run a hook when the channel walk asks whether it is a microscope item.
class CReceivingItem : public CLoggingItem<CKzoItem> {
public:
    using CLoggingItem::CLoggingItem;
    bool IsDisplayItem() override { return true; }
    bool IsMicroscopeItem() override
    {
        std::function<void()> hook = std::exchange(m_onMicroscopeQuestion, {});
        if (hook)
            hook();
        return false;
    }
    void NotifyInputsArrived() override
    {
        std::unique_lock lock(m_mutex);
        ++m_nArrivals;
        m_cv.notify_all();
        if (m_bHoldFirst && m_nArrivals == 1)
            m_cv.wait_for(lock, std::chrono::seconds(30), [&] { return m_bGateOpen; });
    }
    void OnProcedureStop() override
    {
        Log(L"OnProcedureStop", std::to_wstring(Arrivals()));
    }

    void HoldFirstArrival() { m_bHoldFirst = true; }
    void OpenGate()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bGateOpen = true;
        }
        m_cv.notify_all();
    }
    int Arrivals() const
    {
        std::lock_guard lock(m_mutex);
        return m_nArrivals;
    }
    bool WaitForArrivals(int n, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return m_nArrivals >= n; });
    }
    // Set on the test's thread before the run starts.
    std::function<void()> m_onMicroscopeQuestion;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_nArrivals = 0;
    bool m_bHoldFirst = false;
    bool m_bGateOpen = false;
};

// Counts the notifier messages the user interface received, by code.
class CMessageCounter {
public:
    void Add(unsigned int nCode)
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_counts[nCode];
        }
        m_cv.notify_all();
    }
    size_t Count(unsigned int nCode) const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_counts.find(nCode);
        return it == m_counts.end() ? 0 : it->second;
    }
    // True once n messages of the code arrived; false when the time-out passes first.
    bool WaitFor(unsigned int nCode, size_t n = 1, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] {
            auto it = m_counts.find(nCode);
            return it != m_counts.end() && it->second >= n;
        });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<unsigned int, size_t> m_counts;
};
