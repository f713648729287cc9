/*
 * Checks the exact Forth command text that two generators produce for amplifier, drive, input,
 * filter and piezo modulation items, and the table of queries that read settings back. The fixture
 * tests take a delivered block from the palette model, write parameter values straight into it,
 * call a generator method and compare the whole result. The command methods append to the list
 * they are given, so a test clears the list or starts a new one between independent checks.
 * Property ids belong to an item type, and the PLL item repeats the ids of other blocks shifted by
 * a fixed offset. The read-back table tests need no model and ask the base generator directly.
 */
#include <cstdint>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/link/HixTesting.h"
#include "hix/tests/ForthTestModel.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "platform/Format.h"

namespace front_end_test {

// Lists are compared by whole strings, so the two blanks before the word count as much as the
// digits.
const std::wstring kNotification = L"0 0 1011  send-notification";

// Hands out the parameter itself and not a copy, so callers can change its value and its modified
// flag in place. nID must be an id that the item holds.
CKzoParam& Stored(CKzoItem& item, int32_t nID)
{
    CKzoParam* pParam = item.GetPropertyReference(nID);
    EXPECT_NE(pParam, nullptr) << "no parameter " << nID;
    return *pParam;
}

// Writes the value only and leaves m_bModified as it was, so a test that looks at the flag has to
// set it itself.
void SetValue(CKzoItem& item, int32_t nID, KYVVARIANT value)
{
    CKzoParam& param = Stored(item, nID);
    // The variant type must match exactly: an int32_t passed to a double parameter records a
    // failure and leaves the old value. The assertion returns from this helper only, so the
    // calling test carries on.
    ASSERT_EQ(param.m_vtValue.vt, value.vt) << "parameter " << nID;
    param.m_vtValue = value;
}

bool Modified(CKzoItem& item, int32_t nID)
{
    return Stored(item, nID).m_bModified != 0;
}

// The delivered blocks, and the generator of the newer kernels whose scaling the front end uses.
class FrontEnd : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on a loaded
    // model.
    void SetUp() override { ASSERT_TRUE(m_model.Loaded()); }
    // Runs after each fixture test, so communication layer state does not pass from one test to
    // the next.
    void TearDown() override { ResetCommunicationLayerForTesting(); }

    // Records a failure for a missing block but still returns null, which is why tests assert on
    // the pointer before they dereference it.
    CHWItem* Block(EKzoItemType eType)
    {
        CHWItem* pBlock = m_model.Block<CHWItem>(eType);
        EXPECT_NE(pBlock, nullptr) << "no delivered block " << eType;
        return pBlock;
    }

    // GoogleTest builds a new fixture for each test, so parameter values changed in one test start
    // afresh in the next.
    CPaletteBlockModel m_model;
    CLmqForthCmdGenerator m_gen;
    SProcedureContext m_context;
};

// Operation 0 selects non-inverted and enables, 1 disables, and 2 selects inverted and enables.
// The polarity line comes before the enable line, and the list comparison holds that order.
TEST_F(FrontEnd, AmplifierSwitchUnitLinesFollowTheValueAndTheFirstConfiguration)
{
    // Amplifier items count from 1 and switch units from 0, so this fourth amplifier appears as
    // SAU3_0 in the expected lines.
    CHWItem* pAmp = Block(kItemDACHVAmp4);   // amplifier 3
    ASSERT_NE(pAmp, nullptr);
    struct Case {
        int32_t nID;
        int32_t nValue;
        // True puts the item in HWStateRunning before the call, false in HWStateNone.
        bool bFirst;
        CommandList lines;
    };
    // The notification depends on both the property and the state. Property 101 sends it in the
    // ordinary state but not in the first configuration, 113 sends it in both, and 104, 105 and
    // 112 go without it even in the ordinary state. Property 107 produces no line at all.
    const Case cases[] = {
        {101, 1, false, {L"sau-Xprocd SAU3_0 niiac-dis", kNotification}},
        {102, 0, false, {L"sau-Yprocd SAU3_0 niiac-uninv", L"sau-Yprocd SAU3_0 niiac-en", kNotification}},
        {101, 2, true, {L"sau-Xprocd SAU3_0 niiac-inv", L"sau-Xprocd SAU3_0 niiac-en"}},
        {104, 2, false, {L"sau-ZModDat SAU3_0 niiac-inv", L"sau-ZModDat SAU3_0 niiac-en"}},
        {112, 1, false, {L"sau-CordicY SAU3_0 niiac-dis"}},
        // An unknown operation leaves the word out.
        {105, 7, false, {L"sau-lmqctl SAU3_0 ", L"sau-lmqctl SAU3_0 niiac-en"}},
        {113, 1, false, {L"TRUE SAU3_0 niiac-fold-positive", kNotification}},
        {113, 0, true, {L"FALSE SAU3_0 niiac-fold-positive", kNotification}},
        {107, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nID << " = " << c.nValue);
        // A parameter stored with another type keeps its delivered value, because SetValue would
        // fail on the type mismatch.
        if (Stored(*pAmp, c.nID).m_vtValue.vt == KYV_I4)
            SetValue(*pAmp, c.nID, int32_t{c.nValue});
        // The state is set again for each case since all cases share one item, and a state left
        // over from the case before would change which lines appear.
        pAmp->SetHWState(c.bFirst ? CHWItem::HWStateRunning : CHWItem::HWStateNone);
        CommandList list;
        m_gen.GetDACHVAmpPropertyCommands(pAmp, c.nID, list, m_context, 0);
        EXPECT_EQ(list, c.lines);
    }
}

