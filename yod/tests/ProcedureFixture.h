#pragma once
// The fixture of the procedure rows against lumo-controller-sim: builders for each kind of
// procedure from delivered blocks, the run as the application starts it, and what the simulator
// saw and the history got.

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <map>
#include <set>

#include "hix/link/LumoHWInterface.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/blocks/ScanProcessor.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/MessageItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/StateItem.h"
#include "kzo/items/VirtualHWItem.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/KzoUtility.h"
#include "kzo/model/Signal.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzohistory/HistoryRecords.h"
#include "yod/YodServices.h"
#include "yod/YodTesting.h"
#include "yod/tests/EndToEndFixture.h"

namespace yod_end_to_end_test {

constexpr int32_t kParamDelayTime = 100;   // seconds
constexpr int32_t kParamLoopCount = 100;
constexpr int32_t kParamLoopIndex = 101;
constexpr int32_t kParamOperandA = 100;
constexpr int32_t kParamComparison = 101;
constexpr int32_t kParamOperandB = 102;
constexpr int32_t kComparisonGreater = 0;
constexpr int32_t kComparisonEqual = 4;
constexpr int32_t kParamContextMode = 101;
constexpr int32_t kParamContextDuration = 102;   // seconds
constexpr int32_t kParamContextStatusBits = 103;
constexpr int32_t kParamContextTarget = 200;
constexpr int32_t kRecorderID = 900000;
constexpr int32_t kParamScriptText = 100;
constexpr int32_t kParamAreaSize = 103;
constexpr int32_t kParamsAreaOrigin[] = {100, 101, 104};
constexpr int32_t kParamsAreaPixels[] = {108, 109};
constexpr int32_t kParamAreaPointCount = 171;
constexpr const char* kMotorAddressText = "127.0.0.72";
constexpr int32_t kParamMotorAddress = 100;
constexpr int32_t kParamMotorInstalled = 101;
constexpr int32_t kParamMotorGroup = 109;
constexpr int32_t kParamMotorDirection = 110;
constexpr int32_t kParamMotorRelaisOffTime = 225;
constexpr int32_t kParamMotorSteps = 227;
constexpr int32_t kParamScopeStep = 100;
constexpr int32_t kParamScopeWait = 106;
constexpr int32_t kParamScopeSoftwareTrigger = 107;
constexpr int32_t kParamScanProcessorDrift = 114;
constexpr int32_t kParamDriftTime = 109;   // seconds
constexpr int32_t kParamDriveControl = 101;
constexpr int32_t kParamTipControl = 113;
constexpr int32_t kTipControlRun = 5;
constexpr int32_t kParamSetPoint = 100;
constexpr int32_t kParamLowerBound = 120;
constexpr int32_t kParamUpperBound = 121;
constexpr int32_t kSubParamControlCount = 100;
constexpr int32_t kSubParamControlRamp = 101;
constexpr int32_t kSubParamControlRate = 201;
constexpr int32_t kSubParamControlValue = 200;
constexpr int kGridPoints = 12;
constexpr int32_t kParamDACOutput = 104;

// Keeps the notification texts the run records, in order, and hands everything on to the history.
class CHistorySpy : public IYodHistory {
public:
    CHistorySpy() : m_real(YodHistory()) { SetYodServicesForTesting(nullptr, this); }
    ~CHistorySpy() override { SetYodServicesForTesting(nullptr, nullptr); }
    CHistorySpy(const CHistorySpy&) = delete;
    CHistorySpy& operator=(const CHistorySpy&) = delete;

    IHistoryManager* Instance() override { return m_real.Instance(); }
    void Destroy() override { m_real.Destroy(); }
    bool ShutDown() override { return m_real.ShutDown(); }
    void SetIHLFile(const std::wstring& strFile) override { m_real.SetIHLFile(strFile); }
    bool AddNotification(const SNotifData& data, bool bFlag) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_texts.push_back(data.GetNotifyInfo());
        }
        return m_real.AddNotification(data, bFlag);
    }
    bool AddSignal(CKzoPin* pPin, const std::shared_ptr<tagSSignal>& pSignal, bool bFlag) override
    {
        return m_real.AddSignal(pPin, pSignal, bFlag);
    }
    // The texts that are not empty, in the order they came.
    std::vector<std::wstring> Texts() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::wstring> texts;
        std::ranges::copy_if(m_texts, std::back_inserter(texts), [](const std::wstring& text) { return !text.empty(); });
        return texts;
    }

private:
    IYodHistory& m_real;
    mutable std::mutex m_mutex;
    std::vector<std::wstring> m_texts;
};

// Stands in for the display on a channel: keeps every value the channel's signals carry, in order.
class CSignalRecorder : public CKzoItem {
public:
    using CKzoItem::CKzoItem;

    // On the data dispatcher's thread.
    void Execute(CKzoPin* pPin, int, void*) override
    {
        const std::shared_ptr<tagSSignal> pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
        if (pSignal == nullptr)
            return;
        uint32_t nBytes = 0;
        const uint8_t* pBytes = nullptr;
        pSignal->GetByteData(nBytes, pBytes);
        std::vector<int32_t> values(nBytes / 4);
        if (pBytes != nullptr && !values.empty())
            std::memcpy(values.data(), pBytes, values.size() * 4);
        std::lock_guard lock(m_mutex);
        m_values.insert(m_values.end(), values.begin(), values.end());
    }
    std::vector<int32_t> Values() const
    {
        std::lock_guard lock(m_mutex);
        return m_values;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int32_t> m_values;
};

class ProcedureEndToEnd : public EndToEndFixture {
protected:
    void TearDown() override
    {
        if (HasFailure() && fs::is_directory(Program() / "Scripts")) {
            // The compiled text, for the failure's story.
            for (const auto& entry : fs::directory_iterator(Program() / "Scripts")) {
                std::ifstream in(entry.path(), std::ios::binary);
                std::printf("script %s:\n%s\n", entry.path().filename().c_str(),
                            std::string(std::istreambuf_iterator<char>(in), {}).c_str());
            }
        }
        if (HasFailure() && m_spy)
            std::printf("history:\n%s", Joined(m_spy->Texts()).c_str());
        m_spy.reset();
        EndToEndFixture::TearDown();
    }

