// Procedures of the delivered palette run through the execution manager against
// lumo-controller-sim as a child with its word check on: one row per kind of procedure, each
// checked on both sides, what the controller saw and what came back; and rows where the
// controller sends bad input at a named point, which the run log names while what was recorded
// before it stays.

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
namespace {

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
        SetInt(pCondition, kParamOperandB, 1);
        Wire(pCondition, kPinConditionTrueOut, pYes, kPinDelayInput);
        Wire(pCondition, kPinConditionFalseOut, pNo, kPinDelayInput);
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
        CKzoItem* pExcitation = Block(kItemDigitalExcitation);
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
};

}  // namespace

TEST_F(ProcedureEndToEnd, StatesRunInTurnFromStartToStop)
{
    ASSERT_NO_FATAL_FAILURE(BuildStates());
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Start Started", L"Approach Started", L"Approach Complete", L"Retract Started",
                       L"Retract Complete", L"Stop Started", L"Stop Complete"});
}

TEST_F(ProcedureEndToEnd, ALoopRunsItsCountAndAConditionOnItsIndexTakesTheFirstPassApart)
{
    ASSERT_NO_FATAL_FAILURE(BuildLoopWithConditionOnItsIndex());
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Passes Started", L"Passes Complete", L"Stop Started", L"Stop Complete"});
}

// A condition on a signal the controller reads takes the branch the value gives, the other not.
void ProcedureEndToEnd::CheckConditionOnASignal(const char* pszSignal, const wchar_t* pszTaken, const wchar_t* pszLeft)
{
    ASSERT_NO_FATAL_FAILURE(BuildConditionOnASignal());
    ASSERT_NO_FATAL_FAILURE(Run({"--signal", std::string("z-src=") + pszSignal}));
    CheckCleanRun();
    EXPECT_EQ(CountHistory(pszTaken), 1u) << Joined(m_spy->Texts());
    EXPECT_EQ(CountHistory(pszLeft), 0u) << Joined(m_spy->Texts());
}

TEST_F(ProcedureEndToEnd, AConditionOnASignalAboveItsValueTakesItsTrueBranch)
{
    CheckConditionOnASignal("5", L"High Started", L"Low Started");
}

TEST_F(ProcedureEndToEnd, AConditionOnASignalBelowItsValueTakesItsFalseBranch)
{
    CheckConditionOnASignal("0", L"Low Started", L"High Started");
}

// A script condition runs the user's text on the controller and takes the branch its flag gives.
struct SScriptRow {
    const char* pszName;
    const char* pszSignal;
    const wchar_t* pszTaken;
    const wchar_t* pszLeft;
};

class ProcedureScriptCondition : public ProcedureEndToEnd, public ::testing::WithParamInterface<SScriptRow> {};

const SScriptRow kScriptRows[] = {
    {"True", "5", L"High Started", L"Low Started"},
    {"False", "0", L"Low Started", L"High Started"},
};

TEST_P(ProcedureScriptCondition, TakesTheBranchItsTextGives)
{
    const SScriptRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(BuildScriptCondition());
    ASSERT_NO_FATAL_FAILURE(Run({"--signal", std::string("z-src=") + row.pszSignal}));
    CheckCleanRun();
    EXPECT_TRUE(ControllerGot("z-src monitor 1.e0 f>"));
    EXPECT_EQ(CountHistory(row.pszTaken), 1u) << Joined(m_spy->Texts());
    EXPECT_EQ(CountHistory(row.pszLeft), 0u) << Joined(m_spy->Texts());
    CheckHistoryHolds({L"Decide Started", row.pszTaken, L"Stop Complete"});
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcedureScriptCondition, ::testing::ValuesIn(kScriptRows),
                         [](const ::testing::TestParamInfo<SScriptRow>& info) { return std::string(info.param.pszName); });

TEST_F(ProcedureEndToEnd, AWatchItemEndsALongDelayWithATransition)
{
    ASSERT_NO_FATAL_FAILURE(BuildWatchEndingADelay());
    ASSERT_NO_FATAL_FAILURE(Run({"--signal", "z-src=0,0,5"}));
    CheckCleanRun();
    // The run can only have ended through the watch's transition: the delay lasts an hour.
    CheckHistoryHolds({L"Wait Started", L"Stop Started", L"Stop Complete"});
}