// Full scale is ten times the gain and maps to the signed 32-bit range. With gain 1, 10 gives
// 2147483647 and -10 gives -2147483648, and 25 is held at the same upper end instead of wrapping
// around.
TEST_F(FrontEnd, TheSwitchUnitScaleSpansTenTimesTheGainAndSaturates)
{
    struct Case {
        double dGain;
        double dValue;
        const wchar_t* pszLine;
    };
    // The sign of the gain does not count: -1 with 10 gives the same result as 1 with 10. Gain 0
    // has no usable full scale and gives the lowest number, even for value 0. With gain 2 full
    // scale is 20, so 10 is half of it and 2147483647 / 2 is cut to 1073741823.
    const Case cases[] = {
        {1.0, 10.0, L"2147483647 SAU3_0 niiac-scale!"},   {1.0, -10.0, L"-2147483648 SAU3_0 niiac-scale!"},
        {1.0, 0.0, L"0 SAU3_0 niiac-scale!"},             {-1.0, 10.0, L"2147483647 SAU3_0 niiac-scale!"},
        {1.0, 25.0, L"2147483647 SAU3_0 niiac-scale!"},   {1.0, -25.0, L"-2147483648 SAU3_0 niiac-scale!"},
        {0.0, 0.0, L"-2147483648 SAU3_0 niiac-scale!"},   {0.0, 5.0, L"-2147483648 SAU3_0 niiac-scale!"},
        {2.0, 10.0, L"1073741823 SAU3_0 niiac-scale!"},
    };
    for (const Case& c : cases) {
        CommandList list;
        // Takes the zero-based switch unit number, so 3 yields SAU3_0.
        CForthCommandGenerator::GetSAUScaleCommand(3, c.dGain, c.dValue, list);
        EXPECT_EQ(list, CommandList{c.pszLine}) << c.dGain << " " << c.dValue;
    }
}

TEST_F(FrontEnd, AGainChangeDefinesItsVariableInTheFirstConfigurationAndScalesLater)
{
    CHWItem* pAmp = Block(kItemDACHVAmp4);
    ASSERT_NE(pAmp, nullptr);
    // Parameter 109 is the gain and 106 the scaled value. 1.0 and 10.0 together sit exactly at
    // full scale, so both scale lines below must end at 2147483647.
    SetValue(*pAmp, 109, 1.0);
    SetValue(*pAmp, 106, 10.0);
    pAmp->SetHWState(CHWItem::HWStateRunning);
    CommandList first;
    m_gen.GetDACHVAmpPropertyCommands(pAmp, 109, first, m_context, 0);
    // In the first configuration the variable has to be defined before it can be stored to, so
    // both happen in one line and no scale line is sent.
    EXPECT_EQ(first, CommandList{L"fvariable DACHVAmp3_Gain 1.e+000 DACHVAmp3_Gain f!"});

    pAmp->SetHWState(CHWItem::HWStateNone);
    CommandList later;
    m_gen.GetDACHVAmpPropertyCommands(pAmp, 109, later, m_context, 0);
    // Once the variable exists, a new gain changes what the stored value means, so the scale is
    // sent again before the variable is updated.
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later.front(), L"2147483647 SAU3_0 niiac-scale!");
    // Only the ending is compared, so the way the number is written in front of it is left open.
    EXPECT_TRUE(later.back().ends_with(L" DACHVAmp3_Gain f!")) << later.back();
    CommandList scale;
    m_gen.GetDACHVAmpPropertyCommands(pAmp, 106, scale, m_context, 0);
    // Changing the value instead of the gain leads to the same scale line, without touching the
    // variable.
    EXPECT_EQ(scale, CommandList{L"2147483647 SAU3_0 niiac-scale!"});
}