    template <class T = CActionPrimitive>
    T* Item(EKzoItemType eType, const wchar_t* pszName)
    {
        T* pItem = Block<T>(eType);
        if (pItem != nullptr)
            pItem->SetName(pszName);
        return pItem;
    }
    CActionPrimitive* Delay(const wchar_t* pszName, double dSeconds)
    {
        CActionPrimitive* pDelay = Item(kItemDelay, pszName);
        int user = 0;
        if (pDelay != nullptr) {
            EXPECT_TRUE(pDelay->SetDoublePropertyValue(kParamDelayTime, dSeconds, &user));
        }
        return pDelay;
    }
    // Start, the states given in a chain, stop.
    void Chain(const std::vector<CStateItem*>& states)
    {
        m_pStart = Item(kItemStart, L"Start");
        m_pStop = Item(kItemStop, L"Stop");
        ASSERT_TRUE(m_pStart && m_pStop);
        CKzoItem* pFrom = m_pStart;
        EKzoPinType eOut = kPinStartOutput;
        m_actions = {m_pStart};
        for (CStateItem* pState : states) {
            ASSERT_NE(pState, nullptr);
            Wire(pFrom, eOut, pState, kPinStateInitializeIn);
            pFrom = pState;
            eOut = kPinStateOutput;
            m_actions.push_back(pState);
        }
        Wire(pFrom, eOut, m_pStop, kPinStopInput);
        m_actions.push_back(m_pStop);
    }
    // An operand as the condition's editor sets a reference to another item's parameter.
    // An operand that reads a signal: the code of the pin it comes from, as the editor stores it.
    static void ReadSignal(CKzoItem* pItem, EKzoPinType ePin)
    {
        CKzoParam* pOperand = pItem->GetPropertyReference(kParamOperandA);
        ASSERT_NE(pOperand, nullptr);
        pOperand->m_vtValueEx = KYVVARIANT(static_cast<int32_t>(ePin));
    }
    static void Refer(CKzoItem* pItem, int32_t nParamID, CKzoItem* pTo, int32_t nToParamID)
    {
        CKzoParam* pOperand = pItem->GetPropertyReference(nParamID);
        ASSERT_NE(pOperand, nullptr);
        pOperand->m_pRefItem = pTo;
        pOperand->m_nRefParamID = nToParamID;
        pOperand->m_nStorageKind = KZO_PARAM_REFERENCE;
    }

    // --- The procedures, one per kind ---

