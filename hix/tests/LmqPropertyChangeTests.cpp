/*
 * Pins down, word for word, the controller commands that one changed item property produces. Most
 * tests put a value into an item of the model, pass the property's number through Dispatch to
 * GetPropertyChangeCommands, and compare the single text, the command lines and the handled
 * answer. Results depend on stored state as well as on the value: the hardware state, modified
 * flags, connections and neighbouring parameters, so the order of steps inside a test matters. The
 * Limits tests prepare one watcher slot and clear its flags before marking the change they study.
 * The scan point array and the activation of properties are asked for through generator calls of
 * their own.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hix/tests/LmqPropertyTestSupport.h"
#include "kzo/blocks/LmqHWWatcher.h"
#include "kzo/blocks/ScanProcessor.h"
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/VirtualHWItem.h"
#include "qmvfileformat/PageInfoRecords.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "platform/Format.h"

namespace lmq_property_test {
namespace {

using Gen = CLmqForthCmdGenerator;
// Dispatch passes this number each time, but the expected lines show it only inside a procedure,
// as in "116 4 7 send-notification". Outside, the notifications for a mode or the exceptions carry
// the item's ID and 2000 instead.
constexpr int32_t kNotifyID = 7;

// What one property change gives: the single text, the lines and the answer.
struct SChange {
    // Text and lines are separate outputs: the lock-in and bias tests expect their commands here,
    // the controller and limit tests in the lines.
    std::wstring strText;
    CommandList lines;
    // Independent of whether commands came out: a Kelvin mode out of range is handled without a
    // line, while an analog input's full scale gives lines and still answers false.
    bool bHandled = false;
};

// Joins the call under test with a result that starts empty, so that a test can check all three
// outputs of one change together.
class PropertyChange : public LmqPropertyFixture {
protected:
    // The procedure mark goes in twice, in the context and as an argument of its own, and both
    // come from bProcedure so they cannot disagree. Each call fills a new SChange, so no lines
    // carry over from an earlier one. The item itself can come back altered: dispatching a watcher
    // slot clears its modified flags, so repeating a call need not repeat its result.
    SChange Dispatch(CKzoItem* pItem, int32_t nID, int bProcedure = 0, bool bFlag = false)
    {
        SChange change;
        change.bHandled = m_gen.GetPropertyChangeCommands(pItem, nID, SProcedureContext{bProcedure, nullptr},
                                                          change.strText, change.lines, bProcedure, kNotifyID, bFlag);
        return change;
    }
    // Formats through the generator, so an expected window built from stored limits follows its
    // notation, such as 5.e-001 for 0.5.
    std::wstring Value(double d) const { return m_gen.FormatValue(d); }
};

// --- Scan area, spectroscopy settings ---

TEST_F(PropertyChange, TheScanAreaMarksItsChangesAndItsStatusBitOnlyWithTheFlag)
{
    auto* pArea = Block<CScanAreaWindowItem>(kItemScanAreaWindow);
    ASSERT_NE(pArea, nullptr);
    // The marker is the number in front of the status bit words, hence "26 statbit-set" below.
    pArea->AssignMarker(26);
    struct Case {
        int32_t nID;
        KYVVARIANT value;
        bool bFlag;
        CommandList lines;
    };
    // Property 197 marks a change only when it turns true. Property 150 needs the flag, and its
    // value then picks set or clear. Property 103 gives nothing even with the flag.
    const Case cases[] = {
        {100, KYVVARIANT(1.0f), false, {L" 1 scanparamchange !"}},
        {183, KYVVARIANT(1.0f), false, {L" 1 scanparamchange !"}},
        {197, KYVVARIANT(false), false, {}},
        {197, KYVVARIANT(true), false, {L" 1 scanparamchange !"}},
        {150, KYVVARIANT(int32_t{1}), false, {}},
        {150, KYVVARIANT(int32_t{1}), true, {L"26 statbit-set"}},
        {150, KYVVARIANT(int32_t{0}), true, {L"26 statbit-clr"}},
        {103, KYVVARIANT(1.0f), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nID);
        Change(*pArea, c.nID, c.value);
        const SChange change = Dispatch(pArea, c.nID, 0, c.bFlag);
        // Holds for the cases without lines too: an empty result here does not mean that the
        // property was refused.
        EXPECT_TRUE(change.bHandled);
        EXPECT_EQ(change.lines, c.lines);
        EXPECT_EQ(change.strText, L"");
    }
}

TEST_F(PropertyChange, TheSpectroscopyPointArrayNeedsTenPoints)
{
    auto* pArea = Block<CScanAreaWindowItem>(kItemScanAreaWindow);
    ASSERT_NE(pArea, nullptr);
    // A window of 100 x 100 pixels of 1 nm around the origin, with twelve user points: pixel
    // (c, r) lies at ((50 - c - 0.5) nm, (50 - r - 0.5) nm), pixel 0 at the positive end.
    int user = 0;
    ASSERT_TRUE(pArea->SetFloatPropertyValue(103, 100e-9f, &user));
    for (int32_t nID : {100, 101, 104})
        ASSERT_TRUE(pArea->SetFloatPropertyValue(nID, 0.0f, &user));
    for (int32_t nID : {108, 109})
        ASSERT_TRUE(pArea->SetIntPropertyValue(nID, 100, &user));
    tagsLithList points;
    // For k = 0 the pixel is (10, 20), placed at 39.5 nm and 29.5 nm, and must come back as "10 0
    // XCoordinate !" and "20 0 YCoordinate !". The half pixel puts each point in the middle of its
    // pixel, away from the edges where float rounding could pick the neighbour. Different starts
    // and steps for columns and rows expose swapped axes.
    for (int k = 0; k < 12; ++k) {
        const int nColumn = 10 + 3 * k;
        const int nRow = 20 + 2 * k;
        points.AddEntry({0, 0, static_cast<float>((50 - nColumn - 0.5) * 1e-9), static_cast<float>((50 - nRow - 0.5) * 1e-9)});
    }
    pArea->SetSpecPixels(points);

    // Twelve points are stored already, yet with 171 at 9 the change of 152 gives no lines.
    Change(*pArea, 171, KYVVARIANT(int32_t{9}));
    EXPECT_TRUE(Dispatch(pArea, 152).lines.empty());
    Change(*pArea, 171, KYVVARIANT(int32_t{10}));
    // At 10 the array is requested straight from the generator. Its size is the twelve stored
    // points, not the 10 in property 171, and the indices run from 0 to 11.
    CommandList lines;
    m_gen.GetScanPointArrayCommands(pArea, lines);
    EXPECT_EQ(lines, (CommandList{
                         L"12 ArraySize !",        L"0 ArrayOffset !",
                         L"10 0 XCoordinate !",    L"20 0 YCoordinate !",  L"13 1 XCoordinate !",  L"22 1 YCoordinate !",
                         L"16 2 XCoordinate !",    L"24 2 YCoordinate !",  L"19 3 XCoordinate !",  L"26 3 YCoordinate !",
                         L"22 4 XCoordinate !",    L"28 4 YCoordinate !",  L"25 5 XCoordinate !",  L"30 5 YCoordinate !",
                         L"28 6 XCoordinate !",    L"32 6 YCoordinate !",  L"31 7 XCoordinate !",  L"34 7 YCoordinate !",
                         L"34 8 XCoordinate !",    L"36 8 YCoordinate !",  L"37 9 XCoordinate !",  L"38 9 YCoordinate !",
                         L"40 10 XCoordinate !",   L"40 10 YCoordinate !", L"43 11 XCoordinate !", L"42 11 YCoordinate !",
                     }));
}

TEST_F(PropertyChange, EverySpectroscopySettingsKindSetsItsStatusBitOnlyWithTheFlag)
{
    for (EKzoItemType eType :
         {kItemRampSpecSettings, kItemTimeSpecSettings, kItemFrequencySweepSettings, kItemFiberSweepSettings}) {
        SCOPED_TRACE(eType);
        auto* pSettings = Block<CVirtualHWItem>(eType);
        ASSERT_NE(pSettings, nullptr);
        pSettings->AssignMarker(25);
        Change(*pSettings, 118, KYVVARIANT(true));
        // The value has just changed to true, but without the flag no status bit is sent.
        EXPECT_TRUE(Dispatch(pSettings, 118).lines.empty());
        EXPECT_EQ(Dispatch(pSettings, 118, 0, true).lines, CommandList{L"25 statbit-set"});
        Change(*pSettings, 118, KYVVARIANT(false));
        // Clearing is checked with the procedure mark set, which shows that the flag also works
        // inside a procedure.
        const SChange change = Dispatch(pSettings, 118, 1, true);
        EXPECT_EQ(change.lines, CommandList{L"25 statbit-clr"});
        EXPECT_TRUE(change.bHandled);
    }
}

// --- Lock-ins, analog inputs, bias ---

TEST_F(PropertyChange, ASyncFactorOfTheSecondLockinCarriesTheFrequencyOffsetInOneText)
{
    CHWItem* pLockin = Block(kItemLmqLockin2);
    ASSERT_NE(pLockin, nullptr);
    Change(*pLockin, 102, KYVVARIANT(2.0));
    // The offset is written straight into the stored control value; only property 102 is
    // dispatched. It must still appear in the text, as 5.e+001 for 50.0.
    StoredSub(*pLockin, 106, kControlValue).m_vtValue = KYVVARIANT(50.0);

    SChange change = Dispatch(pLockin, 102);
    EXPECT_TRUE(change.bHandled);
    EXPECT_TRUE(change.lines.empty());
    EXPECT_EQ(change.strText, L"2.e+000 Rec1PaccChan PhaseAcc1 pacc-syncfact! 5.e+001 Rec1PaccChan PhaseAcc1 "
                              L"pacc-foffs! PhaseAcc1 pacc-set");
    // Inside a procedure the sync factor alone.
    change = Dispatch(pLockin, 102, 1);
    EXPECT_EQ(change.strText, L"2.e+000 Rec1PaccChan PhaseAcc1 pacc-syncfact!");
}

TEST_F(PropertyChange, AnAnalogInputsFullScaleNotifiesOnlyAfterTheFirstConfiguration)
{
    CHWItem* pADC = Block(kItemLumoADC1);
    ASSERT_NE(pADC, nullptr);
    Change(*pADC, 100, KYVVARIANT(5.0));
    // The scaling lines come from the generator itself, so this test fixes when they are sent and
    // what follows them, not their wording.
    CommandList scaling;
    m_gen.GetUpdateHWScalingCommands(pADC, scaling);

    // The running state stands for the first configuration and the modified state for later
    // changes, here and in the other tests that set it.
    pADC->SetHWState(CHWItem::HWStateRunning);
    SChange change = Dispatch(pADC, 100);
    EXPECT_FALSE(change.bHandled);
    EXPECT_EQ(change.lines, scaling);

    pADC->SetHWState(CHWItem::HWStateModified);
    change = Dispatch(pADC, 100);
    EXPECT_FALSE(change.bHandled);
    // Appended to the same list, so the notification has to come after all scaling lines. The two
    // spaces before its last word are part of the comparison.
    scaling.push_back(L"0 0 1011  send-notification");
    EXPECT_EQ(change.lines, scaling);
}

TEST_F(PropertyChange, TheBiasHandlesItsFourParametersAndSetsItsControlWhenNoActionRuns)
{
    CHWItem* pBias = Block(kItemBias);
    ASSERT_NE(pBias, nullptr);
    Change(*pBias, 104, KYVVARIANT(0.5));
    Change(*pBias, 105, KYVVARIANT(0.1));
    Change(*pBias, 108, KYVVARIANT(int32_t{1}));

    // These four are left unhandled and give neither text nor lines, even 105, which has a value
    // of its own.
    for (int32_t nID : {103, 105, 106, 107}) {
        SCOPED_TRACE(nID);
        const SChange change = Dispatch(pBias, nID);
        EXPECT_FALSE(change.bHandled);
        EXPECT_TRUE(change.lines.empty());
        EXPECT_EQ(change.strText, L"");
    }
    // 104 is handled but silent. Its 0.5 shows up only in the command that a change of 108
    // produces.
    SChange change = Dispatch(pBias, 104);
    EXPECT_TRUE(change.bHandled);
    EXPECT_EQ(change.strText, L"");

    change = Dispatch(pBias, 108);
    EXPECT_TRUE(change.bHandled);
    // The number sent is the 0.5 of property 104, not the 1 just stored in 108.
    EXPECT_EQ(change.strText, L" 5.e-001 lmq_bias_of_0 ctrl-set");

    // While actions run the control is left alone. The switch goes back at once so that the
    // procedure check below does not depend on it.
    m_yod.SetActionsRunning(true);
    EXPECT_EQ(Dispatch(pBias, 108).strText, L"");
    m_yod.SetActionsRunning(false);

    // Inside a procedure the item's own variable takes the value.
    change = Dispatch(pBias, 108, 1);
    // The name is built by the generator, so the check covers the value and the store word around
    // it and follows the naming rule. Here the value is 108's own 1.
    const std::wstring strName = m_gen.MakeParamVariableName(Stored(*pBias, 108), pBias, 0, -1);
    EXPECT_EQ(change.strText, platform::Format(L"1 %s !", strName.c_str()));
}

// --- PI controllers ---

TEST_F(PropertyChange, PIControllerGainAndModeLines)
{
    CHWItem* pKelvin = Block(kItemKelvinPIController);
    CHWItem* pPLLPI = Block(kItemPLLPIControl);
    CHWItem* pDiss = Block(kItemDissPIControl);
    CHWItem* pAux = Block(kItemAuxPIController);
    CHWItem* pPLL = Block(kItemLmqPLL);
    // Change takes the items by reference, so a missing block has to end the test before the table
    // is worked through.
    ASSERT_TRUE(pKelvin && pPLLPI && pDiss && pAux && pPLL);
    struct Case {
        const char* name;
        CHWItem* pItem;
        int32_t nID;
        KYVVARIANT value;
        int bProcedure;
        CommandList lines;
    };
    // The PLL item reaches the PLL and dissipation controllers through its own 8xx and 7xx
    // numbers, and the notification then names the number and item that were dispatched: 114 for
    // the controller, 814 for the PLL item. An invalid mode gives no line for Kelvin, but for the
    // PLL controller the notification remains, with the mode words missing before its leading
    // space. Upper and lower case in the controller names is compared exactly.
    const Case cases[] = {
        {"Kelvin unlimit", pKelvin, 114, KYVVARIANT(int32_t{3}), 0, {L"KelvinPi pi-unlimit"}},
        {"Kelvin mode out of range", pKelvin, 114, KYVVARIANT(int32_t{7}), 0, {}},
        {"Kelvin gain", pKelvin, 112, KYVVARIANT(0.5), 0, {L"5.e-001 kelvinPI pi-P!"}},
        {"Aux reset", pAux, 107, KYVVARIANT(int32_t{2}), 0, {L"AuxPi pi-reset"}},
        {"Aux integral", pAux, 106, KYVVARIANT(2.0), 0, {L"2.e+000 AuxPI pi-I!"}},
        {"PLL PI freeze", pPLLPI, 114, KYVVARIANT(int32_t{0}), 0,
         {platform::Format(L"pllpi pi-freeze 114 %d 2000 send-notification", pPLLPI->GetId())}},
        {"PLL item PLL PI freeze", pPLL, 814, KYVVARIANT(int32_t{0}), 0,
         {platform::Format(L"pllpi pi-freeze 814 %d 2000 send-notification", pPLL->GetId())}},
        {"PLL PI freeze in a procedure", pPLL, 814, KYVVARIANT(int32_t{0}), 1,
         {L"pllpi pi-freeze 814 4 7 send-notification"}},
        {"PLL PI mode out of range", pPLL, 814, KYVVARIANT(int32_t{9}), 0,
         {platform::Format(L" 814 %d 2000 send-notification", pPLL->GetId())}},
        {"detector gain", pPLL, 818, KYVVARIANT(int32_t{3}), 0,
         {L"1 4 ashift df-gain adgain! 0 0 1011  send-notification"}},
        {"PLL item PLL PI gain", pPLL, 803, KYVVARIANT(0.25), 0, {L"2.5e-001 pllpi pi-k!"}},
        {"dissipation gain", pDiss, 103, KYVVARIANT(2.0), 0, {L"2.e+000 disspi pi-k!"}},
        {"PLL item dissipation gain", pPLL, 703, KYVVARIANT(2.0), 0, {L"2.e+000 disspi pi-k!"}},
        {"PLL item dissipation time constant", pPLL, 704, KYVVARIANT(3.0), 0, {L"3.e+000 disspi pi-itc!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Change(*c.pItem, c.nID, c.value);
        const SChange change = Dispatch(c.pItem, c.nID, c.bProcedure);
        // The two modes out of range count as handled as well.
        EXPECT_TRUE(change.bHandled);
        EXPECT_EQ(change.lines, c.lines);
    }
}

TEST_F(PropertyChange, TopographyControllerWords)
{
    // Gives the control of property 120 the word that the retract line has to address further
    // down.
    SetControlWord(kItemZPIController, 120, L"lmq_zlow_of_0");
    CHWItem* pZ = Block(kItemZPIController);
    ASSERT_NE(pZ, nullptr);
    Change(*pZ, 110, KYVVARIANT(0.5));
    Change(*pZ, 111, KYVVARIANT(2.0));
    Change(*pZ, 118, KYVVARIANT(false));
    // The stored -3.0 reaches the retract line as 3.e+000, so the sign changes on the way.
    Change(*pZ, 117, KYVVARIANT(-3.0));

    // The PI mode: with both gains on the first configuration, alone afterwards.
    Change(*pZ, 114, KYVVARIANT(int32_t{0}));
    pZ->SetHWState(CHWItem::HWStateRunning);
    EXPECT_EQ(Dispatch(pZ, 114).lines,
              CommandList{L"pi-lin TopoPI pi-set-mode 5.e-001 topoPI pi-P! 2.e+000 topoPI pi-I!"});
    pZ->SetHWState(CHWItem::HWStateModified);
    EXPECT_EQ(Dispatch(pZ, 114).lines, CommandList{L"pi-lin TopoPI pi-set-mode"});
    Change(*pZ, 114, KYVVARIANT(int32_t{2}));
    EXPECT_EQ(Dispatch(pZ, 114).lines, CommandList{L"pi-div TopoPI pi-set-mode"});

    // Retract: the limit alone inside a procedure, with the lower bound's control outside.
    Change(*pZ, 113, KYVVARIANT(int32_t{1}));
    // The procedure form is checked first and carries the limit alone, without touching the lower
    // bound's control word.
    EXPECT_EQ(Dispatch(pZ, 113, 1).lines, CommandList{L"topoPI pi-limit-above"});
    EXPECT_EQ(Dispatch(pZ, 113).lines, CommandList{L"topoPI pi-limit-above 3.e+000 lmq_zlow_of_0 ctrl-set"});
    // After the call outside a procedure the model's control value for 120 holds the same 3.0 that
    // the line sent, so model and controller agree.
    EXPECT_EQ(StoredSub(*pZ, 120, kControlValue).m_vtValue.GetValue<double>(), 3.0);
    Change(*pZ, 113, KYVVARIANT(int32_t{3}));
    EXPECT_EQ(Dispatch(pZ, 113).lines, CommandList{L"topoPI pi-unlimit"});

    // Polarity only inside a procedure.
    Change(*pZ, 116, KYVVARIANT(int32_t{1}));
    EXPECT_TRUE(Dispatch(pZ, 116).lines.empty());
    EXPECT_EQ(Dispatch(pZ, 116, 1).lines, CommandList{L"topoPI 1 setPIPolarity 116 4 7 send-notification"});
    // With 118 on, the same polarity 1 gives another command: it reads the pi-sp control, takes
    // the magnitude, multiplies by -1 and writes it back. Both 2 and -2 would end as -2, so
    // repeating the command does no further change.
    Change(*pZ, 118, KYVVARIANT(true));
    EXPECT_EQ(Dispatch(pZ, 116, 1).lines,
              CommandList{L"topoPI -1.0e0 dup pi-sp ctrl-get fabs f* pi-sp ctrl-set 116 4 7 send-notification"});

    // Feedback source: none beyond the table outside; inside only the notice and the pause.
    Change(*pZ, 130, KYVVARIANT(int32_t{10}));
    EXPECT_TRUE(Dispatch(pZ, 130).lines.empty());
    Change(*pZ, 130, KYVVARIANT(int32_t{1}));
    EXPECT_EQ(Dispatch(pZ, 130).lines, CommandList{L"p-src myfpgarecid Z-FB-Src"});
    // The notice comes first and the generator's pause lines are appended to it. The counterpart
    // is the "0 pauseproc !" that activating property 130 of this controller gives in the drift
    // test.
    CommandList expected{L"130 4 7 send-notification"};
    m_gen.GetPauseStateCommands(pZ, expected);
    EXPECT_EQ(Dispatch(pZ, 130, 1).lines, expected);
}

// --- Limits ---

class Limits : public PropertyChange {
protected:
    // The base set-up has to run first because the blocks are fetched right after it.
    void SetUp() override
    {
        PropertyChange::SetUp();
        m_pWatcher = Block<CLmqHWWatcher>(kItemLmqHWWatcher);
        m_pPLL = Block(kItemLmqPLL);
        ASSERT_TRUE(m_pWatcher && m_pPLL);
        // Index 1 the phase's value, 2 its speed of change, 3 the amplitude.
        m_pWatcher->UpdateWatchableChannelList(
            {m_pPLL->GetOutputPinFromType(kPinLmqPLLPhaseOut), m_pPLL->GetOutputPinFromType(kPinLmqPLLAmplitudeOut)},
            CHANNELS_ADDED);
        // Two pins give three channels, since the phase also offers its speed of change. The tests
        // rely on index 2 being that one: it selects the hwdlim words, while the plain values use
        // hwlim.
        CLmqHWWatcher::SWatchChannel channel;
        ASSERT_TRUE(m_pWatcher->GetWatcherChannel(2, channel));
        ASSERT_TRUE(channel.m_bSpeedOfChange);
        Settle(*m_pWatcher);
        // Later configuration is the default for these tests; the one about a new channel sets the
        // state for each case.
        m_pWatcher->SetHWState(CHWItem::HWStateModified);
    }
    // Writes the slot's members directly, with the fixed window from -1 to 2, and settles the
    // watcher at the end. After that a test marks just the member it means to have changed, and
    // the lines can be traced to that mark.
    void SetSlot(int32_t nChannel, bool bException, bool bAbort)
    {
        StoredSub(*m_pWatcher, 101, HWW_CHANNEL).m_vtValue = KYVVARIANT(nChannel);
        StoredSub(*m_pWatcher, 101, HWW_EXCEPTION).m_vtValue = KYVVARIANT(bException);
        StoredSub(*m_pWatcher, 101, HWW_ABORT).m_vtValue = KYVVARIANT(bAbort);
        StoredSub(*m_pWatcher, 101, HWW_LOWER_LIMIT).m_vtValue = KYVVARIANT(-1.0);
        StoredSub(*m_pWatcher, 101, HWW_UPPER_LIMIT).m_vtValue = KYVVARIANT(2.0);
        Settle(*m_pWatcher);
    }
    // Each call uses up the slot's flags. A second call gives lines only after something has been
    // marked again.
    CommandList Slot(int bProcedure = 0)
    {
        SChange change = Dispatch(m_pWatcher, 101, bProcedure);
        EXPECT_TRUE(change.bHandled);
        // The slot leaves with every member's flag cleared.
        EXPECT_EQ(Modified(*m_pWatcher, 101), 0);
        EXPECT_EQ(StoredSub(*m_pWatcher, 101, HWW_LOWER_LIMIT).m_bModified, 0);
        return change.lines;
    }

    CLmqHWWatcher* m_pWatcher = nullptr;
    CHWItem* m_pPLL = nullptr;
};

TEST_F(Limits, ExceptionsAsAWholeAndAnnounced)
{
    // The switch and its notification are two lines here, unlike the controller modes, where both
    // share one line.
    Change(*m_pWatcher, 100, KYVVARIANT(true));
    EXPECT_EQ(Dispatch(m_pWatcher, 100).lines,
              (CommandList{L"TRUE ExceptionsActivate",
                           platform::Format(L"100 %d 2000 send-notification", m_pWatcher->GetId())}));
    Change(*m_pWatcher, 100, KYVVARIANT(false));
    EXPECT_EQ(Dispatch(m_pWatcher, 100, 1).lines,
              (CommandList{L"FALSE ExceptionsActivate", L"100 4 7 send-notification"}));
}

TEST_F(Limits, ASlotWithBothInterruptsOffOnlySwitchesOffWhatChanged)
{
    SetSlot(1, false, false);
    // The value was false already; what counts is the mark. Only the exception is marked, so the
    // fast abort gets no switch-off of its own.
    ChangeSub(*m_pWatcher, 101, HWW_EXCEPTION, KYVVARIANT(false));
    EXPECT_EQ(Slot(), CommandList{L"ExceptionIRQ p-src datchan-hwlim-off"});
    // A changed channel concerns both interrupts, so both are switched off, now with the hwdlim
    // words of channel 2.
    ChangeSub(*m_pWatcher, 101, HWW_CHANNEL, KYVVARIANT(int32_t{2}));
    EXPECT_EQ(Slot(),
              (CommandList{L"ExceptionIRQ p-src datchan-hwdlim-off", L"FastAbortIRQ p-src datchan-hwdlim-off"}));
}

TEST_F(Limits, LimitLinesFollowTheForcedAndTheChangedInterrupts)
{
    // The limits from SetSlot in the generator's notation, lower before upper.
    const std::wstring strWindow = L"-1.e+000 2.e+000";
    SetSlot(1, true, true);
    // One marked limit is enough to send the whole window again, once for each interrupt that is
    // on.
    ChangeSub(*m_pWatcher, 101, HWW_LOWER_LIMIT, KYVVARIANT(-1.0));
    EXPECT_EQ(Slot(), (CommandList{strWindow + L" ExceptionIRQ p-src datchan-hwlim!",
                                   strWindow + L" FastAbortIRQ p-src datchan-hwlim!"}));
    // Only the fast abort turned off: its switch-off, no limit line.
    SetSlot(2, true, false);
    ChangeSub(*m_pWatcher, 101, HWW_ABORT, KYVVARIANT(false));
    EXPECT_EQ(Slot(), CommandList{L"FastAbortIRQ p-src datchan-hwdlim-off"});
    // Nothing of the slot changed but the window's own flag: nothing.
    SetSlot(2, true, false);
    Stored(*m_pWatcher, 101).m_bModified = 1;
    EXPECT_TRUE(Slot().empty());
}

TEST_F(Limits, ANewChannelSwitchesTheOldOneOffOnlyAfterTheFirstConfigurationAndOutsideProcedures)
{
    // Must come before the pick below, because the previous channel is remembered for a change
    // made while the hardware runs.
    m_yod.SetHWRunning(true);
    SetSlot(1, true, false);
    // The user picks the amplitude while the hardware runs: the watcher remembers the phase.
    CKzoParam channel = StoredSub(*m_pWatcher, 101, HWW_CHANNEL);
    channel.m_vtValue = KYVVARIANT(int32_t{3});
    SSenderInfo user{0, -1};
    // Goes through SetProperty as a user's change would, instead of writing the stored member,
    // since this path records the previous channel. The next check makes sure that it did; without
    // it the switch-off of the phase could not be expected.
    ASSERT_TRUE(m_pWatcher->SetProperty(HWW_CHANNEL, channel, &user, true, 101, false));
    CLmqHWWatcher::SWatchChannel previous;
    ASSERT_TRUE(m_pWatcher->GetPrevSelWatcherChannel(static_cast<EHardwareWatcherParams>(101), previous));
    // Read back after the pick instead of assuming -1 and 2, so the expected window matches what
    // the slot holds for the new channel.
    const CKzoParam lower = StoredSub(*m_pWatcher, 101, HWW_LOWER_LIMIT);
    const CKzoParam upper = StoredSub(*m_pWatcher, 101, HWW_UPPER_LIMIT);
    const std::wstring strWindow =
        Value(lower.m_vtValue.GetValue<double>()) + L" " + Value(upper.m_vtValue.GetValue<double>());
    const std::wstring strLimit = strWindow + L" ExceptionIRQ a-src datchan-hwlim!";
    const std::wstring strAbortOff = L"FastAbortIRQ a-src datchan-hwlim-off";

    struct Case {
        const char* name;
        CHWItem::EHWState eState;
        int bProcedure;
        CommandList lines;
    };
    // Only a later change outside a procedure switches the phase off, and that line comes before
    // anything for the amplitude. The fast abort is off in the slot, so each case switches it off
    // for the new channel and sends the window for the exception alone.
    const Case cases[] = {
        {"later", CHWItem::HWStateModified, 0, {L"ExceptionIRQ p-src datchan-hwlim-off", strAbortOff, strLimit}},
        {"first configuration", CHWItem::HWStateRunning, 0, {strAbortOff, strLimit}},
        {"procedure", CHWItem::HWStateModified, 1, {strAbortOff, strLimit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_pWatcher->SetHWState(c.eState);
        // The previous case's Slot call cleared the flags, so the channel and the window are
        // marked again for each case.
        StoredSub(*m_pWatcher, 101, HWW_CHANNEL).m_bModified = 1;
        Stored(*m_pWatcher, 101).m_bModified = 1;
        EXPECT_EQ(Slot(c.bProcedure), c.lines);
    }
}

TEST_F(Limits, ThePLLItemsExceptionWindowAndSpeedLimit)
{
    // The centre of the exception window: with a half width of 2 the limits are 10 - 2 = 8 and 10
    // + 2 = 12. The speed limit below has no centre, so 0.5 gives -0.5 to 0.5.
    StoredSub(*m_pPLL, 800, kControlValue).m_vtValue = KYVVARIANT(10.0);
    Change(*m_pPLL, 112, KYVVARIANT(2.0));
    EXPECT_EQ(Dispatch(m_pPLL, 112).lines, CommandList{L"8.e+000 1.2e+001 ExceptionIRQ p-src datchan-hwlim!"});
    Change(*m_pPLL, 113, KYVVARIANT(0.5));
    EXPECT_EQ(Dispatch(m_pPLL, 113).lines, CommandList{L"-5.e-001 5.e-001 ExceptionIRQ p-src datchan-hwdlim!"});
    Change(*m_pPLL, 116, KYVVARIANT(int32_t{1}));
    EXPECT_TRUE(Dispatch(m_pPLL, 116).lines.empty());
    EXPECT_EQ(Dispatch(m_pPLL, 116, 1).lines, CommandList{L"116 4 7 send-notification"});
}

TEST_F(PropertyChange, AnActivatedDriftVectorRunsTheDriftSweepOnlyWithAScanAreaAndLetsTheProcedureGoOn)
{
    auto* pScanner = Block<CScanProcessor>(kItemScanProcessor);
    auto* pArea = Block<CScanAreaWindowItem>(kItemScanAreaWindow);
    auto* pZ = Block(kItemZPIController);
    ASSERT_TRUE(pScanner && pArea && pZ);
    CTestModel procedure;
    auto* pExcite = procedure.Make<CExcite>(DescriptorBuilder(kItemActivate).Build());
    // The activation item only points at the scan processor. The generator has to follow this link
    // to reach the hardware item whose property is activated.
    pExcite->SetHWItem(pScanner);
    const auto activate = [&](CKzoItem* pItem, int32_t nID) {
        CommandList lines;
        m_gen.GetActivatePropertyCommands(pItem, nID, 0, lines);
        return lines;
    };
    const CommandList resume{L"0 pauseproc !"};

    // Without a connected scan area 114 gives nothing, not even the line that resumes the
    // procedure. 117 resumes in either case, and 115 gives nothing.
    EXPECT_TRUE(activate(pExcite, 114).empty());
    EXPECT_EQ(activate(pExcite, 117), resume);
    EXPECT_EQ(activate(pExcite, 115), CommandList{});
    EXPECT_TRUE(m_gen.m_calls.empty());

    // This connection is what makes the scan processor report the area as its own, which the
    // following assertion confirms before the drift lines are expected.
    CKzoItem::ConnectItem(pScanner, pScanner->GetOutputPinFromType(kPinScanProcessorXOut), pArea,
                          pArea->GetInputPinFromType(kPinScanAreaWindowXPositionIn));
    ASSERT_EQ(pScanner->GetConnectedSawItem(), pArea);
    // The resume line stands after the drift lines; the other way round the procedure would go on
    // before the sweep's commands.
    EXPECT_EQ(activate(pExcite, 114), (CommandList{L"<drift>", L"0 pauseproc !"}));
    // A single entry after all activations so far: the calls without a scan area did not start a
    // sweep.
    EXPECT_EQ(m_gen.m_calls, std::vector<std::wstring>{L"drift 109"});
    EXPECT_EQ(m_gen.m_pDriftScanProcessor, pScanner);
    // The drift settings are those of the connected area, although the activated item belongs to
    // the scan processor.
    EXPECT_EQ(m_gen.m_pDriftSettings, static_cast<CKzoItem*>(pArea->GetDriftSettingsItem()));
    EXPECT_EQ(activate(pExcite, 117), resume);

    // The Z controller asks for itself when its feedback source changes.
    EXPECT_EQ(activate(pZ, 130), resume);
    EXPECT_TRUE(activate(pZ, 117).empty());
    EXPECT_TRUE(activate(nullptr, 130).empty());
}

TEST_F(PropertyChange, KindsOutsideTheTableGiveNothingAndAreNotHandled)
{
    CHWItem* pDrive = Block(kItemCHDrive1);
    CHWItem* pSettings = Block(kItemScanSettings);
    ASSERT_TRUE(pDrive && pSettings);
    // Handled without any command: this kind is accepted, and there is nothing to send.
    const SChange none = Dispatch(pSettings, 100);
    EXPECT_TRUE(none.bHandled);
    EXPECT_TRUE(none.lines.empty());
    // A plain item that is no hardware item. It and a null item are both answered with false, so
    // the caller can tell them from a change that needs no commands.
    CKzoItem* pDelay =
        m_model.Plain<CKzoItem>(DescriptorBuilder(kItemDelay).Param(100, L"Delay", KYV_R8, 1, 1.0).Build());
    EXPECT_FALSE(Dispatch(pDelay, 100).bHandled);
    EXPECT_FALSE(Dispatch(nullptr, 100).bHandled);
}

}  // namespace
}  // namespace lmq_property_test
