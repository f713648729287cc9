#pragma once
// Real procedure and hardware items whose test subclasses record the calls the execution
// manager and the notification dispatcher make on them, in one ordered log shared by a test; and
// a program folder with the hardware configuration the test writes.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kzo/blocks/DAC.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/ActionCondition.h"
#include "kzo/items/Excite.h"
#include "kzo/items/MessageItem.h"
#include "kzo/items/PauseContinue.h"
#include "kzo/items/ScriptCondition.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoParam.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "platform/Format.h"

// The item calls of one test, in order, as texts such as "Cond1 OnExecutionComplete 478".
class CItemCallLog {
public:
    void Add(std::wstring strEntry)
    {
        {
            std::lock_guard lock(m_mutex);
            m_entries.push_back(std::move(strEntry));
        }
        m_cv.notify_all();
    }
    std::vector<std::wstring> Entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    // True once n entries were logged; false when the time-out passes first.
    bool WaitFor(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return m_entries.size() >= n; });
    }
    // True once pred holds for the entries (it is asked again after each addition); false when
    // the time-out passes first.
    template <class Pred>
    bool WaitUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return pred(m_entries); });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::wstring> m_entries;
};

// The item's own name, the call and its arguments.
inline std::wstring CallText(const CKzoItem& item, std::wstring_view call, std::wstring_view args = {})
{
    std::wstring text = item.GetName() + L" " + std::wstring(call);
    if (!args.empty())
        text += L" " + std::wstring(args);
    return text;
}

template <class Base>
class CRecordingAction : public Base {
public:
    CRecordingAction(int32_t nID, CKzoItemInfo* pInfo) : Base(nID, pInfo) {}

    void Attach(CItemCallLog* pLog, std::function<void(CRecordingAction&)> onComplete = {})
    {
        m_pLog = pLog;
        m_onComplete = std::move(onComplete);
    }

    void OnExecutionStart() override { m_pLog->Add(CallText(*this, L"OnExecutionStart")); }
    void OnExecutionComplete(int nResult) override
    {
        m_pLog->Add(CallText(*this, L"OnExecutionComplete", std::to_wstring(nResult)));
        if (m_onComplete)
            m_onComplete(*this);
    }
    void DeActivateAction() override { m_pLog->Add(CallText(*this, L"DeActivateAction")); }

private:
    CItemCallLog* m_pLog = nullptr;
    std::function<void(CRecordingAction&)> m_onComplete;
};

template <class Base>
class CRecordingHW : public Base {
public:
    CRecordingHW(int32_t nID, CKzoItemInfo* pInfo) : Base(nID, pInfo) {}

    void Attach(CItemCallLog* pLog) { m_pLog = pLog; }

    void OnPropertyChangeFromHW(int32_t nID, const CKzoParam& param, CExcite* pExcite) override
    {
        m_pLog->Add(CallText(*this, L"OnPropertyChangeFromHW",
                             platform::Format(L"%d %g %s", nID, param.m_vtValue.GetValue<double>(),
                                              pExcite != nullptr ? pExcite->GetName().c_str() : L"null")));
    }
    void OnBackGroundSweepNotification(int32_t nID, bool bOn, SSenderInfo* pSender, int32_t nCompositeID) override
    {
        m_pLog->Add(CallText(*this, L"OnBackGroundSweepNotification",
                             platform::Format(L"%d %d {%d, %d} %d", nID, bOn ? 1 : 0,
                                              static_cast<int>(pSender->nSender), pSender->nIndex, nCompositeID)));
    }
    void UpdateParamValueFromHW(CKzoParam& param) override
    {
        m_pLog->Add(CallText(*this, L"UpdateParamValueFromHW", std::to_wstring(param.m_nID)));
    }

private:
    CItemCallLog* m_pLog = nullptr;
};

// A state that runs on the PC side: its steps wait for their own notifications.
class CPCSideState : public CStateItem {
public:
    using CStateItem::CStateItem;
    bool ScriptGeneratable() override { return false; }
};

// The hardware configuration in a fresh program folder, read anew by the next GetInstance.
class CConfFolder : public kzo_test::ModuleFolderTest {
protected:
    void SetUp() override
    {
        ModuleFolderTest::SetUp();
        CHWConfigurationFile::Destroy();
    }
    void TearDown() override
    {
        CHWConfigurationFile::Destroy();
        ModuleFolderTest::TearDown();
    }
    void WriteConf(std::string_view settings) const
    {
        kzo_test::WriteBytes(Module() / "conf.xml",
                             std::string("<?xml version=\"1.0\"?>\n<Lumo><Settings>") + std::string(settings) +
                                 "</Settings></Lumo>");
        CHWConfigurationFile::Destroy();
    }
};

// Descriptors of the kinds the tests use.
inline CClassRefPtr<CKzoItemInfo> ActionDescriptor(EKzoItemType eType)
{
    return DescriptorBuilder(eType, L"Action").InPin(7).OutPin(8).Build();
}

inline CClassRefPtr<CKzoItemInfo> TextActionDescriptor(EKzoItemType eType, const wchar_t* pszText)
{
    return DescriptorBuilder(eType, L"Action").Param(100, L"Text", KYV_BSTR, 4, pszText).InPin(7).OutPin(8).Build();
}

// Parameters 100 (a gain) and 104 "Output" (a value).
inline CClassRefPtr<CKzoItemInfo> BlockDescriptor(EKzoItemType eType)
{
    return DescriptorBuilder(eType, L"Block")
        .Param(100, L"Gain", KYV_R8, 1, 1.5)
        .Param(104, L"Output", KYV_R8, 1, 2.5)
        .OutPin(196)
        .Build();
}