    void BuildStates()
    {
        auto* pFirst = Item<CStateItem>(kItemState, L"Approach");
        auto* pSecond = Item<CStateItem>(kItemState, L"Retract");
        ASSERT_TRUE(pFirst && pSecond);
        pFirst->AddChildItem(Delay(L"Settle", 0.05));
        pSecond->AddChildItem(Delay(L"Rest", 0.05));
        m_pSecond = pSecond;
        Chain({pFirst, pSecond});
    }
    // A loop of three passes whose condition on the running index takes the first pass apart.
    void BuildLoopWithConditionOnItsIndex()
    {
        auto* pState = Item<CStateItem>(kItemState, L"Passes");
        auto* pLoop = Item<CActionSubKzoItem>(kItemLoop, L"Repeat");
        CKzoItem* pCondition = Item(kItemCondition, L"FirstPass");
        CKzoItem* pYes = Delay(L"First", 0.02);
        CKzoItem* pNo = Delay(L"Later", 0.02);
        ASSERT_TRUE(pState && pLoop && pCondition && pYes && pNo);
        SetInt(pLoop, kParamLoopCount, 3);
        pState->AddChildItem(pLoop);
        for (CKzoItem* pItem : {pCondition, pYes, pNo})
            pLoop->AddChildItem(pItem);
        Refer(pCondition, kParamOperandA, pLoop, kParamLoopIndex);
        SetInt(pCondition, kParamComparison, kComparisonEqual);
        // The value compared with is a number the palette holds as a double, whatever it is compared with.
        int user = 0;
        EXPECT_TRUE(pCondition->SetDoublePropertyValue(kParamOperandB, 1.0, &user));
        Wire(pCondition, kPinConditionTrueOut, pYes, kPinDelayInput);
        Wire(pCondition, kPinConditionFalseOut, pNo, kPinDelayInput);
        Chain({pState});
    }
    // A message that only tells the user, as the palette makes it.
    CMessageItem* Message(const wchar_t* pszName, const wchar_t* pszText)
    {
        auto* pMessage = Item<CMessageItem>(kItemMessage, pszName);
        CKzoParam* pText = pMessage != nullptr ? pMessage->GetPropertyReference(MESSAGE_TEXT) : nullptr;
        EXPECT_NE(pText, nullptr);
        if (pText == nullptr)
            return nullptr;
        pText->m_vtValue = KYVVARIANT(pszText);
        SetInt(pMessage, MESSAGE_NOTIFICATION_TYPE, MESSAGE_TYPE_SHOW);
        return pMessage;
    }
    // A loop of three passes, each a sweep of DAC 1 for 0.05 s, after which a condition on the
    // running index tells the first pass from the later ones with a message each.
    void BuildLoopWithASweepAndAConditionOnItsIndex()
    {
        auto* pState = Item<CStateItem>(kItemState, L"Passes");
        auto* pLoop = Item<CActionSubKzoItem>(kItemLoop, L"Repeat");
        auto* pRamp = Item<CExcite>(kItemActivate, L"Ramp");
        CKzoItem* pCondition = Item(kItemCondition, L"FirstPass");
        CKzoItem* pYes = Message(L"First", L"first pass");
        CKzoItem* pNo = Message(L"Later", L"later pass");
        auto* pSweep = Block<CHWItem>(kItemSweepContext1);
        CKzoItem* pDAC = Block(kItemDAC1);
        ASSERT_TRUE(pState && pLoop && pRamp && pCondition && pYes && pNo && pSweep && pDAC);
        SetInt(pSweep, kParamContextMode, 1);
        SetInt(pSweep, kParamContextStatusBits, 0);
        Wire(pSweep, kPinSweepContextChannel1Out, pDAC, kPinDAC1Input);
        int user = 0;
        EXPECT_TRUE(pSweep->SetDoublePropertyValue(kParamContextDuration, 0.05, &user));
        EXPECT_TRUE(pSweep->SetDoublePropertyValue(kParamContextTarget, 1.0, &user));
        pRamp->SetHWItem(pSweep);
        pRamp->ActivateHWProperty(kParamContextTarget, true);
        pRamp->ActivateHWProperty(kParamContextDuration, true);
        m_hardware.push_back(pSweep);
        m_hardware.push_back(pDAC);
        SetInt(pLoop, kParamLoopCount, 3);
        pState->AddChildItem(pLoop);
        for (CKzoItem* pItem : {static_cast<CKzoItem*>(pRamp), pCondition, pYes, pNo})
            pLoop->AddChildItem(pItem);
        Wire(pRamp, kPinActivateOutput, pCondition, kPinConditionInput);
        Refer(pCondition, kParamOperandA, pLoop, kParamLoopIndex);
        SetInt(pCondition, kParamComparison, kComparisonEqual);
        // A double in the palette, whatever it is compared with.
        EXPECT_TRUE(pCondition->SetDoublePropertyValue(kParamOperandB, 1.0, &user));
        Wire(pCondition, kPinConditionTrueOut, pYes, kPinMessageInput);
        Wire(pCondition, kPinConditionFalseOut, pNo, kPinMessageInput);
        Chain({pState});
    }
    // A condition on the signal the simulator is told to give, above 1 or not, passing control
    // to one of two states.
    void BuildConditionOnASignal()
    {
        auto* pState = Item<CStateItem>(kItemState, L"Decide");
        CKzoItem* pCondition = Item(kItemCondition, L"Above");
        auto* pHigh = Item<CStateItem>(kItemState, L"High");
        auto* pLow = Item<CStateItem>(kItemState, L"Low");
        ASSERT_TRUE(pState && pCondition && pHigh && pLow);
        pState->AddChildItem(pCondition);
        ReadSignal(pCondition, kPinZPIControllerOutput);
        pHigh->AddChildItem(Delay(L"AtHigh", 0.02));
        pLow->AddChildItem(Delay(L"AtLow", 0.02));
        SetInt(pCondition, kParamComparison, kComparisonGreater);
        int user = 0;
        EXPECT_TRUE(pCondition->SetDoublePropertyValue(kParamOperandB, 1.0, &user));
        Chain({pState});
        Wire(pCondition, kPinConditionTrueOut, pHigh, kPinStateInitializeIn);
        Wire(pCondition, kPinConditionFalseOut, pLow, kPinStateInitializeIn);
        Wire(pHigh, kPinStateOutput, m_pStop, kPinStopInput);
        Wire(pLow, kPinStateOutput, m_pStop, kPinStopInput);
        m_actions.push_back(pHigh);
        m_actions.push_back(pLow);
    }
    // A script condition whose text the user wrote: the Z signal above 1, passing control to one
    // of two states.
    void BuildScriptCondition()
    {
        auto* pState = Item<CStateItem>(kItemState, L"Decide");
        CKzoItem* pScript = Item(kItemScriptCondition, L"Script");
        auto* pHigh = Item<CStateItem>(kItemState, L"High");
        auto* pLow = Item<CStateItem>(kItemState, L"Low");
        ASSERT_TRUE(pState && pScript && pHigh && pLow);
        int user = 0;
        EXPECT_TRUE(pScript->SetTextPropertyValue(kParamScriptText, L"z-src monitor 1.e0 f>\n", &user));
        pState->AddChildItem(pScript);
        pHigh->AddChildItem(Delay(L"AtHigh", 0.02));
        pLow->AddChildItem(Delay(L"AtLow", 0.02));
        Chain({pState});
        Wire(pScript, kPinScriptConditionTrueOut, pHigh, kPinStateInitializeIn);
        Wire(pScript, kPinScriptConditionFalseOut, pLow, kPinStateInitializeIn);
        Wire(pHigh, kPinStateOutput, m_pStop, kPinStopInput);
        Wire(pLow, kPinStateOutput, m_pStop, kPinStopInput);
        m_actions.push_back(pHigh);
        m_actions.push_back(pLow);
    }
    // A condition whose branches join in a loop, and a watch item whose branch waits before the
    // transition to the stop: the hour's first delay is ended by the watch, never by the state.
    void BuildJoinAndWatchBranch()
    {
        auto* pState = Item<CStateItem>(kItemState, L"Approach");
        CKzoItem* pFirst = Delay(L"Settle", 3600.0);
        CKzoItem* pCondition = Item(kItemCondition, L"Close");
        CKzoItem* pYes = Delay(L"Near", 0.02);
        CKzoItem* pNo = Delay(L"Far", 0.02);
        auto* pLoop = Item<CActionSubKzoItem>(kItemLoop, L"Repeat");
        CKzoItem* pInLoop = Delay(L"Step", 0.02);
        CKzoItem* pWatch = Item(kItemWatch, L"Touch");
        CKzoItem* pInWatch = Delay(L"Calm", 0.02);
        ASSERT_TRUE(pState && pFirst && pCondition && pYes && pNo && pLoop && pInLoop && pWatch && pInWatch);
        SetInt(pLoop, kParamLoopCount, 3);
        for (CKzoItem* pItem : {pFirst, pCondition, pYes, pNo, static_cast<CKzoItem*>(pLoop), pWatch, pInWatch})
            pState->AddChildItem(pItem);
        pLoop->AddChildItem(pInLoop);
        ReadSignal(pCondition, kPinZPIControllerOutput);
        SetInt(pCondition, kParamComparison, kComparisonGreater);
        ReadSignal(pWatch, kPinZPIControllerOutput);
        SetInt(pWatch, kParamComparison, kComparisonGreater);
        int user = 0;
        EXPECT_TRUE(pCondition->SetDoublePropertyValue(kParamOperandB, 1.0, &user));
        EXPECT_TRUE(pWatch->SetDoublePropertyValue(kParamOperandB, 1.0, &user));
        Chain({pState});
        Wire(pFirst, kPinDelayOutput, pCondition, kPinConditionInput);
        Wire(pCondition, kPinConditionTrueOut, pYes, kPinDelayInput);
        Wire(pCondition, kPinConditionFalseOut, pNo, kPinDelayInput);
        Wire(pYes, kPinDelayOutput, pLoop, kPinLoopInput);
        Wire(pNo, kPinDelayOutput, pLoop, kPinLoopInput);
        Wire(pWatch, kPinWatchTrueOut, pInWatch, kPinDelayInput);
        Wire(pInWatch, kPinDelayOutput, m_pStop, kPinStopInput);
    }
    // A delay of an hour that a watch item ends with a transition to the stop once the signal rises.
    void BuildWatchEndingADelay()
    {
        auto* pState = Item<CStateItem>(kItemState, L"Wait");
        CKzoItem* pLong = Delay(L"Long", 3600.0);
        CKzoItem* pWatch = Item(kItemWatch, L"Touch");
        ASSERT_TRUE(pState && pLong && pWatch);
        pState->AddChildItem(pLong);
        pState->AddChildItem(pWatch);
        ReadSignal(pWatch, kPinZPIControllerOutput);
        SetInt(pWatch, kParamComparison, kComparisonGreater);
        int user = 0;
        EXPECT_TRUE(pWatch->SetDoublePropertyValue(kParamOperandB, 1.0, &user));
        Chain({pState});
        Wire(pWatch, kPinWatchTrueOut, m_pStop, kPinStopInput);
    }

