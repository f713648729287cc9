#pragma once
// Delivered blocks for the procedure vocabulary's property tests: a generator whose sweep slots
// and control names record what they were asked, parameters changed in place as the user
// interface leaves them (modified, no model reaction), and the execution manager's fake.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/HixTesting.h"
#include "hix/link/LumoHWInterface.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/PaletteBlockModel.h"

namespace lmq_property_test {

// The sub-parameters of a controller control.
inline constexpr int32_t kControlValue = 200;
inline constexpr int32_t kControlRamp = 101;
inline constexpr int32_t kControlRelative = 202;
inline constexpr int32_t kControlReleaseRamp = 203;

class CRecordingGenerator : public CLmqForthCmdGenerator {
public:
    CCtxtHook* GetSweepContextCommands(SweepSource source, CommandList& list, CommandList* /*pNames*/,
                                       int32_t nStateID, CKzoItem* pData) override
    {
        m_calls.push_back(platform::Format(L"context %d", nStateID));
        list.push_back(m_strContextLine);
        return m_contextResult ? m_contextResult(source, pData) : nullptr;
    }
    int GetSweepRunCommands(SweepSource /*source*/, CommandList& list, bool bHasData, int32_t nStateID,
                            bool bBackground, CKzoItem* /*pData*/) override
    {
        m_calls.push_back(platform::Format(L"run %d %d %d", bHasData ? 1 : 0, nStateID, bBackground ? 1 : 0));
        list.push_back(L"<run>");
        return 1;
    }
    void GetTipControlRunCommands(CActionPrimitive* /*pActionItem*/, CKzoItem* /*pItem*/, CommandList& list,
                                  int32_t nStateID) override
    {
        m_calls.push_back(platform::Format(L"tip %d", nStateID));
        list.push_back(L"<tip>");
    }
    void GetDriftBackgroundSweepCommands(CKzoItem* pScanProcessor, CKzoItem* pDriftSettings, int32_t nParamID,
                                         double /*dDriftX*/, double /*dDriftY*/, CommandList& list) override
    {
        m_calls.push_back(platform::Format(L"drift %d", nParamID));
        m_pDriftScanProcessor = pScanProcessor;
        m_pDriftSettings = pDriftSettings;
        list.push_back(L"<drift>");
    }
    std::wstring GetControlName(CKzoItem* pItem, EKzoPinType ePinType) override
    {
        return ePinType == kPinBiasOut && pItem != nullptr && pItem->GetType() == kItemBias ? m_strBiasControl
                                                                                              : std::wstring();
    }

    std::vector<std::wstring> m_calls;
    std::wstring m_strContextLine = L"<context>";
    CKzoItem* m_pDriftScanProcessor = nullptr;
    CKzoItem* m_pDriftSettings = nullptr;
    std::function<CCtxtHook*(SweepSource, CKzoItem*)> m_contextResult;
    std::wstring m_strBiasControl = L"lmq_bias_of_0";
};

class LmqPropertyFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_model.Loaded());
        KzoInterface::GetInstance()->RegisterYodInterface(&m_yod);
    }
    void TearDown() override
    {
        m_gen.SetHost(nullptr);   // the host goes with the facade
        KzoInterface::GetInstance()->RegisterYodInterface(nullptr);
        ResetCommunicationLayerForTesting();
    }
    // The facade's hardware interface as the generator's host: it tells the user what the
    // generator reports.
    void HostOnTheFacade()
    {
        ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
        pLayer->SetHWPortSettings(SLumoHardwarePortSettings{});
        m_gen.SetHost(pLayer->GetLumoHWInterface());
    }

    // Gives the delivered kind's control a control word; the blocks made afterwards carry it.
    void SetControlWord(EKzoItemType eType, int32_t nParamID, const wchar_t* pszWord)
    {
        CKzoItemInfo* pInfo = m_model.Profile().GetItemInfoFromType(eType);
        ASSERT_NE(pInfo, nullptr);
        CKzoParamInfo* pParam = pInfo->GetParamInfo(nParamID);
        ASSERT_NE(pParam, nullptr) << nParamID;
        pParam->m_strControlName = pszWord;
    }
    template <class T = CHWItem>
    T* Block(EKzoItemType eType)
    {
        T* pBlock = m_model.Block<T>(eType);
        EXPECT_NE(pBlock, nullptr) << eType;
        return pBlock;
    }

    static CKzoParam& Stored(CKzoItem& item, int32_t nID)
    {
        CKzoParam* pParam = item.GetPropertyReference(nID);
        EXPECT_NE(pParam, nullptr) << "no parameter " << nID;
        return *pParam;
    }
    static CKzoParam& StoredSub(CKzoItem& item, int32_t nID, int32_t nSubID)
    {
        CKzoParam& param = Stored(item, nID);
        EXPECT_TRUE(param.m_vtValue.IsComposite() && param.m_vtValue.pCompParam != nullptr) << nID;
        CKzoParam& sub = (*param.m_vtValue.pCompParam)[nSubID];
        sub.m_nID = nSubID;
        return sub;
    }
    // The user's change: the value, and the modified flag on the parameter.
    static void Change(CKzoItem& item, int32_t nID, const KYVVARIANT& value)
    {
        CKzoParam& param = Stored(item, nID);
        param.m_vtValue = value;
        param.m_bModified = 1;
    }
    static void ChangeSub(CKzoItem& item, int32_t nID, int32_t nSubID, const KYVVARIANT& value)
    {
        CKzoParam& sub = StoredSub(item, nID, nSubID);
        sub.m_vtValue = value;
        sub.m_bModified = 1;
        Stored(item, nID).m_bModified = 1;
    }
    // Nothing modified: only what the test changes afterwards makes lines.
    static void Settle(CKzoItem& item) { item.SetModified(0); }
    static int32_t Modified(CKzoItem& item, int32_t nID) { return Stored(item, nID).m_bModified; }

    CommandList Lines(CKzoItem* pItem, int bProcedure = 0, ParamCommandList* pRecords = nullptr, bool bFlag = false,
                      int32_t nStateID = -1)
    {
        return m_gen.GetSetPropertyCommands(pItem, bProcedure, nStateID, pRecords, 7, nullptr, bFlag);
    }

    CPaletteBlockModel m_model;
    FakeYod m_yod;
    CRecordingGenerator m_gen;
};

// The position of the first line holding the text, or -1.
inline int Find(const CommandList& lines, const std::wstring& strText)
{
    int n = 0;
    for (const std::wstring& strLine : lines) {
        if (strLine.find(strText) != std::wstring::npos)
            return n;
        ++n;
    }
    return -1;
}

}  // namespace lmq_property_test