// Branches that join in a loop compile into one loop, and a watch item's branch delay waits on
// a watcher the controller knows: the watch ends the hour's delay, waits, and passes to the stop.
TEST_F(ProcedureEndToEnd, AWatchBranchWithADelayEndsAStateWhoseBranchesJoinInALoop)
{
    ASSERT_NO_FATAL_FAILURE(BuildJoinAndWatchBranch());
    ASSERT_NO_FATAL_FAILURE(Run({"--signal", "z-src=0,0,5"}));
    CheckCleanRun();
    CheckHistoryHolds({L"Approach Started", L"Stop Started", L"Stop Complete"});
    const std::string script = [this] {
        std::ifstream in(Program() / "Scripts" / "Proc_0.fs", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    size_t nLoops = 0;
    for (size_t at = script.find(" FOR"); at != std::string::npos; at = script.find(" FOR", at + 1))
        ++nLoops;
    EXPECT_EQ(nLoops, 1u) << "the joined branches opened the loop more than once";
}

TEST_F(ProcedureEndToEnd, APauseHoldsTheProcedureUntilTheUserContinuesIt)
{
    ASSERT_NO_FATAL_FAILURE(BuildPauseAndContinue());
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Before Started", L"Before Complete", L"Hold Started", L"After Started", L"After Complete",
                       L"Stop Complete"});
}

// A message with yes and no: the answer the user gives takes its branch, the other not.
struct SAnswerRow {
    const char* pszName;
    int nAnswer;
    const wchar_t* pszTaken;
    const wchar_t* pszLeft;
};

class ProcedureMessageAnswer : public ProcedureEndToEnd, public ::testing::WithParamInterface<SAnswerRow> {};

const SAnswerRow kAnswerRows[] = {
    {"Yes", CMessageItem::ANSWER_YES, L"OnYes Started", L"OnNo Started"},
    {"No", CMessageItem::ANSWER_NO, L"OnNo Started", L"OnYes Started"},
};

TEST_P(ProcedureMessageAnswer, TakesTheBranchOfTheAnswer)
{
    const SAnswerRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(BuildMessageWithButtons(row.nAnswer));
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Ask Started", L"Go on?", row.pszTaken, L"Stop Complete"});
    EXPECT_EQ(CountHistory(row.pszTaken), 1u) << Joined(m_spy->Texts());
    EXPECT_EQ(CountHistory(row.pszLeft), 0u) << Joined(m_spy->Texts());
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcedureMessageAnswer, ::testing::ValuesIn(kAnswerRows),
                         [](const ::testing::TestParamInfo<SAnswerRow>& info) { return std::string(info.param.pszName); });

TEST_F(ProcedureEndToEnd, AnExitLoopLeavesItsLoopAfterThePass)
{
    ASSERT_NO_FATAL_FAILURE(BuildExitLoop());
    // A thousand passes of a second would outlast the wait for the end many times.
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Passes Started", L"Passes Complete", L"Stop Complete"});
}

TEST_F(ProcedureEndToEnd, ALabVIEWActionSendsNoLineAndTheRunGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(BuildLabVIEWAction());
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"External Started", L"External Complete", L"Stop Complete"});
}

TEST_F(ProcedureEndToEnd, AConditionWithoutAnOperandHolds)
{
    ASSERT_NO_FATAL_FAILURE(BuildDefaultCondition());
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Decide Started", L"Held Started", L"Held Complete", L"Stop Complete"});
    EXPECT_EQ(CountHistory(L"NotHeld Started"), 0u) << Joined(m_spy->Texts());
}

// A hardware item the PC runs, activated inside a state: the controller holds the state while
// the PC runs it, takes every line, and the run goes on past it to its end.
struct SActivationRow {
    const char* pszName;
    EKzoItemType eTarget;
    std::vector<int32_t> activated;   // the target's values the activation sets
    const char* pszSaw;               // a word the controller gets, on a line or in the script
    bool bPCRuns;                     // the PC runs the item while the controller holds the state
};

class ProcedureActivation : public ProcedureEndToEnd, public ::testing::WithParamInterface<SActivationRow> {};

const SActivationRow kActivationRows[] = {
    {"PeakSearch", kItemPLLPeakSearch, {}, "peaksearch", true},
    {"PeakMeasurement", kItemPLLPeakMeasurement, {}, "measpeak", true},
    {"LockGuard", kItemPLLLockGuard, {101, 102}, "unlock-angle!", false},
    // Source, trigger source and edge, two numbers and the buffer's length: the PC arms it.
    {"MemoryScope", kItemPllMemoryScope, {100, 101, 102, 103, 104, 105}, " trec1 scope-arm", true},
};