    // A pause between two states: the procedure halts there until the user continues it, and
    // then goes on into the second state.
    void BuildPauseAndContinue()
    {
        auto* pFirst = Item<CStateItem>(kItemState, L"Before");
        CKzoItem* pPause = Item(kItemPauseContinue, L"Hold");
        auto* pAfter = Item<CStateItem>(kItemState, L"After");
        ASSERT_TRUE(pFirst && pPause && pAfter);
        pFirst->AddChildItem(Delay(L"Settle", 0.02));
        pAfter->AddChildItem(Delay(L"Rest", 0.02));
        m_pStart = Item(kItemStart, L"Start");
        m_pStop = Item(kItemStop, L"Stop");
        ASSERT_TRUE(m_pStart && m_pStop);
        Wire(m_pStart, kPinStartOutput, pFirst, kPinStateInitializeIn);
        Wire(pFirst, kPinStateOutput, pPause, kPinPauseContinueInput);
        Wire(pPause, kPinPauseContinueOutput, pAfter, kPinStateInitializeIn);
        Wire(pAfter, kPinStateOutput, m_pStop, kPinStopInput);
        m_actions = {m_pStart, pFirst, pPause, pAfter, m_pStop};
        m_during = [this] {
            ASSERT_TRUE(WaitForHistory(L"Hold Started")) << "the procedure did not pause";
            EXPECT_TRUE(m_pManager->ResumeProcedure());
        };
    }
    // A message that waits for a yes or no: the answer picks the state it passes control to.
    void BuildMessageWithButtons(int nAnswer)
    {
        auto* pState = Item<CStateItem>(kItemState, L"Ask");
        auto* pMessage = Item<CMessageItem>(kItemMessage, L"Question");
        auto* pYes = Item<CStateItem>(kItemState, L"OnYes");
        auto* pNo = Item<CStateItem>(kItemState, L"OnNo");
        ASSERT_TRUE(pState && pMessage && pYes && pNo);
        CKzoParam* pText = pMessage->GetPropertyReference(MESSAGE_TEXT);
        ASSERT_NE(pText, nullptr);
        pText->m_vtValue = KYVVARIANT(L"Go on?");
        SetInt(pMessage, MESSAGE_NOTIFICATION_TYPE, MESSAGE_TYPE_WAIT);
        SetInt(pMessage, MESSAGE_BUTTON_TYPE, MESSAGE_BUTTONS_YES_NO);
        pState->AddChildItem(pMessage);
        pYes->AddChildItem(Delay(L"AtYes", 0.02));
        pNo->AddChildItem(Delay(L"AtNo", 0.02));
        Chain({pState});
        Wire(pMessage, kPinMessageOutput, pYes, kPinStateInitializeIn);
        Wire(pMessage, kPinMessageNoOut, pNo, kPinStateInitializeIn);
        Wire(pYes, kPinStateOutput, m_pStop, kPinStopInput);
        Wire(pNo, kPinStateOutput, m_pStop, kPinStopInput);
        m_actions.push_back(pYes);
        m_actions.push_back(pNo);
        m_during = [this, pMessage, nAnswer] {
            ASSERT_TRUE(WaitForHistory(L"Go on?")) << "the message was not shown";
            m_pManager->ContinueMessageItem(pMessage, nAnswer);
        };
    }
    // A loop of a thousand passes of a second each whose exit loop leaves it after the first.
    void BuildExitLoop()
    {
        auto* pState = Item<CStateItem>(kItemState, L"Passes");
        auto* pLoop = Item<CActionSubKzoItem>(kItemLoop, L"Many");
        CKzoItem* pPass = Delay(L"Pass", 1.0);
        CKzoItem* pExit = Item(kItemExitLoop, L"Leave");
        ASSERT_TRUE(pState && pLoop && pPass && pExit);
        SetInt(pLoop, kParamLoopCount, 1000);
        pState->AddChildItem(pLoop);
        pLoop->AddChildItem(pPass);
        pLoop->AddChildItem(pExit);
        Wire(pPass, kPinDelayOutput, pExit, kPinExitLoopInput);
        Chain({pState});
    }
    // An action for a LabVIEW program: no line for the controller, the run goes on past it.
    void BuildLabVIEWAction()
    {
        auto* pState = Item<CStateItem>(kItemState, L"External");
        CKzoItem* pAction = Item<CKzoItem>(kItemLabVIEWAction, L"VI");
        ASSERT_TRUE(pState && pAction);
        CKzoItem* pAfter = Delay(L"After", 0.02);
        pState->AddChildItem(pAction);
        pState->AddChildItem(pAfter);
        Chain({pState});
    }
    // A condition as the palette delivers it, without an operand: it holds, and passes control
    // to the state of its true branch.
    void BuildDefaultCondition()
    {
        auto* pState = Item<CStateItem>(kItemState, L"Decide");
        CKzoItem* pCondition = Item(kItemCondition, L"Default");
        auto* pHeld = Item<CStateItem>(kItemState, L"Held");
        auto* pNotHeld = Item<CStateItem>(kItemState, L"NotHeld");
        ASSERT_TRUE(pState && pCondition && pHeld && pNotHeld);
        pState->AddChildItem(pCondition);
        pHeld->AddChildItem(Delay(L"AtHeld", 0.02));
        pNotHeld->AddChildItem(Delay(L"AtNotHeld", 0.02));
        Chain({pState});
        Wire(pCondition, kPinConditionTrueOut, pHeld, kPinStateInitializeIn);
        Wire(pCondition, kPinConditionFalseOut, pNotHeld, kPinStateInitializeIn);
        Wire(pHeld, kPinStateOutput, m_pStop, kPinStopInput);
        Wire(pNotHeld, kPinStateOutput, m_pStop, kPinStopInput);
        m_actions.push_back(pHeld);
        m_actions.push_back(pNotHeld);
    }