TEST_F(FrontEnd, FastDacSwitchUnitLinesKeepTheControllersBlanks)
{
    // The dup keeps a second copy of the channel word for the enable that follows the polarity.
    // Disabling uses the word once and has no dup.
    EXPECT_EQ(CForthCommandGenerator::GetFdacSauCommand(L"Lmqctrl", 1, 0),
              L"fdacs-Lmqctrl dup FDAC1SAU niiac-uninv FDAC1SAU niiac-en");
    EXPECT_EQ(CForthCommandGenerator::GetFdacSauCommand(L"CORDIC", 2, 1), L"fdacs-CORDIC FDAC2SAU niiac-dis");
    // The inverted form ends in a blank while the non-inverted one does not, and the comparison is
    // exact, so trimming either string would break this test.
    EXPECT_EQ(CForthCommandGenerator::GetFdacSauCommand(L"Kelvin", 2, 2),
              L"fdacs-Kelvin dup FDAC2SAU niiac-inv FDAC2SAU niiac-en ");
    // Operations outside 0 to 2 give an empty string.
    EXPECT_EQ(CForthCommandGenerator::GetFdacSauCommand(L"Kelvin", 2, 3), L"");
    EXPECT_EQ(CForthCommandGenerator::GetFdacSauCommand(L"Kelvin", 2, -1), L"");

    CHWItem* pDrive = Block(kItemCHDrive2);
    ASSERT_NE(pDrive, nullptr);
    SetValue(*pDrive, 102, int32_t{2});
    CommandList list;
    m_gen.GetChDriveOutputCommands(pDrive, 102, m_context, list, 0, -1);
    EXPECT_EQ(list, CommandList{L"fdacs-Lmqctrl dup FDAC2SAU niiac-inv FDAC2SAU niiac-en "});
    // Parameter 100 is the full scale of the output, so limits of 5 and -5 against 5.0 land on the
    // two ends of the signed 32-bit range.
    SetValue(*pDrive, 100, 5.0);
    SetValue(*pDrive, 113, 5.0);
    SetValue(*pDrive, 114, -5.0);
    list.clear();
    m_gen.GetChDriveOutputCommands(pDrive, 113, m_context, list, 0, -1);
    // Appends to the list of the call above, so the comparison also fixes the order of upper and
    // lower limit.
    m_gen.GetChDriveOutputCommands(pDrive, 114, m_context, list, 0, -1);
    EXPECT_EQ(list, (CommandList{L"2147483647 FDAC2SAU niiac-uplim!", L"-2147483648 FDAC2SAU niiac-lolim!"}));
    // Another item type is not an output.
    list.clear();
    m_gen.GetChDriveOutputCommands(Block(kItemCHInput1), 102, m_context, list, 0, -1);
    m_gen.GetChDriveOutputCommands(nullptr, 102, m_context, list, 0, -1);
    EXPECT_TRUE(list.empty());
}

TEST_F(FrontEnd, OutputPropertiesSetAttenuatorsEnablesAndTheAmplitudeSource)
{
    CHWItem* pDrive = Block(kItemCHDrive2);
    CHWItem* pPLL = Block(kItemLmqPLL);
    ASSERT_NE(pDrive, nullptr);
    ASSERT_NE(pPLL, nullptr);
    // Lets the generator format the stored value, so the expected lines hold for whatever
    // attenuation the block was delivered with and the cases check the words around the number.
    const auto text = [&](CHWItem* pItem, int32_t nID) {
        return m_gen.FormatParamValue(Stored(*pItem, nID), pItem, nullptr, 0, true, -1);
    };
    struct Case {
        CHWItem* pItem;
        int32_t nID;
        // When set, the notification for property 120 carries 4 and the last argument of the call,
        // here 33. Otherwise it carries the item's own id and 2000.
        int bProcedure;
        CommandList lines;
    };
    SetValue(*pDrive, 120, int32_t{1});
    // Setting the attenuator through 106 adds the notification, while 111 sends its line alone.
    // The PLL's id 511 is the drive's 111 plus 400 and gives the same fdac2 word. Property 117
    // gives nothing.
    const Case cases[] = {
        {pDrive, 106, 0, {platform::Format(L"%s fdac2_atten atten!", text(pDrive, 106).c_str()), kNotification}},
        {pDrive, 111, 0, {platform::Format(L"%s fdac2_ampatten atten!", text(pDrive, 111).c_str())}},
        // The PLL item drives output 2 through its own ids.
        {pPLL, 511, 0, {platform::Format(L"%s fdac2_ampatten atten!", text(pPLL, 511).c_str())}},
        {pDrive, 120, 0,
         {L"TRUE 0 NCO2_Amp_Mux_Sel", platform::Format(L"120 %d 2000 send-notification", pDrive->GetId())}},
        {pDrive, 120, 1, {L"TRUE 0 NCO2_Amp_Mux_Sel", L"120 4 33 send-notification"}},
        {pDrive, 117, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pItem->GetType() << " " << c.nID);
        CommandList list;
        m_gen.GetChDriveOutputCommands(c.pItem, c.nID, m_context, list, c.bProcedure, 33);
        EXPECT_EQ(list, c.lines);
    }
}