TEST_P(ProcedureActivation, RunsToItsEnd)
{
    const SActivationRow& row = GetParam();
    CExcite* pExcite = BuildActivation(row.eTarget);
    ASSERT_NE(pExcite, nullptr);
    for (const int32_t nID : row.activated)
        pExcite->ActivateHWProperty(nID, true);
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    EXPECT_TRUE(ControllerGot(row.pszSaw)) << row.pszSaw;
    if (row.bPCRuns) {
        CheckHistoryHolds({L"Drive Started", L"Activate Started", L"Drive Complete", L"Stop Complete"});
        // The controller waited in the state while the PC ran it.
        EXPECT_EQ(Events("status bit 17 "), (std::vector<std::string>{"status bit 17 set", "status bit 17 cleared"}));
    } else {
        CheckHistoryHolds({L"Drive Started", L"Drive Complete", L"Stop Complete"});
        EXPECT_EQ(Events("status bit 17 "), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcedureActivation, ::testing::ValuesIn(kActivationRows),
                         [](const ::testing::TestParamInfo<SActivationRow>& info) { return std::string(info.param.pszName); });

// A memory scope the procedure triggers itself and waits for: the PC arms it while the state
// waits, the procedure's software trigger fills the buffer, the PC fetches it over the scope's
// port and closes the scope, and that close ends the procedure's wait.
TEST_F(ProcedureEndToEnd, AMemoryScopeTheProcedureTriggersIsFetchedAndEndsItsWait)
{
    CExcite* pExcite = BuildActivation(kItemPllMemoryScope);
    ASSERT_NE(pExcite, nullptr);
    // Source, trigger source and edge, two numbers and the buffer's length; the software trigger
    // and the wait for the data.
    for (const int32_t nID : {100, 101, 102, 103, 104, 105, 106, 107})
        pExcite->ActivateHWProperty(nID, true);
    int user = 0;
    SSenderInfo sender{reinterpret_cast<intptr_t>(&user), -1};
    for (const int32_t nID : {kParamScopeWait, kParamScopeSoftwareTrigger}) {
        CKzoParam flag;
        ASSERT_TRUE(pExcite->GetHWProperty(nID, flag, -1));
        flag.m_vtValue = KYVVARIANT(true);
        ASSERT_TRUE(pExcite->SetHWProperty(nID, flag, &sender, -1));
    }
    // A sample a clock tick: the records' step, without which they have no time axis.
    CKzoParam step;
    ASSERT_TRUE(pExcite->GetHWProperty(kParamScopeStep, step, -1));
    step.m_vtValue = KYVVARIANT(int32_t{1});
    ASSERT_TRUE(pExcite->SetHWProperty(kParamScopeStep, step, &sender, -1));
    auto pRecorder = std::make_unique<CSignalRecorder>(
        kRecorderID, DescriptorBuilder(kItemDisplay3D, L"Channel B").InPin(kPinConvertToOscPageDataIn).Build().get());
    pRecorder->Create(-1, nullptr);
    auto* pChannelB = static_cast<CSignalRecorder*>(m_model->Document().Add(std::move(pRecorder)));
    Wire(pExcite->GetHWItem(), kPinPllMemoryScopeChannelBOut, pChannelB, kPinConvertToOscPageDataIn);
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Drive Started", L"Activate Started", L"Drive Complete", L"Stop Complete"});
    // The simulator's buffer holds its sample numbers; channel B is a word's low half.
    std::vector<int32_t> expected(2048);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(pChannelB->Values(), expected);
    EXPECT_TRUE(ControllerGot("trec1 scope-swtrig"));
    EXPECT_TRUE(ControllerGot("WaitForMemScopeData"));
    EXPECT_EQ(Events("scope "), (std::vector<std::string>{"scope armed for 2048 samples", "scope sent 2048 samples"}));
    EXPECT_TRUE(ControllerGot("1 sw-trgsrc risingedge 0 1 2048 trec1 scope-arm"));
    EXPECT_TRUE(ControllerGot("trec1 scope-close"));
}

// The piezo-motor controller activated in a state: the PC runs it while the state waits, its
// settings and a move go to the motor controller beside the controller, and the run goes on.
TEST_F(ProcedureEndToEnd, AMotorControllerActivatedInAStateGetsItsSettingsAndMoveFromThePC)
{
    CExcite* pExcite = BuildActivation(kItemKyvMotrak, MotorController());
    ASSERT_NE(pExcite, nullptr);
    ASSERT_NO_FATAL_FAILURE(MoveMotor(*pExcite, {{kParamMotorRelaisOffTime, 30}}));
    ASSERT_NO_FATAL_FAILURE(Run({"--motor-address", kMotorAddressText}));
    CheckCleanRun();
    CheckHistoryHolds({L"Drive Started", L"Activate Started", L"Drive Complete", L"Stop Complete"});
    EXPECT_EQ(Events("status bit 17 "), (std::vector<std::string>{"status bit 17 set", "status bit 17 cleared"}));
    // What the motor controller got after the claim: the setting, then five steps of motor 1.
    const std::vector<std::string> motor = MotorLines();
    ASSERT_FALSE(motor.empty()) << "the motor controller was never claimed";
    EXPECT_NE(motor.front().find("make-me-boss"), std::string::npos) << motor.front();
    const auto setting = std::ranges::find(motor, "30 to relais-off-time\\n\"");
    ASSERT_NE(setting, motor.end()) << "the setting never came";
    EXPECT_NE(std::find(setting, motor.end(), "-g1x 5 steps\\n\""), motor.end()) << "no move after the setting";
}

// The hardware started once the controller is ready but before its link is reported up (the
// watchdog held, as before its first answered ping): the motor controller connects when the link
// comes up, and a move asked for before that is told in the run log, not dropped silently.
TEST_F(ProcedureEndToEnd, AMotorControllerStartedBeforeTheLinkIsUpConnectsOnceItIs)
{
    CHWItem* pMotor = MotorController();
    ASSERT_NE(pMotor, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartSimulator({"--events", "--motor-address", kMotorAddressText}));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    CLumoHWInterface* pHW = pLayer->GetLumoHWInterface();
    ASSERT_NE(pHW, nullptr);
    pHW->StopWatchdog();
    ASSERT_FALSE(pLayer->GetControllerConnectionStatus());
    m_config.SetHWItemList({pMotor}, false);
    ASSERT_TRUE(m_pManager->StartHWItems());
    ASSERT_TRUE(WaitForCode(KZO_NOTIFY_HW_STARTED));
    EXPECT_EQ(pLayer->MoveKyv_Motrak(pMotor, 1, 5, 1, 0), 0);
    EXPECT_TRUE(MotorLines().empty()) << "the motor controller was claimed before the link was up";

    ASSERT_EQ(pHW->StartWatchdog(), 0);
    ASSERT_TRUE(WaitForText(HIX_NOTIFY_SHOWLOG, L"Motrak Connected")) << "the motor controller never connected";
    EXPECT_EQ(pLayer->MoveKyv_Motrak(pMotor, 1, 5, 1, 0), 0);
    ASSERT_TRUE(m_child->WaitForLine("motor ") && m_child->WaitForLine("-g1x 5 steps"));
    EXPECT_TRUE(StopWithin(std::chrono::seconds(10)));
    m_strRunLog = RunLog();
    EXPECT_TRUE(RunLogHolds(L"Motrak Not Connected, Move Not Sent: -g1x 5 steps")) << platform::ToUtf8(m_strRunLog);
    const std::vector<std::string> motor = MotorLines();
    ASSERT_FALSE(motor.empty());
    EXPECT_NE(motor.front().find("make-me-boss"), std::string::npos) << motor.front();
    EXPECT_EQ(std::ranges::count(motor, "-g1x 5 steps\\n\""), 1) << "the move before the link went out";
}

// An approach: the motor steps once a pass while the Z signal reads 0, 0, then 5, and the loop
// is left on the pass that crosses, after three moves of the motor.
TEST_F(ProcedureEndToEnd, AnApproachStepsTheMotorUntilTheZSignalCrosses)
{
    ASSERT_NO_FATAL_FAILURE(BuildApproach());
    ASSERT_NO_FATAL_FAILURE(Run({"--motor-address", kMotorAddressText, "--signal", "z-src=0,0,5"}));
    CheckCleanRun();
    CheckHistoryHolds({L"Approach Started", L"Approach Complete", L"Stop Complete"});
    const std::vector<std::string> motor = MotorLines();
    EXPECT_EQ(std::ranges::count(motor, "-g1x 5 steps\\n\""), 3) << "the motor did not step once a pass";
    EXPECT_EQ(Events("status bit 17 set").size(), 3u);
}

// A spectroscopy grid of points the user placed: a window of 100 x 100 pixels with twelve of
// them; the hardware's start hands the controller the point array, pixel by pixel, and the
// procedure runs on it.
TEST_F(ProcedureEndToEnd, ASpectroscopyGridOfUserPointsReachesTheControllerAsItsPointArray)
{
    std::vector<std::string> expected;
    ASSERT_NO_FATAL_FAILURE(UserPointWindow(expected));
    ASSERT_NO_FATAL_FAILURE(BuildStates());
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Approach Started", L"Retract Complete", L"Stop Complete"});
    EXPECT_EQ(Events("point "), expected);
}

// A spectroscopy grid measured point by point: the controller holds the twelve points, and a loop
// of a pass a point freezes the Z controller, sweeping its bounds to the tip's hold, then ramps
// DAC 1 for the point's spectrum; every pass takes its PTGs and gives them back.
TEST_F(ProcedureEndToEnd, ASpectroscopyGridFreezesTheZControllerAndRampsAtEachPoint)
{
    ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemZPIController, kParamSetPoint, L"topo-set-point"));
    ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemZPIController, kParamLowerBound, L"topo-lower-bound"));
    ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemZPIController, kParamUpperBound, L"topo-upper-bound"));
    ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemDAC1, kParamDACOutput, L"dac-ch1"));
    std::vector<std::string> points;
    ASSERT_NO_FATAL_FAILURE(UserPointWindow(points));
    ASSERT_NO_FATAL_FAILURE(BuildGridMeasurement());
    ASSERT_NO_FATAL_FAILURE(Run({"--control-word", "topo-set-point", "--control-word", "topo-lower-bound",
                                 "--control-word", "topo-upper-bound"}));
    CheckCleanRun();
    CheckHistoryHolds({L"Grid Started", L"Grid Complete", L"Stop Complete"});
    EXPECT_EQ(Events("point "), points);
    // The bounds reach the hold on the first pass (0.1 at 0.5 a second) and stay there; each
    // spectrum is 0.05 s of rows.
    std::vector<std::string> sweeps;
    for (int k = 0; k < kGridPoints; ++k) {
        sweeps.push_back(platform::Format("sweep of topo-lower-bound, topo-upper-bound streams %d rows", k == 0 ? 10000 : 0));
        sweeps.push_back("sweep of dac-ch1 streams 2500 rows");
    }
    EXPECT_EQ(Events("sweep of "), sweeps);
    EXPECT_TRUE(ControllerGot("topoPI pi-freeze"));
    // The PC's part of each pass's Z controller settings, while the controller holds the state.
    EXPECT_EQ(Events("status bit 17 set").size(), static_cast<size_t>(kGridPoints));
    EXPECT_EQ(CountHistory(L"Z Controller->Polarity change completed"), static_cast<size_t>(kGridPoints));
    EXPECT_EQ(Events("ptg "), (std::vector<std::string>{"ptg 1 taken", "ptg 1 released"}));
}