    // A state that activates one hardware item of the model and waits a little after it.
    CExcite* BuildActivation(EKzoItemType eTarget, CKzoItem* pGiven = nullptr)
    {
        auto* pState = Item<CStateItem>(kItemState, L"Drive");
        auto* pExcite = Item<CExcite>(kItemActivate, L"Activate");
        CKzoItem* pTarget = pGiven != nullptr ? pGiven : Block(eTarget);
        EXPECT_TRUE(pState && pExcite && pTarget);
        if (!(pState && pExcite && pTarget))
            return nullptr;
        pExcite->SetHWItem(dynamic_cast<CHWItem*>(pTarget));
        m_hardware.push_back(pTarget);
        CKzoItem* pAfter = Delay(L"After", 0.05);
        pState->AddChildItem(pExcite);
        pState->AddChildItem(pAfter);
        Wire(pExcite, kPinActivateOutput, pAfter, kPinDelayInput);
        Chain({pState});
        return pExcite;
    }

    // A sweep of the control behind the given input activated inside a state to the target given,
    // in the time given (for a context that runs at a rate, at that rate), both the activation's
    // own values.
    void BuildSweep(double dTime, EKzoItemType eControlled, EKzoPinType eInput,
                    EKzoItemType eContext = kItemSweepContext1, double dTarget = 1.0)
    {
        auto* pSweep = Block<CHWItem>(eContext);
        CKzoItem* pScanner = Block(eControlled);
        ASSERT_TRUE(pSweep && pScanner);
        SetInt(pSweep, kParamContextMode, 1);
        SetInt(pSweep, kParamContextStatusBits, 0);
        Wire(pSweep, kPinSweepContextChannel1Out, pScanner, eInput);
        int user = 0;
        EXPECT_TRUE(pSweep->SetDoublePropertyValue(kParamContextDuration, dTime, &user));
        EXPECT_TRUE(pSweep->SetDoublePropertyValue(kParamContextTarget, dTarget, &user));
        m_hardware.push_back(pScanner);
        CExcite* pExcite = BuildActivation(kItemSweepContext1, pSweep);
        ASSERT_NE(pExcite, nullptr);
        pExcite->ActivateHWProperty(kParamContextTarget, true);
        pExcite->ActivateHWProperty(kParamContextDuration, true);
    }
    // A state that sweeps DAC 1 to 1 V in 0.2 s, then a second state that rests.
    void BuildSweepThenRest()
    {
        auto* pSweep = Block<CHWItem>(kItemSweepContext1);
        CKzoItem* pDAC = Block(kItemDAC1);
        auto* pDrive = Item<CStateItem>(kItemState, L"Drive");
        auto* pRamp = Item<CExcite>(kItemActivate, L"Ramp");
        auto* pRest = Item<CStateItem>(kItemState, L"Retract");
        ASSERT_TRUE(pSweep && pDAC && pDrive && pRamp && pRest);
        SetInt(pSweep, kParamContextMode, 1);
        SetInt(pSweep, kParamContextStatusBits, 0);
        Wire(pSweep, kPinSweepContextChannel1Out, pDAC, kPinDAC1Input);
        int user = 0;
        EXPECT_TRUE(pSweep->SetDoublePropertyValue(kParamContextDuration, 0.2, &user));
        EXPECT_TRUE(pSweep->SetDoublePropertyValue(kParamContextTarget, 1.0, &user));
        m_hardware.push_back(pDAC);
        m_hardware.push_back(pSweep);
        pRamp->SetHWItem(pSweep);
        pRamp->ActivateHWProperty(kParamContextTarget, true);
        pRamp->ActivateHWProperty(kParamContextDuration, true);
        CKzoItem* pAfter = Delay(L"After", 0.05);
        pDrive->AddChildItem(pRamp);
        pDrive->AddChildItem(pAfter);
        Wire(pRamp, kPinActivateOutput, pAfter, kPinDelayInput);
        pRest->AddChildItem(Delay(L"Rest", 0.05));
        m_pSecond = pRest;
        Chain({pDrive, pRest});
    }
    // The delivered palette names no controller word for a converter's output: the row gives it
    // one through the item profile, before the block is made.
    void GiveControlWord(EKzoItemType eType, int32_t nParamID, const wchar_t* pszWord)
    {
        CKzoItemInfo* pInfo = m_model->Profile().GetItemInfoFromType(eType);
        ASSERT_NE(pInfo, nullptr);
        ASSERT_NE(pInfo->GetParamInfo(nParamID), nullptr);
        pInfo->GetParamInfo(nParamID)->m_strControlName = pszWord;
    }