TEST_F(FrontEnd, InputsSetGainConnectorAndCoupling)
{
    // Inputs 1 and 2 are the high-speed HS1 and HS2, and inputs 3 and 4 the low-speed LS1 and LS2,
    // so input 4 shows up as LS2.
    CHWItem* pLow = Block(kItemCHInput4);
    CHWItem* pHigh = Block(kItemCHInput1);
    ASSERT_NE(pLow, nullptr);
    ASSERT_NE(pHigh, nullptr);
    CommandList list;
    SetValue(*pLow, 101, int32_t{3});
    EXPECT_TRUE(m_gen.GetInputConfigCommands(pLow, 101, m_context, list, 0));
    // The line carries the gain and not the stored selection: selection 3 is written as 8.
    EXPECT_EQ(list, (CommandList{L"8 LS2Gain adgain!", kNotification}));

    list.clear();
    SetValue(*pHigh, 102, int32_t{3});
    m_gen.GetInputConfigCommands(pHigh, 102, m_context, list, 0);
    EXPECT_EQ(list, (CommandList{L"HS1IN_BNC_10V_HIGH_Z HS1in mux!", kNotification}));

    // The coupling is a word of the high-speed inputs only; an empty entry otherwise.
    list.clear();
    SetValue(*pHigh, 105, int32_t{0});
    m_gen.GetInputConfigCommands(pHigh, 105, m_context, list, 0);
    SetValue(*pHigh, 105, int32_t{1});
    m_gen.GetInputConfigCommands(pHigh, 105, m_context, list, 0);
    // A selection without a word still adds an entry, an empty one. Four calls therefore leave
    // four entries, the last from the low-speed input.
    SetValue(*pHigh, 105, int32_t{5});
    m_gen.GetInputConfigCommands(pHigh, 105, m_context, list, 0);
    m_gen.GetInputConfigCommands(pLow, 105, m_context, list, 0);
    EXPECT_EQ(list, (CommandList{L"AC_COUPLE HS1Fltr!", L"DC_COUPLE HS1Fltr!", L"", L""}));

    // No item, or another type, gives nothing.
    list.clear();
    EXPECT_FALSE(m_gen.GetInputConfigCommands(nullptr, 101, m_context, list, 0));
    EXPECT_FALSE(m_gen.GetInputConfigCommands(Block(kItemCHDrive1), 101, m_context, list, 0));
    EXPECT_TRUE(list.empty());
}