// A sweep inside a state streams what its control gives: a control of the scan processor the
// scan frame, any other as many rows as the duration gives at the sample clock, in whole
// datagrams; and gives its PTG back. Context 4 runs at a rate: 1 V at 5 V/s is 0.2 s.
struct SSweepRow {
    const char* pszName;
    EKzoItemType eControlled;
    EKzoPinType eInput;
    const char* pszStreams;
    EKzoItemType eContext = kItemSweepContext1;
    double dTime = 0.2;
};

class ProcedureSweep : public ProcedureEndToEnd, public ::testing::WithParamInterface<SSweepRow> {};

const SSweepRow kSweepRows[] = {
    {"ScanProcessor", kItemScanProcessor, kPinScanProcessorInput651, "sweep of ScanProc1 XO9Ctrl streams the scan frame"},
    {"DAC", kItemDAC1, kPinDAC1Input, "sweep of dac-ch1 streams 10000 rows"},
    {"Context2", kItemDAC1, kPinDAC1Input, "sweep of dac-ch1 streams 10000 rows", kItemSweepContext2},
    {"Context3", kItemDAC1, kPinDAC1Input, "sweep of dac-ch1 streams 10000 rows", kItemSweepContext3},
    {"Context4", kItemDAC1, kPinDAC1Input, "sweep of dac-ch1 streams 10000 rows", kItemSweepContext4, 5.0},
};