    // A state that activates the scan processor's drift: the drift correction's background sweep
    // of the scan area's drift settings, at the drift the scanner holds.
    void BuildDriftSweep()
    {
        auto* pScanner = Block<CScanProcessor>(kItemScanProcessor);
        auto* pArea = Block<CScanAreaWindowItem>(kItemScanAreaWindow);
        ASSERT_TRUE(pScanner && pArea);
        pArea->AddEmbeddedItem(m_model->NewBlock(kItemDriftSettings));
        CDriftSettingsItem* pDrift = pArea->GetDriftSettingsItem();
        ASSERT_NE(pDrift, nullptr);
        Wire(pScanner, kPinScanProcessorXOut, pArea, kPinScanAreaWindowXPositionIn);
        ASSERT_NE(pScanner->GetConnectedSawItem(), nullptr);
        int user = 0;
        EXPECT_TRUE(pDrift->SetDoublePropertyValue(kParamDriftTime, 2.0, &user));
        pScanner->SetVectorDrift(0.25, -0.5);
        // Drift correction on: the state tells the PC, which starts the sweep.
        SetInt(pScanner, kParamScanProcessorDrift, 1);
        m_hardware.push_back(pArea);
        CExcite* pExcite = BuildActivation(kItemScanProcessor, pScanner);
        ASSERT_NE(pExcite, nullptr);
        pExcite->ActivateHWProperty(kParamScanProcessorDrift, true);
        // The drift sweep outlasts the state: the run is stopped only once the controller ended it.
        m_during = [this] {
            EXPECT_TRUE(m_child->WaitForLine("event: background sweep of context")) << "the drift sweep never ended";
        };
    }
    // The user ramps a drive's control while a state waits: a background sweep beside the
    // procedure, on the background hook and a PTG of its own. The delivered control carries only
    // its value and rate; the ramp mark and the count of controls a ramp reads are added here.
    void BuildRampDuringAState()
    {
        ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemCHDrive1, kParamDriveControl, L"lmq_fdac1_of_0"));
        auto* pDrive = Block<CHWItem>(kItemCHDrive1);
        auto* pState = Item<CStateItem>(kItemState, L"Wait");
        ASSERT_TRUE(pDrive && pState);
        m_hardware.push_back(pDrive);
        pState->AddChildItem(Delay(L"Long", 1.0));
        Chain({pState});
        m_during = [this, pDrive] {
            ASSERT_TRUE(WaitForHistory(L"Wait Started")) << "the state did not start";
            CKzoParam* pControl = pDrive->GetPropertyReference(kParamDriveControl);
            ASSERT_NE(pControl, nullptr);
            ASSERT_NE(pControl->m_vtValue.pCompParam, nullptr);
            const std::pair<int32_t, KYVVARIANT> subs[] = {{kSubParamControlCount, KYVVARIANT(int32_t{1})},
                                                           {kSubParamControlRamp, KYVVARIANT(1.0)},
                                                           {kSubParamControlValue, KYVVARIANT(0.5)},
                                                           {kSubParamControlRate, KYVVARIANT(2.0)}};
            for (const auto& [nSubID, value] : subs) {
                CKzoParam& sub = (*pControl->m_vtValue.pCompParam)[nSubID];
                sub.m_nID = nSubID;
                sub.m_vtValue = value;
                sub.m_bModified = 1;
            }
            pControl->m_bModified = 1;
            // What the user's setter does to an item that runs, and then the configuration it asks for.
            pDrive->SetHWState(CHWItem::HWStateModified);
            EXPECT_TRUE(m_pManager->ConfigureHardware(pDrive, false));
            EXPECT_TRUE(m_child->WaitForLine("event: background sweep of context")) << "the ramp never ended";
        };
    }

    // A state whose activation runs the Z controller's tip control: the controller frozen and its
    // bounds swept together.
    void BuildTipControl()
    {
        auto* pController = Block<CHWItem>(kItemZPIController);
        ASSERT_NE(pController, nullptr);
        CExcite* pExcite = BuildActivation(kItemZPIController, pController);
        ASSERT_NE(pExcite, nullptr);
        ASSERT_NO_FATAL_FAILURE(RunTipControl(*pExcite));
    }
    static void RunTipControl(CExcite& excite)
    {
        CExcite* pExcite = &excite;
        pExcite->ActivateHWProperty(kParamTipControl, true);
        // The lower bound's value and rate are where and how fast both bounds go.
        pExcite->ActivateHWProperty(kParamLowerBound, true);
        // The mode and the bounds' target are the activation's own: the controller's item keeps
        // its state. 0.1 at 0.5 a second is 0.2 s.
        CKzoParam tip;
        ASSERT_TRUE(pExcite->GetHWProperty(kParamTipControl, tip, -1));
        tip.m_vtValue = KYVVARIANT(kTipControlRun);
        int user = 0;
        SSenderInfo sender{reinterpret_cast<intptr_t>(&user), -1};
        ASSERT_TRUE(pExcite->SetHWProperty(kParamTipControl, tip, &sender, -1));
        CKzoParam lower;
        ASSERT_TRUE(pExcite->GetHWProperty(kParamLowerBound, lower, -1));
        ASSERT_NE(lower.m_vtValue.pCompParam, nullptr);
        for (const auto& [nSubID, dValue] : {std::pair{kSubParamControlValue, 0.1}, std::pair{kSubParamControlRate, 0.5}}) {
            CKzoParam& sub = (*lower.m_vtValue.pCompParam)[nSubID];
            ASSERT_EQ(sub.m_nID, nSubID);
            sub.m_vtValue = KYVVARIANT(dValue);
        }
        ASSERT_TRUE(pExcite->SetHWProperty(kParamLowerBound, lower, &sender, -1));
    }

    // A spectroscopy grid of twelve points: a loop of a pass a point, each freezing the Z
    // controller through its tip control and then ramping DAC 1 for the point's spectrum.
    void BuildGridMeasurement()
    {
        auto* pState = Item<CStateItem>(kItemState, L"Grid");
        auto* pLoop = Item<CActionSubKzoItem>(kItemLoop, L"Points");
        auto* pFreeze = Item<CExcite>(kItemActivate, L"Freeze");
        auto* pRamp = Item<CExcite>(kItemActivate, L"Ramp");
        CKzoItem* pSettle = Delay(L"Settle", 0.01);
        auto* pController = Block<CHWItem>(kItemZPIController);
        auto* pSweep = Block<CHWItem>(kItemSweepContext1);
        CKzoItem* pDAC = Block(kItemDAC1);
        ASSERT_TRUE(pState && pLoop && pFreeze && pRamp && pSettle && pController && pSweep && pDAC);
        pFreeze->SetHWItem(pController);
        ASSERT_NO_FATAL_FAILURE(RunTipControl(*pFreeze));
        SetInt(pSweep, kParamContextMode, 1);
        SetInt(pSweep, kParamContextStatusBits, 0);
        Wire(pSweep, kPinSweepContextChannel1Out, pDAC, kPinDAC1Input);
        int user = 0;
        EXPECT_TRUE(pSweep->SetDoublePropertyValue(kParamContextDuration, 0.05, &user));
        EXPECT_TRUE(pSweep->SetDoublePropertyValue(kParamContextTarget, 1.0, &user));
        pRamp->SetHWItem(pSweep);
        pRamp->ActivateHWProperty(kParamContextTarget, true);
        pRamp->ActivateHWProperty(kParamContextDuration, true);
        for (CKzoItem* pItem : {static_cast<CKzoItem*>(pController), static_cast<CKzoItem*>(pSweep), pDAC})
            m_hardware.push_back(pItem);
        SetInt(pLoop, kParamLoopCount, kGridPoints);
        pState->AddChildItem(pLoop);
        for (CKzoItem* pItem : {static_cast<CKzoItem*>(pFreeze), static_cast<CKzoItem*>(pRamp), pSettle})
            pLoop->AddChildItem(pItem);
        Wire(pFreeze, kPinActivateOutput, pRamp, kPinActivateInput);
        Wire(pRamp, kPinActivateOutput, pSettle, kPinDelayInput);
        Chain({pState});
    }

    // A scan-area window of 100 x 100 pixels with twelve points the user placed, among the
    // hardware; what the controller's point array gets from it, pixel by pixel.
    void UserPointWindow(std::vector<std::string>& expected)
    {
        auto* pArea = Block<CScanAreaWindowItem>(kItemScanAreaWindow);
        ASSERT_NE(pArea, nullptr);
        // Pixel (c, r) lies at ((50 - c - 0.5) nm, (50 - r - 0.5) nm) in a window of 1 nm pixels
        // around the origin, pixel 0 at the positive end.
        int user = 0;
        ASSERT_TRUE(pArea->SetFloatPropertyValue(kParamAreaSize, 100e-9f, &user));
        for (const int32_t nID : kParamsAreaOrigin)
            ASSERT_TRUE(pArea->SetFloatPropertyValue(nID, 0.0f, &user));
        for (const int32_t nID : kParamsAreaPixels)
            ASSERT_TRUE(pArea->SetIntPropertyValue(nID, 100, &user));
        tagsLithList points;
        expected = {"point array size 12"};
        for (int k = 0; k < kGridPoints; ++k) {
            const int nColumn = 10 + 3 * k;
            const int nRow = 20 + 2 * k;
            points.AddEntry({0, 0, static_cast<float>((50 - nColumn - 0.5) * 1e-9), static_cast<float>((50 - nRow - 0.5) * 1e-9)});
            expected.push_back(platform::Format("point x %d = %d", k, nColumn));
            expected.push_back(platform::Format("point y %d = %d", k, nRow));
        }
        pArea->SetSpecPixels(points);
        SetInt(pArea, kParamAreaPointCount, kGridPoints);
        m_hardware.push_back(pArea);
    }

    // The piezo-motor controller on the simulator's motor console. The hardware's start connects
    // it only over a link that is up, so the run waits for that first.
    CHWItem* MotorController()
    {
        auto* pMotor = Block<CHWItem>(kItemKyvMotrak);
        if (pMotor == nullptr)
            return nullptr;
        int user = 0;
        EXPECT_TRUE(pMotor->SetTextPropertyValue(kParamMotorAddress, platform::FromUtf8(kMotorAddressText), &user));
        EXPECT_TRUE(pMotor->SetBoolPropertyValue(kParamMotorInstalled, true, &user));
        m_bWaitForLink = true;
        return pMotor;
    }
    // The activation moves motor 1 five steps forward, with the other settings given.
    static void MoveMotor(CExcite& excite, std::vector<std::pair<int32_t, int32_t>> settings)
    {
        settings.insert(settings.end(), {{kParamMotorGroup, 0}, {kParamMotorDirection, 1}, {kParamMotorSteps, 5}});
        int user = 0;
        SSenderInfo sender{reinterpret_cast<intptr_t>(&user), -1};
        for (const auto& [nID, nValue] : settings) {
            excite.ActivateHWProperty(nID, true);
            CKzoParam value;
            ASSERT_TRUE(excite.GetHWProperty(nID, value, -1));
            value.m_vtValue = KYVVARIANT(int32_t{nValue});
            ASSERT_TRUE(excite.SetHWProperty(nID, value, &sender, -1));
        }
    }
    // What the motor controller's console got, in order.
    std::vector<std::string> MotorLines() const
    {
        std::vector<std::string> motor;
        for (const std::string& line : m_child->Lines())
            if (line.starts_with("motor ") && line.find(" -> \"") != std::string::npos)
                motor.push_back(line.substr(line.find(" -> \"") + 5));
        return motor;
    }
    // An approach: a loop that moves the motor a few steps a pass until the Z signal rises
    // above 1, when an exit loop leaves it.
    void BuildApproach()
    {
        auto* pState = Item<CStateItem>(kItemState, L"Approach");
        auto* pLoop = Item<CActionSubKzoItem>(kItemLoop, L"Steps");
        auto* pExcite = Item<CExcite>(kItemActivate, L"Step");
        CKzoItem* pTouch = Item(kItemCondition, L"Touch");
        CKzoItem* pExit = Item(kItemExitLoop, L"Touched");
        CHWItem* pMotor = MotorController();
        ASSERT_TRUE(pState && pLoop && pExcite && pTouch && pExit && pMotor);
        pExcite->SetHWItem(pMotor);
        m_hardware.push_back(pMotor);
        ASSERT_NO_FATAL_FAILURE(MoveMotor(*pExcite, {}));
        SetInt(pLoop, kParamLoopCount, 100);
        pState->AddChildItem(pLoop);
        for (CKzoItem* pItem : {static_cast<CKzoItem*>(pExcite), pTouch, pExit})
            pLoop->AddChildItem(pItem);
        ReadSignal(pTouch, kPinZPIControllerOutput);
        SetInt(pTouch, kParamComparison, kComparisonGreater);
        int user = 0;
        EXPECT_TRUE(pTouch->SetDoublePropertyValue(kParamOperandB, 1.0, &user));
        Wire(pExcite, kPinActivateOutput, pTouch, kPinConditionInput);
        Wire(pTouch, kPinConditionTrueOut, pExit, kPinExitLoopInput);
        Chain({pState});
    }

    // A display on the excitation's status channel: every row the controller streams.
    CSignalRecorder* RecordStatusRows()
    {
        m_pExcitation = Block(kItemDigitalExcitation);
        auto pRecorder = std::make_unique<CSignalRecorder>(
            kRecorderID + 1, DescriptorBuilder(kItemDisplay3D, L"Status").InPin(kPinConvertToImagePageStatusIn).Build().get());
        pRecorder->Create(-1, nullptr);
        auto* pStatus = static_cast<CSignalRecorder*>(m_model->Document().Add(std::move(pRecorder)));
        Wire(m_pExcitation, kPinDigitalExcitationOutput, pStatus, kPinConvertToImagePageStatusIn);
        return pStatus;
    }
    // A display on the scanner's Z channel, the scanner among the hardware: every row of that
    // channel the controller streams.
    CSignalRecorder* RecordZRows()
    {
        CKzoItem* pScanner = Block(kItemScanProcessor);
        auto pRecorder = std::make_unique<CSignalRecorder>(
            kRecorderID + 2, DescriptorBuilder(kItemDisplay3D, L"Z").InPin(kPinConvertToImagePageDataIn).Build().get());
        pRecorder->Create(-1, nullptr);
        auto* pZ = static_cast<CSignalRecorder*>(m_model->Document().Add(std::move(pRecorder)));
        Wire(pScanner, kPinScanProcessorZOut, pZ, kPinConvertToImagePageDataIn);
        m_hardware.push_back(pScanner);
        return pZ;
    }
    // The sweeps in a channel's values: a sweep streams its channel's number times 1,000 plus
    // the row's index in the sweep, so each is a run climbing by one from a multiple of 1,000.
    // The lengths of the runs, in order, and the value each started at.
    static std::vector<size_t> SweepRuns(const std::vector<int32_t>& values, std::set<int32_t>* pStarts = nullptr)
    {
        constexpr size_t kShortest = 100;   // the idle stream's sine never climbs by one this long
        std::vector<size_t> runs;
        for (size_t at = 0; at < values.size();) {
            size_t end = at + 1;
            while (end < values.size() && values[end] == values[end - 1] + 1)
                ++end;
            if (end - at >= kShortest && values[at] % 1000 == 0 && values[at] > 0) {
                runs.push_back(end - at);
                if (pStarts != nullptr)
                    pStarts->insert(values[at]);
            }
            at = end;
        }
        return runs;
    }

    // --- The run ---

    // The notify id the compile gives the item, as the execution manager numbers them.
    int32_t NotifyIDOf(const CActionPrimitive* pItem) const
    {
        std::list<CKzoItem*> all;
        CKzoUtility::GetAllItems(m_actions, all);
        CKzoUtility::UpdateActionNotifyID(all, kCtrlFirstProcedureNotifyID);
        return pItem->GetNotifyID();
    }

    void Run(const std::vector<std::string>& options)
    {
        std::vector<std::string> all = {"--events"};
        all.insert(all.end(), options.begin(), options.end());
        ASSERT_NO_FATAL_FAILURE(StartSimulator(all));
        m_spy = std::make_unique<CHistorySpy>();
        ASSERT_NO_FATAL_FAILURE(Connect());
        if (m_bWaitForLink) {
            ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 1)) << "the link was never reported up";
        }
        // The application always has hardware: here the excitation, whose status channel streams.
        CKzoItem* pExcitation = m_pExcitation != nullptr ? m_pExcitation : Block(kItemDigitalExcitation);
        ASSERT_NE(pExcitation, nullptr);
        m_hardware.push_front(pExcitation);
        m_config.SetHWItemList(m_hardware, false);
        m_config.SetActionItemList({m_actions.begin(), m_actions.end()});
        ASSERT_NO_FATAL_FAILURE(StartProcedure(L"Proc", L"Scan", m_actions));
        if (m_during) {
            ASSERT_NO_FATAL_FAILURE(m_during());
        }
        ASSERT_TRUE(WaitForCode(KZO_NOTIFY_SEQUENCE_COMPLETE)) << "the procedure did not end";
        EXPECT_TRUE(StopWithin(std::chrono::seconds(10))) << "the stop did not return";
        m_strRunLog = RunLog();
        IExecutionManager::Destroy();
        m_pManager = nullptr;
    }

    // --- What the simulator saw ---

    std::vector<std::string> Refusals() const
    {
        std::vector<std::string> refused;
        for (const std::string& line : m_child->Lines()) {
            if (line.find(" <- \"") != std::string::npos && line.find(" ^") != std::string::npos)
                refused.push_back(line);
        }
        return refused;
    }
    std::vector<std::string> Events(const std::string& prefix) const
    {
        std::vector<std::string> events;
        for (const std::string& line : m_child->Lines()) {
            if (line.starts_with("event: " + prefix))
                events.push_back(line.substr(7));
        }
        return events;
    }
    // The word came to the controller on a console line or in a procedure script.
    bool ControllerGot(const std::string& word) const
    {
        for (const std::string& line : m_child->Lines()) {
            if (line.find(" -> \"") != std::string::npos && line.find(word) != std::string::npos)
                return true;
        }
        for (const auto& entry : fs::directory_iterator(Program() / "Scripts")) {
            std::ifstream in(entry.path(), std::ios::binary);
            if (std::string(std::istreambuf_iterator<char>(in), {}).find(word) != std::string::npos)
                return true;
        }
        return false;
    }
    // The PTGs taken and not given back.
    std::set<std::string> HeldPTGs() const
    {
        std::set<std::string> held;
        for (const std::string& event : Events("ptg ")) {
            const size_t space = event.find(' ', 4);
            const std::string nPTG = event.substr(4, space - 4);
            if (event.ends_with(" taken"))
                held.insert(nPTG);
            else if (event.ends_with(" released"))
                held.erase(nPTG);
        }
        return held;
    }
    // The row's common checks: nothing refused, the run's messages, no PTG left held.
    void CheckCleanRun()
    {
        EXPECT_EQ(Refusals(), std::vector<std::string>{});
        EXPECT_TRUE(HeldPTGs().empty());
        EXPECT_EQ(RunMessages(), (std::vector<unsigned int>{KZO_NOTIFY_HW_STARTED,
                                                             KZO_NOTIFY_SEQUENCE_COMPLETE,
                                                             KZO_NOTIFY_HW_STOPPED}));
        CheckScriptVariables();
    }
    // What came back: the history's item texts hold these in this order.
    void CheckHistoryHolds(const std::vector<std::wstring>& expected) const
    {
        const std::vector<std::wstring> texts = m_spy->Texts();
        auto at = texts.begin();
        for (const std::wstring& text : expected) {
            at = std::find(at, texts.end(), text);
            EXPECT_NE(at, texts.end()) << platform::ToUtf8(text) << " is missing or out of order in\n" << Joined(texts);
            if (at == texts.end())
                return;
            ++at;
        }
    }
    bool WaitForHistory(const std::wstring& text)
    {
        return WaitForNotice([&] { return CountHistory(text) > 0; });
    }
    size_t CountHistory(const std::wstring& text) const
    {
        return static_cast<size_t>(std::ranges::count(m_spy->Texts(), text));
    }
    static std::string Joined(const std::vector<std::wstring>& texts)
    {
        std::string joined;
        for (const std::wstring& text : texts)
            joined += platform::ToUtf8(text) + "\n";
        return joined;
    }
    void CheckConditionOnASignal(const char* pszSignal, const wchar_t* pszTaken, const wchar_t* pszLeft);
    bool RunLogHolds(const std::wstring& text) const { return m_strRunLog.find(text) != std::wstring::npos; }

    std::unique_ptr<CHistorySpy> m_spy;
    std::list<CKzoItem*> m_actions;
    CActionPrimitive* m_pStart = nullptr;
    CActionPrimitive* m_pStop = nullptr;
    CActionPrimitive* m_pSecond = nullptr;   // the second state of BuildStates
    std::wstring m_strRunLog;
    std::function<void()> m_during;   // what the user does while the procedure runs
    bool m_bWaitForLink = false;        // the hardware's start needs the link reported up
    std::list<CKzoItem*> m_hardware;   // the hardware items beside the excitation
    CKzoItem* m_pExcitation = nullptr;   // the excitation when the row made it itself
};

}  // namespace yod_end_to_end_test