TEST_F(FrontEnd, TheInputConnectorTableNamesEachRange)
{
    struct Case {
        int nInput;
        int32_t nValue;
        const wchar_t* pszLine;
    };
    // High-speed inputs accept 0 to 3 and low-speed inputs 0 and 1. A value outside that range, or
    // an input number such as 5, gives an empty string.
    const Case cases[] = {
        {1, 0, L"HS1IN_DIFF HS1in mux!"},          {2, 1, L"HS2IN_BNC_1V_HIGH_Z HS2in mux!"},
        {2, 2, L"HS2IN_BNC_1V_50_OHM HS2in mux!"}, {1, 3, L"HS1IN_BNC_10V_HIGH_Z HS1in mux!"},
        {3, 0, L"LS1IN_DIFF LS1in mux!"},          {4, 1, L"LS2IN_BNC LS2in mux!"},
        {4, 2, L""},                               {1, 4, L""},
        {5, 0, L""},                               {1, -1, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CForthCommandGenerator::GetInputMuxCommand(c.nInput, c.nValue), c.pszLine) << c.nInput << " " << c.nValue;
}

TEST_F(FrontEnd, AReceiverFilterLoadsIntoItsOwnSlot)
{
    CHWItem* pSecond = Block(kItemLowPassFilter2);
    CHWItem* pFirst = Block(kItemLowPassFilter1);
    ASSERT_NE(pSecond, nullptr);
    ASSERT_NE(pFirst, nullptr);
    SetValue(*pSecond, 100, int32_t{1});
    SetValue(*pFirst, 100, int32_t{1});
    // The name is looked up with 1, the value stored in both items, so only the slot number
    // differs: 4 for the second filter and 3 for the first.
    const std::wstring strName = CForthCommandGenerator::GetFilterItemFilterName(1);
    std::wstring strLine = L"unchanged";
    EXPECT_TRUE(m_gen.GetRecFilterCommand(pSecond, 100, strLine));
    EXPECT_EQ(strLine, strName + L" 4 myfpgarecid load-recfilter");
    EXPECT_TRUE(m_gen.GetRecFilterCommand(pFirst, 100, strLine));
    EXPECT_EQ(strLine, strName + L" 3 myfpgarecid load-recfilter");
    // The marker text shows whether the call wrote to its output: property 101 is reported as
    // handled, yet the string stays as it was.
    strLine = L"unchanged";
    EXPECT_TRUE(m_gen.GetRecFilterCommand(pFirst, 101, strLine));
    EXPECT_EQ(strLine, L"unchanged");
}

TEST_F(FrontEnd, PiezoModulationHandlesItsTwoProperties)
{
    CHWItem* pMod = Block(kItemPiezoModulation);
    ASSERT_NE(pMod, nullptr);
    CommandList list;
    EXPECT_TRUE(m_gen.GetPiezoModulationCommands(pMod, 104, m_context, list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list.front().ends_with(L" mod_ampatten atten!")) << list.front();
    EXPECT_EQ(list.back(), kNotification);
    EXPECT_FALSE(m_gen.GetPiezoModulationCommands(pMod, 103, m_context, list));
    // The rejected property adds nothing, so the two lines of the first call are still all there.
    EXPECT_EQ(list.size(), 2u);
}

// Keys are the item type number and the property id joined by an underscore. Upper and lower case
// differ between rows of the same controller, as in topoPI pi-lim@ for 101 and TopoPI Pi-lim@ for
// 113, and must not be made uniform.
TEST(ForthReadBack, TheTableHoldsEachQueryInItsExactCase)
{
    const CForthCommandGenerator generator;
    const CForthCommandGenerator::ReadBackMap& map = generator.GetReadBackMap();
    struct Case {
        const wchar_t* pszKey;
        const wchar_t* pszQuery;
    };
    const Case cases[] = {
        {L"9767_604", L"i-src chansp@ fe."},
        {L"9343_104", L"i-src chansp@ fe."},
        {L"9349_102", L"Rec1PaccChan PhaseAcc1 pacc-syncfact@ fe."},
        {L"8389_101", L"topoPI pi-lim@ fe. fe."},
        {L"8389_102", L"topoPI pi-lim@ fe. fe."},
        {L"8389_104", L"topoPI Pi-itc@ fe."},
        {L"8389_111", L"topoPI pi-I@ fe."},
        {L"8389_113", L"TopoPI Pi-lim@ fe. fe."},
        {L"8387_114", L"kelvinPI Pi-lim@ fe. fe."},
        {L"9743_107", L"AuxPI Pi-lim@ fe. fe."},
        {L"9413_111", L"fdac2_ampatten atten@ ."},
        {L"9403_111", L"fdac1_ampatten atten@ ."},
        {L"9413_106", L"fdac2_atten atten@ ."},
        {L"9767_511", L"fdac2_ampatten atten@ ."},
        {L"9767_503", L"FDAC2SAU niiac-inv@ FDAC2SAU niiac-chans@ . ."},
        {L"9403_114", L"FDAC1SAU niiac-lolim@ ."},
        {L"9377_105", L"HS2Fltr@ ."},
        {L"9397_101", L"LS2Gain adgain@ ."},
        {L"8629_112", L"disspi Pi-P@ fe."},
        {L"9767_712", L"disspi Pi-P@ fe."},
        {L"9767_814", L"pllpi Pi-lim@ fe. fe."},
        {L"8641_103", L"pllpi pi-k@ fe."},
        {L"9437_110", L"SAU3_0 niiac-inv@ SAU3_0 niiac-chans@ . ."},
        {L"9421_109", L"DACHVAmp0_Gain f@ fe."},
        {L"9467_113", L"SAU7_0 niiac-folded-positive? ."},
        {L"9431_106", L"SAU1_0 niiac-scale@ ."},
    };
    for (const Case& c : cases) {
        const auto found = map.find(c.pszKey);
        // Must be fatal, because the next line dereferences the iterator. The key goes through
        // PrintToString so that the wide text is readable in the message.
        ASSERT_NE(found, map.end()) << "no entry " << testing::PrintToString(std::wstring(c.pszKey));
        EXPECT_EQ(found->second, c.pszQuery);
    }
    for (const wchar_t* pszAbsent : {L"9343_604", L"9733_100", L"9739_100", L"9391_105", L"8389_112"})
        EXPECT_EQ(map.count(pszAbsent), 0u) << testing::PrintToString(std::wstring(pszAbsent));
}

// The whole table, row for row as the steps list it: a query slipping to another key, a row lost or
// one too many shows here even where the sampled keys above stay right.
TEST(ForthReadBack, TheTableHoldsEveryRowAndNothingElse)
{
    std::map<std::wstring, std::wstring> expected;
    const auto row = [&](int nType, int nProperty, const std::wstring& strQuery) {
        // Assigning to a key that is already there replaces its query without notice, so two rows
        // with the same key would count as one.
        expected[platform::Format(L"%d_%d", nType, nProperty)] = strQuery;
    };
    // The offset moves a whole block of ids. With 500, the in-phase row 104 becomes 604 under the
    // PLL type 9767.
    const auto lockin = [&](int nType, int nOffset, const wchar_t* pszI, const wchar_t* pszQ, const wchar_t* pszSync) {
        row(nType, nOffset + 104, pszI);
        row(nType, nOffset + 105, pszQ);
        row(nType, nOffset + 102, pszSync);
    };
    lockin(9343, 0, L"i-src chansp@ fe.", L"q-src chansp@ fe.", L"PLLPaccChan PhaseAcc1 pacc-syncfact@ fe.");
    lockin(9349, 0, L"i1-src chansp@ fe.", L"q1-src chansp@ fe.", L"Rec1PaccChan PhaseAcc1 pacc-syncfact@ fe.");
    lockin(9767, 500, L"i-src chansp@ fe.", L"q-src chansp@ fe.", L"PLLPaccChan PhaseAcc1 pacc-syncfact@ fe.");

    const auto output = [&](int nType, int nOffset, int n) {
        // The query names the switch unit and no single channel, so these four properties share
        // the same text.
        for (const int nProperty : {102, 103, 104, 105})
            row(nType, nOffset + nProperty, platform::Format(L"FDAC%dSAU niiac-inv@ FDAC%dSAU niiac-chans@ . .", n, n));
        row(nType, nOffset + 106, platform::Format(L"fdac%d_atten atten@ .", n));
        row(nType, nOffset + 111, platform::Format(L"fdac%d_ampatten atten@ .", n));
        row(nType, nOffset + 113, platform::Format(L"FDAC%dSAU niiac-uplim@ .", n));
        row(nType, nOffset + 114, platform::Format(L"FDAC%dSAU niiac-lolim@ .", n));
    };
    output(9403, 0, 1);
    output(9413, 0, 2);
    // The PLL item drives output 2, so its ids 502 to 514 repeat the queries of type 9413.
    output(9767, 400, 2);

    row(9371, 105, L"HS1Fltr@ .");
    row(9371, 101, L"HS1Gain adgain@ .");
    row(9377, 105, L"HS2Fltr@ .");
    row(9377, 101, L"HS2Gain adgain@ .");
    row(9391, 101, L"LS1Gain adgain@ .");
    row(9397, 101, L"LS2Gain adgain@ .");

    struct SPIRow {
        int nType;
        int nProperty;
        const wchar_t* pszQuery;
    };
    const SPIRow piRows[] = {
        {8389, 101, L"topoPI pi-lim@ fe. fe."}, {8389, 102, L"topoPI pi-lim@ fe. fe."},
        {8389, 103, L"topoPI pi-k@ fe."},       {8389, 104, L"topoPI Pi-itc@ fe."},
        {8389, 110, L"topoPI Pi-P@ fe."},       {8389, 111, L"topoPI pi-I@ fe."},
        {8389, 113, L"TopoPI Pi-lim@ fe. fe."}, {8387, 101, L"kelvinPI pi-lim@ fe. fe."},
        {8387, 102, L"kelvinPI pi-lim@ fe. fe."}, {8387, 103, L"kelvinPI pi-k@ fe."},
        {8387, 104, L"kelvinPI Pi-itc@ fe."},   {8387, 112, L"kelvinPI Pi-P@ fe."},
        {8387, 113, L"kelvinPI Pi-I@ fe."},     {8387, 114, L"kelvinPI Pi-lim@ fe. fe."},
        {9743, 103, L"AuxPI pi-k@ fe."},        {9743, 104, L"AuxPI Pi-itc@ fe."},
        {9743, 105, L"AuxPI Pi-P@ fe."},        {9743, 106, L"AuxPI Pi-I@ fe."},
        {9743, 107, L"AuxPI Pi-lim@ fe. fe."},
    };
    for (const SPIRow& pi : piRows)
        row(pi.nType, pi.nProperty, pi.pszQuery);
    // Both limit properties, 101 and 102, use one query that prints two numbers, and 114 asks the
    // same with another spelling of the word.
    const auto loopPI = [&](int nType, int nOffset, const std::wstring& strWord) {
        row(nType, nOffset + 101, strWord + L" pi-lim@ fe. fe.");
        row(nType, nOffset + 102, strWord + L" pi-lim@ fe. fe.");
        row(nType, nOffset + 103, strWord + L" pi-k@ fe.");
        row(nType, nOffset + 104, strWord + L" Pi-itc@ fe.");
        row(nType, nOffset + 112, strWord + L" Pi-P@ fe.");
        row(nType, nOffset + 113, strWord + L" Pi-I@ fe.");
        row(nType, nOffset + 114, strWord + L" Pi-lim@ fe. fe.");
    };
    loopPI(8629, 0, L"disspi");
    loopPI(8641, 0, L"pllpi");
    // Type 9767 holds both loops, kept apart by their offsets: 600 + 112 gives 712 for disspi, and
    // 700 + 114 gives 814 for pllpi.
    loopPI(9767, 600, L"disspi");
    loopPI(9767, 700, L"pllpi");

    // The position in the array is the switch unit number, so the order matters: 9437 is at index
    // 3 and belongs to SAU3_0.
    const int amplifiers[] = {9421, 9431, 9433, 9437, 9439, 9461, 9463, 9467};
    for (int n = 0; n < 8; ++n) {
        for (const int nProperty : {101, 102, 103, 104, 105, 110, 111, 112})
            row(amplifiers[n], nProperty, platform::Format(L"SAU%d_0 niiac-inv@ SAU%d_0 niiac-chans@ . .", n, n));
        row(amplifiers[n], 106, platform::Format(L"SAU%d_0 niiac-scale@ .", n));
        row(amplifiers[n], 109, platform::Format(L"DACHVAmp%d_Gain f@ fe.", n));
        row(amplifiers[n], 113, platform::Format(L"SAU%d_0 niiac-folded-positive? .", n));
    }

    const CForthCommandGenerator generator;
    const CForthCommandGenerator::ReadBackMap& actual = generator.GetReadBackMap();
    for (const auto& [key, query] : expected) {
        const auto found = actual.find(key);
        // Not fatal, so a single run lists every missing row.
        if (found == actual.end())
            ADD_FAILURE() << "missing " << testing::PrintToString(key);
        else
            EXPECT_EQ(found->second, query) << testing::PrintToString(key);
    }
    // The reverse pass finds rows that the table has but the list does not, which the loop above
    // cannot see.
    for (const auto& [key, query] : actual)
        EXPECT_TRUE(expected.contains(key)) << "extra " << testing::PrintToString(key);
    // The rows above make 174 distinct keys.
    EXPECT_EQ(actual.size(), expected.size());
}

TEST_F(FrontEnd, AControllerBlockIsReadBackThroughTheTableOnly)
{
    CHWItem* pPLL = Block(kItemLmqPLL);
    CHWItem* pFilter = Block(kItemLowPassFilter1);
    ASSERT_NE(pPLL, nullptr);
    ASSERT_NE(pFilter, nullptr);
    // Id 604 is the shifted in-phase property, so the answer is the query stored under 9767_604.
    EXPECT_EQ(m_gen.GetPropertyQueryCommand(pPLL, Stored(*pPLL, 604)), L"i-src chansp@ fe.");
    // The filter has no read-back query, and the result is an empty string and not a failure.
    EXPECT_EQ(m_gen.GetPropertyQueryCommand(pFilter, Stored(*pFilter, 100)), L"");
}

TEST_F(FrontEnd, AHighSpeedInputsFullScaleGoesToItsFourRangesAndTenTimesToTheTenVoltOne)
{
    CHWItem* pInput = Block(kItemCHInput2);
    ASSERT_NE(pInput, nullptr);
    SetValue(*pInput, 100, 2.5);
    // Set by hand because SetValue leaves the flag alone. Otherwise the check below could not show
    // that generating the lines clears it.
    Stored(*pInput, 100).m_bModified = 1;
    CommandList list;
    m_gen.GetUpdateHWScalingCommands(pInput, list);
    // The differential and both 1 V ranges take the full scale as it is, and the 10 V range takes
    // ten times as much: 2.5 becomes 25, written as 2.5e+001.
    EXPECT_EQ(list, (CommandList{L"2.5e+000 HS2IN_DIFF Phys/FS!", L"2.5e+000 HS2IN_BNC_1V_HIGH_Z Phys/FS!",
                                 L"2.5e+000 HS2IN_BNC_1V_50_OHM Phys/FS!", L"2.5e+001 HS2IN_BNC_10V_HIGH_Z Phys/FS!"}));
    EXPECT_FALSE(Modified(*pInput, 100));

    CHWItem* pLow = Block(kItemCHInput3);
    ASSERT_NE(pLow, nullptr);
    SetValue(*pLow, 100, 1.0);
    list.clear();
    m_gen.GetUpdateHWScalingCommands(pLow, list);
    // A low-speed input has two ranges, and its BNC range takes the factor of ten.
    EXPECT_EQ(list, (CommandList{L"1.e+000 LS1IN_DIFF Phys/FS!", L"1.e+001 LS1IN_BNC Phys/FS!"}));
}

TEST_F(FrontEnd, EachScaledItemWritesItsOwnSignal)
{
    struct Case {
        EKzoItemType eType;
        int32_t nID;
        const wchar_t* pszLine;
    };
    // The PLL's id 500 is the drive's 100 plus 400, and both write CH2_Drive. The signal name does
    // not always follow the item number: ADC 3 writes adcB1-src, while ADC 5 writes AD5-src.
    const Case cases[] = {
        {kItemLmqPLL, 500, L"2.e+000 CH2_Drive Phys/FS!"},   {kItemCHDrive1, 100, L"2.e+000 CH1_Drive Phys/FS!"},
        {kItemCHDrive2, 100, L"2.e+000 CH2_Drive Phys/FS!"}, {kItemLumoADC5, 100, L"2.e+000 AD5-src Phys/FS!"},
        {kItemLumoADC3, 100, L"2.e+000 adcB1-src Phys/FS!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eType);
        CHWItem* pItem = Block(c.eType);
        ASSERT_NE(pItem, nullptr);
        SetValue(*pItem, c.nID, 2.0);
        Stored(*pItem, c.nID).m_bModified = 1;
        CommandList list;
        m_gen.GetUpdateHWScalingCommands(pItem, list);
        EXPECT_EQ(list, CommandList{c.pszLine});
        EXPECT_FALSE(Modified(*pItem, c.nID));
    }
}

TEST_F(FrontEnd, AnAmplifierWithoutAPiezoTubeWritesOnlyItsOutput)
{
    CHWItem* pAmp = Block(kItemDACHVAmp1);
    ASSERT_NE(pAmp, nullptr);
    SetValue(*pAmp, 116, 4.0);
    // The Z signal reaches the output, but no tube is wired to it.
    SetValue(*pAmp, 103, int32_t{0});
    Stored(*pAmp, 115).m_bModified = 1;
    Stored(*pAmp, 116).m_bModified = 1;
    CommandList list;
    m_gen.GetUpdateHWScalingCommands(pAmp, list);
    EXPECT_EQ(list, CommandList{L"4.e+000 o-fdac1 Phys/FS!"});
    // Both flags are cleared although only parameter 116 led to a line, so a property without a
    // line does not stay marked as modified.
    EXPECT_FALSE(Modified(*pAmp, 115));
    EXPECT_FALSE(Modified(*pAmp, 116));
    // The return value tells the caller that no Z scaling applies, both for an amplifier without a
    // tube and for a null item.
    EXPECT_FALSE(m_gen.GetZPhysFSCommands(pAmp, list));
    EXPECT_FALSE(m_gen.GetZPhysFSCommands(nullptr, list));
}

TEST_F(FrontEnd, AnotherItemTypeGivesNoScaleAndKeepsItsFlags)
{
    CHWItem* pLockin = Block(kItemLmqLockin1);
    ASSERT_NE(pLockin, nullptr);
    // Marks each property first, so that the loop at the end can tell flags left alone from flags
    // that were never set.
    for (int32_t nID : pLockin->GetPropertyIDs())
        Stored(*pLockin, nID).m_bModified = 1;
    CommandList list;
    m_gen.GetUpdateHWScalingCommands(pLockin, list);
    m_gen.GetUpdateHWScalingCommands(nullptr, list);
    EXPECT_TRUE(list.empty());
    for (int32_t nID : pLockin->GetPropertyIDs())
        EXPECT_TRUE(Modified(*pLockin, nID)) << nID;
    EXPECT_EQ(CLmqForthCmdGenerator::GetScalingSignalName(pLockin, 1), L"");
    // A low-speed input has two ranges, so index 3 names nothing. Index 0 names nothing even on a
    // high-speed input.
    EXPECT_EQ(CLmqForthCmdGenerator::GetInputSignalName(3, Block(kItemCHInput3)), L"");
    EXPECT_EQ(CLmqForthCmdGenerator::GetInputSignalName(0, Block(kItemCHInput1)), L"");
    // The base kernel knows no scaling.
    CForthCommandGenerator base;
    CHWItem* pInput = Block(kItemCHInput1);
    // The other generator writes four lines for a high-speed input, while the base one leaves the
    // still empty list as it is.
    base.GetUpdateHWScalingCommands(pInput, list);
    EXPECT_TRUE(list.empty());
}

}  // namespace front_end_test