TEST_P(ProcedureSweep, StreamsWhatItsControlGivesAndGivesItsPTGBack)
{
    const SSweepRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemDAC1, kParamDACOutput, L"dac-ch1"));
    ASSERT_NO_FATAL_FAILURE(BuildSweep(row.dTime, row.eControlled, row.eInput, row.eContext));
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Drive Started", L"Drive Complete", L"Stop Complete"});
    EXPECT_EQ(Events("sweep of "), std::vector<std::string>{row.pszStreams});
    EXPECT_EQ(Events("ptg ").size(), 2u) << "the sweep took no PTG";
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcedureSweep, ::testing::ValuesIn(kSweepRows),
                         [](const ::testing::TestParamInfo<SSweepRow>& info) { return std::string(info.param.pszName); });

// The controller's kernel has no 2-D sweep: activating one tells the user so, sends the
// controller none of its words, and the run goes on to its end.
TEST_F(ProcedureEndToEnd, A2DSweepIsNotSupportedAndTheRunGoesOn)
{
    CExcite* pExcite = BuildActivation(kItem2DSweep);
    ASSERT_NE(pExcite, nullptr);
    pExcite->ActivateHWProperty(101, true);
    pExcite->ActivateHWProperty(102, true);
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Drive Started", L"Drive Complete", L"Stop Complete"});
    EXPECT_TRUE(HasText(HIX_NOTIFY_SHOWLOG, L"2D Sweep item is not supported in this kernel version."));
    EXPECT_FALSE(ControllerGot("sweep2D"));
    EXPECT_TRUE(Events("sweep of ").empty());
}

// Each spectroscopy settings kind activated in a state with its status-bit flag: the PC runs the
// activation while the controller holds the state, the flag's value reaches the procedure's
// variables, the item holds a marker of its own, and the run goes on to its end.
struct SSpecSettingsRow {
    const char* pszName;
    EKzoItemType eType;
};

class ProcedureSpecSettings : public ProcedureEndToEnd, public ::testing::WithParamInterface<SSpecSettingsRow> {};

constexpr int32_t kParamSpecStatusBit = 118;

const SSpecSettingsRow kSpecSettingsRows[] = {
    {"Ramp", kItemRampSpecSettings},
    {"Time", kItemTimeSpecSettings},
    {"FrequencySweep", kItemFrequencySweepSettings},
    {"FiberSweep", kItemFiberSweepSettings},
};

TEST_P(ProcedureSpecSettings, IsRunByThePCAndTheRunGoesOn)
{
    CExcite* pExcite = BuildActivation(GetParam().eType);
    ASSERT_NE(pExcite, nullptr);
    auto* pSettings = dynamic_cast<CVirtualHWItem*>(pExcite->GetHWItem());
    ASSERT_NE(pSettings, nullptr);
    pExcite->ActivateHWProperty(kParamSpecStatusBit, true);
    CKzoParam flag;
    ASSERT_TRUE(pExcite->GetHWProperty(kParamSpecStatusBit, flag, -1));
    flag.m_vtValue = KYVVARIANT(true);
    int user = 0;
    SSenderInfo sender{reinterpret_cast<intptr_t>(&user), -1};
    ASSERT_TRUE(pExcite->SetHWProperty(kParamSpecStatusBit, flag, &sender, -1));
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Drive Started", L"Activate Started", L"Drive Complete", L"Stop Started", L"Stop Complete"});
    EXPECT_EQ(Events("status bit 17 "), (std::vector<std::string>{"status bit 17 set", "status bit 17 cleared"}));
    // The activation holds the value, under its own id.
    const std::string strFlag = platform::Format("Status_Bit_118_%d", pExcite->GetId());
    EXPECT_TRUE(ControllerGot(platform::Format("variable %s 1 %s !", strFlag.c_str(), strFlag.c_str()))) << strFlag;
    // The first of the items the status word can mark.
    EXPECT_EQ(pSettings->GetMarker(), 24);
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcedureSpecSettings, ::testing::ValuesIn(kSpecSettingsRows),
                         [](const ::testing::TestParamInfo<SSpecSettingsRow>& info) { return std::string(info.param.pszName); });

// The drift correction's background sweep, activated in a state: it takes the drift hook and an
// output PTG, sweeps both drift controls, and once the controller tells it is done the PC gives
// the PTG and the context back.
TEST_F(ProcedureEndToEnd, ADriftSweepRunsInTheBackgroundAndGivesItsPTGBackWhenDone)
{
    ASSERT_NO_FATAL_FAILURE(BuildDriftSweep());
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Drive Started", L"Drive Complete", L"Stop Complete"});
    EXPECT_TRUE(ControllerGot("0 abs-swp PiezoCorr1 XD9Ctrl driftbghook sc-add-ctrl"));
    // 0.5 of drift, the larger, at its time of 2 s; and the controller waited in the state while
    // the PC started it.
    EXPECT_EQ(Events("background sweep of 2 controls"), std::vector<std::string>{"background sweep of 2 controls for 0.25 s"});
    EXPECT_EQ(Events("status bit 17 "), (std::vector<std::string>{"status bit 17 set", "status bit 17 cleared"}));
    EXPECT_EQ(Events("background sweep of context ").size(), 1u) << "the drift sweep never ended";
    EXPECT_TRUE(ControllerGot("driftbgptg @ ReleasePTG")) << "the drift sweep's PTG was not given back";
}

// The drift sweep's PTG answered by text that is no number: no PTG is had, the run log names the
// allocation and what came, the sweep is left out and the run goes on to its end.
TEST_F(ProcedureEndToEnd, ADriftSweepWhosePTGIsAnsweredByTextIsLeftOut)
{
    ASSERT_NO_FATAL_FAILURE(BuildDriftSweep());
    m_during = nullptr;
    ASSERT_NO_FATAL_FAILURE(Run({"--bad-input", "ptg-as-text"}));
    CheckCleanRun();
    CheckHistoryHolds({L"Drive Started", L"Drive Complete", L"Stop Complete"});
    EXPECT_TRUE(RunLogHolds(L"PTG allocation \"odtptgs getPTG dup driftbgptg ! .\" answered \"PTG?"))
        << platform::ToUtf8(m_strRunLog);
    EXPECT_TRUE(Events("background sweep of ").empty()) << "a sweep ran on no PTG";
    EXPECT_FALSE(ControllerGot("driftbgptg @ driftbghook ctxt-push"));
}

// A control ramped while a procedure runs: a background sweep of its own that the controller ends,
// after which the PC gives its PTG back; the procedure runs on to its end.
TEST_F(ProcedureEndToEnd, AControlRampedDuringAProcedureSweepsInTheBackgroundAndGivesItsPTGBack)
{
    ASSERT_NO_FATAL_FAILURE(BuildRampDuringAState());
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Wait Started", L"Wait Complete", L"Stop Complete"});
    EXPECT_TRUE(ControllerGot("lmq_fdac1_of_0 bgptghook sc-add-ctrl"));
    // 0.5 V at 2 V/s.
    EXPECT_EQ(Events("background sweep of 1 controls"), std::vector<std::string>{"background sweep of 1 controls for 0.25 s"});
    EXPECT_TRUE(ControllerGot("bgptg @ ReleasePTG")) << "the ramp's PTG was not given back";
}

// The tip control with the bounds' control names the delivered palette gives: they are display
// names, no controller word, so the controller refuses the procedure at the line that carries
// them, and the run log says so.
TEST_F(ProcedureEndToEnd, TheTipControlWithTheDeliveredControlNamesIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(BuildTipControl());
    ASSERT_NO_FATAL_FAILURE(StartSimulator({"--events"}));
    ASSERT_NO_FATAL_FAILURE(Connect());
    m_hardware.push_front(Block(kItemDigitalExcitation));
    m_config.SetHWItemList(m_hardware, false);
    m_config.SetActionItemList({m_actions.begin(), m_actions.end()});
    ASSERT_TRUE(m_pManager->StartHWItems());
    ASSERT_TRUE(WaitForCode(KZO_NOTIFY_HW_STARTED));
    SProcedureInfo info;
    info.m_strName = L"Proc";
    info.m_strProcType = L"Scan";
    info.m_lstItems = m_actions;
    m_pManager->SetProcedureInfo(info);
    EXPECT_NE(m_pManager->CompileProcedure(info), 0) << "a procedure the controller refused was taken";
    EXPECT_TRUE(StopWithin(std::chrono::seconds(10)));
    m_strRunLog = RunLog();
    EXPECT_TRUE(ControllerGot("0 abs-swp Lower Bound ptghook sc-add-ctrl"));
    EXPECT_TRUE(RunLogHolds(L"Command: include Scripts\\Proc_0.fs Returns: \n *the terminal*:1: Scripts\\Proc_0.fs:"))
        << platform::ToUtf8(m_strRunLog);
    EXPECT_TRUE(RunLogHolds(L": undefined word Lower")) << platform::ToUtf8(m_strRunLog);
    // Configured outside a procedure, the set point's line is refused the same way.
    EXPECT_TRUE(RunLogHolds(L"Command: 0.e+000 Set Point ctrl-set Returns: \n *the terminal*:1: undefined word Set"))
        << platform::ToUtf8(m_strRunLog);
    EXPECT_TRUE(Events("sweep of ").empty());
}

// The tip control with controller words for its bounds, given through the item profile and
// declared to the controller: the controller is frozen and both bounds go to the target together.
TEST_F(ProcedureEndToEnd, TheTipControlFreezesTheZControllerAndSweepsBothBounds)
{
    ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemZPIController, kParamSetPoint, L"topo-set-point"));
    ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemZPIController, kParamLowerBound, L"topo-lower-bound"));
    ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemZPIController, kParamUpperBound, L"topo-upper-bound"));
    ASSERT_NO_FATAL_FAILURE(BuildTipControl());
    ASSERT_NO_FATAL_FAILURE(Run({"--control-word", "topo-set-point", "--control-word", "topo-lower-bound",
                                 "--control-word", "topo-upper-bound"}));
    CheckCleanRun();
    CheckHistoryHolds({L"Drive Started", L"Drive Complete", L"Stop Complete"});
    EXPECT_TRUE(ControllerGot("topoPI pi-freeze"));
    EXPECT_EQ(Events("sweep of "), std::vector<std::string>{"sweep of topo-lower-bound, topo-upper-bound streams 10000 rows"});
}

// Bad input the controller sends before the second state's start: the run log names
// where it came and what arrived, the run goes on, and what came before it stays recorded.
struct SBadInputRow {
    const char* pszName;
    const char* pszKind;
    const wchar_t* pszRunLog;
};

class ProcedureBadInput : public ProcedureEndToEnd, public ::testing::WithParamInterface<SBadInputRow> {};

const SBadInputRow kBadInputRows[] = {
    {"ShortNotification", "short-notification", L"shorter than a packet header"},
    {"StrayNotification", "stray-notification", L"Notification 8888 ignored: completion (status 0) no item waits for"},
    {"MisfitDatagram", "misfit-datagram", L"is no whole rows of its"},
};

TEST_P(ProcedureBadInput, IsToldInTheRunLogAndLosesNothingRecordedBefore)
{
    const SBadInputRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(BuildStates());
    const int32_t nSecond = NotifyIDOf(m_pSecond);
    ASSERT_NO_FATAL_FAILURE(Run({"--bad-input", platform::Format("%s:%d", row.pszKind, nSecond)}));
    EXPECT_FALSE(Events("bad input: ").empty()) << "the simulator sent no bad input";
    EXPECT_TRUE(RunLogHolds(row.pszRunLog)) << platform::ToUtf8(m_strRunLog);
    CheckCleanRun();
    CheckHistoryHolds({L"Start Started", L"Approach Started", L"Approach Complete", L"Retract Started",
                       L"Retract Complete", L"Stop Complete"});
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcedureBadInput, ::testing::ValuesIn(kBadInputRows),
                         [](const ::testing::TestParamInfo<SBadInputRow>& info) { return std::string(info.param.pszName); });

// The compile's question for the free dictionary answered with a reply cut before its " ok": its
// "12" is no answer, the run log names the command, the question is asked again and the run goes
// on.
TEST_F(ProcedureEndToEnd, AReplyCutBeforeItsEndIsNoResult)
{
    ASSERT_NO_FATAL_FAILURE(BuildStates());
    ASSERT_NO_FATAL_FAILURE(Run({"--bad-input", "cut-reply:unused ."}));
    EXPECT_TRUE(RunLogHolds(L"Command: unused . Reply cut before its end: \n12")) << platform::ToUtf8(m_strRunLog);
    EXPECT_FALSE(RunLogHolds(L"Command: unused . Returns: \n12")) << "the cut text was taken as the reply";
    EXPECT_TRUE(RunLogHolds(L"Command: unused . Returns: ")) << "the question was not asked again";
    CheckCleanRun();
    CheckHistoryHolds({L"Start Started", L"Approach Started", L"Approach Complete", L"Retract Started",
                       L"Retract Complete", L"Stop Complete"});
}

}  // namespace yod_end_to_end_test

