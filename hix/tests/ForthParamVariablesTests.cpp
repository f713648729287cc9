/*
 * Pins down the Forth text the generator writes for a parameter's variable: definition, store,
 * fetch and print. A test takes a parameter from an item built by descriptor or from a delivered
 * block, adjusts it and compares the returned string exactly, blanks included. The name joins the
 * cleaned parameter name, an optional index, the parameter id, the id of the item or procedure
 * item, and an optional procedure number; the value type picks integer or float words. Later tests
 * compare command lists, where modified flags and the generator's excitation records carry over
 * between calls.
 */
#include <cstdint>
#include <list>
#include <string>

#include <gtest/gtest.h>

#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/HixTesting.h"
#include "hix/link/LumoHWInterface.h"
#include "hix/tests/ForthTestModel.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/ModelRecords.h"
#include "platform/Format.h"
#include "kzo/tests/support/PaletteBlockModel.h"

namespace param_variables_test {

using forth_test::CModelItem;
using Gen = CLmqForthCmdGenerator;

// The parameter type alone does not settle whether there is a variable: an Options parameter has
// one on some items and none on others, as the coupling cases near the end show.
constexpr int32_t kParamTypeOptions = 0;
constexpr int32_t kParamTypeVariable = 1;
constexpr int32_t kParamTypeText = 3;
constexpr int32_t kParamTypeCheck = 5;
// What a controller control's descriptor carries.
constexpr int32_t kControlDefParamID = 12569;

// Hands out a copy, so a test can change the value or flags without touching the item. An unknown
// id fails the test but still returns a default parameter, because the check is not fatal.
CKzoParam Param(CKzoItem& item, int32_t nID)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param, -1)) << "no parameter " << nID;
    return param;
}

// Gives the parameter inside the item itself, so a change made through it is seen by generator
// calls that read the item. The id must exist, since the pointer is dereferenced right after a
// check that does not stop the test.
CKzoParam& Stored(CKzoItem& item, int32_t nID)
{
    CKzoParam* pParam = item.GetPropertyReference(nID);
    EXPECT_NE(pParam, nullptr) << "no parameter " << nID;
    return *pParam;
}

// Items of plain kinds; every parameter is one a controller variable may hold.
class ParamVariables : public ::testing::Test {
protected:
    void TearDown() override
    {
        m_gen.SetHost(nullptr);   // the host goes with the facade
        ResetCommunicationLayerForTesting();
    }

    Gen m_gen;
    // The trailing 7 is the item's id and ends the variable names expected below, as in
    // Gain_110_7. None of the parameters is marked referable here; the tests that need that set it
    // themselves.
    CModelItem<CHWItem> m_item{DescriptorBuilder(kItemLmqInput)
                                   .Param(112, L"Set Point", KYV_R8, kParamTypeVariable, 0.25)
                                   .Param(110, L"Gain", KYV_I4, kParamTypeVariable, int32_t{5})
                                   .Param(113, L"\u03A6 Offset", KYV_R4, kParamTypeCheck, 0.5f)
                                   .Param(114, L"Frequency Shift", KYV_BOOL, kParamTypeCheck, true)
                                   .Param(115, L"Mode", KYV_I4, kParamTypeOptions, int32_t{1})
                                   .Param(116, L"Label", KYV_BSTR, kParamTypeText, std::wstring(L"x")),
                               7};
};

// The texts come out in the order define, store, fetch, print, whichever bits are set, and an
// empty result means that nothing was due.
TEST_F(ParamVariables, TheMaskPicksTheTextsEachFollowedByOneBlank)
{
    struct Case {
        int32_t nID;
        // Bits joined with OR, one for each text wanted.
        int nMask;
        // Asks for the store even when the value is not modified.
        int bForce;
        int32_t bModified;
        const wchar_t* pszText;
    };
    // Traced for the first row: the blank in "Set Point" becomes an underscore, 112 and item 7
    // follow, and the R8 value picks f@ and fe. where the I4 gain gets @ and a plain dot.
    // "Frequency Shift" is cut to ten characters, "Frequency_", before "_114_7" is added, hence
    // the double underscore.
    const Case cases[] = {
        {112, Gen::kVarFetch | Gen::kVarPrint, 0, 0, L"Set_Point_112_7 f@ fe. "},
        {110, Gen::kVarDefine | Gen::kVarStore, 0, 0, L"variable Gain_110_7 5 Gain_110_7 ! "},
        {110, Gen::kVarFetch | Gen::kVarPrint, 0, 0, L"Gain_110_7 @ . "},
        // A store only for a modified value, unless defined or forced.
        {110, Gen::kVarStore, 0, 0, L""},
        {110, Gen::kVarStore, 0, 1, L"5 Gain_110_7 ! "},
        {110, Gen::kVarStore, 1, 0, L"5 Gain_110_7 ! "},
        {112, Gen::kVarDefine, 0, 1, L"fvariable Set_Point_112_7 "},
        // A single float is a float variable, widened for its text; a cleaned and cut name.
        {113, Gen::kVarStore, 1, 0, L"5.e-001 P_Offset_113_7 f! "},
        {114, Gen::kVarFetch, 0, 0, L"Frequency__114_7 @ "},
        // An Options parameter outside the table and a text have no variable.
        {115, Gen::kVarDefine | Gen::kVarStore, 0, 1, L""},
        {116, Gen::kVarFetch, 0, 1, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nID << " mask " << c.nMask);
        CKzoParam param = Param(*m_item, c.nID);
        // Set on this pass's own copy, so one row's flag cannot leak into the next.
        param.m_bModified = c.bModified;
        EXPECT_EQ(m_gen.GetParamVariableCommands(m_item.get(), nullptr, c.nMask, c.bForce, -1, param), c.pszText);
    }
}

TEST_F(ParamVariables, NamesCarryIndexParentAndProcedureNumberOnlyWhenSet)
{
    const CKzoParam param = Param(*m_item, 112);
    // Index 0 is a real index and lands before the parameter id; the -1 used elsewhere leaves it
    // out.
    EXPECT_EQ(m_gen.GetParamVariableCommands(m_item.get(), nullptr, Gen::kVarFetch, 0, 0, param),
              L"Set_Point_0_112_7 f@ ");
    // A procedure variable is named by the procedure item and the current procedure's number.
    CModelItem<> delay{DescriptorBuilder(kItemDelay).Param(100, L"Delay", KYV_R8, kParamTypeVariable, 1.0), 9};
    // The procedure item's 9 takes the place of the hardware item's 7, while name and parameter id
    // still come from the parameter.
    EXPECT_EQ(m_gen.GetParamVariableCommands(m_item.get(), delay.get(), Gen::kVarFetch, 0, -1, param),
              L"Set_Point_112_9 f@ ");
    SProcedureInfo info;
    info.m_nProcNumber = 2;
    ICommunicationLayer* pFacade = ICommunicationLayer::GetInstancePtr();
    pFacade->SetSharcIP("127.0.0.1", 0);
    pFacade->SetProcedure(info);
    // The procedure number reaches the generator through its host, so the same call that gave
    // Set_Point_112_9 now ends in _9_2.
    m_gen.SetHost(pFacade->GetLumoHWInterface());
    EXPECT_EQ(m_gen.GetParamVariableCommands(m_item.get(), delay.get(), Gen::kVarFetch, 0, -1, param),
              L"Set_Point_112_9_2 f@ ");
}

TEST_F(ParamVariables, AReferenceFetchesWhatItRefersToAndIsNeverDefinedOrStored)
{
    // The referred parameter stands on the item and, under the same id, in composite 0.
    CModelItem<CHWItem> source{DescriptorBuilder(kItemLmqOutput)
                                   .Param(0, L"Block", KYV_COMPOSITE, kParamTypeVariable)
                                   .SubParam(120, L"Level", KYV_R8, kParamTypeVariable, 1.5)
                                   .Param(120, L"Level", KYV_I4, kParamTypeVariable, int32_t{3}),
                               4};
    // Starts from the text parameter, which has no variable of its own, so any name that appears
    // must come from the parameter it refers to.
    CKzoParam label = Param(*m_item, 116);
    label.m_bMayReference = 1;
    label.m_pRefItem = source.get();
    label.m_nRefParamID = 120;
    // With -1 the reference means the parameter standing on the item itself, the I4 one, so the
    // fetch word is the integer one.
    label.m_nRefCompParamID = -1;
    EXPECT_EQ(m_gen.GetParamVariableCommands(m_item.get(), nullptr, Gen::kVarFetch, 0, -1, label), L"Level_120_4 @ ");
    // Now the reference means sub-parameter 120 of composite 0. It is an R8, so the fetch turns
    // into f@, and the composite's id shows up in the name as Level_0_120_4.
    label.m_nRefCompParamID = 0;
    EXPECT_EQ(m_gen.GetParamVariableCommands(m_item.get(), nullptr, Gen::kVarFetch, 0, -1, label),
              L"Level_0_120_4 f@ ");
    // Even the force flag does not bring out a definition or a store through a reference.
    EXPECT_EQ(m_gen.GetParamVariableCommands(m_item.get(), nullptr, Gen::kVarDefine | Gen::kVarStore, 1, -1, label),
              L"");
    // Adding print to the fetch also gives an empty text, not just the fetch part.
    EXPECT_EQ(m_gen.GetParamVariableCommands(m_item.get(), nullptr, Gen::kVarFetch | Gen::kVarPrint, 0, -1, label),
              L"");
    // Without an item or with id 0 it is no reference.
    label.m_nRefParamID = 0;
    EXPECT_EQ(m_gen.GetParamVariableCommands(m_item.get(), nullptr, Gen::kVarFetch, 0, -1, label), L"");
    // A parameter without a descriptor gives nothing rather than failing.
    CKzoParam bare;
    // The value is set and the force flag is passed below, so the absent descriptor is what leaves
    // the text empty.
    bare.m_vtValue = KYVVARIANT(int32_t{1});
    EXPECT_EQ(m_gen.GetParamVariableCommands(m_item.get(), nullptr, Gen::kVarFetch, 1, -1, bare), L"");
}

TEST_F(ParamVariables, AControllerControlIsStoredFromItsTargetWithTheFloatStore)
{
    CModelItem<CHWItem> control{DescriptorBuilder(kItemLmqOutput)
                                    .Param(130, L"Bias", KYV_COMPOSITE, kParamTypeVariable)
                                    .SubParam(200, L"Target", KYV_I4, kParamTypeVariable, int32_t{2}),
                                3};
    CKzoParam param = Param(*control, 130);
    ASSERT_NE(param.m_pParamInfo, nullptr);
    // These writes go through the copy's pointer to the descriptor. They come before the
    // IsLmqControl check, which must hold for the texts below to test a control at all.
    param.m_pParamInfo->m_nDefParamID = kControlDefParamID;
    param.m_pParamInfo->m_strControlName = L"bias ctl";
    ASSERT_TRUE(param.IsLmqControl());
    // The value is the I4 sub-parameter 200, so it prints as a plain 2, yet the store word is f!
    // because the parameter is a control.
    EXPECT_EQ(m_gen.GetParamVariableCommands(control.get(), nullptr, Gen::kVarStore, 1, -1, param),
              L"2 Bias_130_3 f! ");
    // A control is read back by its control name, with the blank turned into an underscore, and
    // not by its variable name. This text has no blank at the end, unlike the variable texts.
    EXPECT_EQ(m_gen.GetPropertyQueryCommand(control.get(), param), L"bias_ctl ctrl-get fe.");
}

TEST_F(ParamVariables, TheValueTextFetchesFromAVariableBeforeFormattingTheValue)
{
    CKzoParam gain = Param(*m_item, 110);
    EXPECT_EQ(m_gen.FormatParamValue(gain, m_item.get(), nullptr, 0, true, -1), L"5");
    // This flag alone switches the result from the value "5" to a fetch of the variable.
    gain.m_bReferable = 1;
    EXPECT_EQ(m_gen.FormatParamValue(gain, m_item.get(), nullptr, 0, true, -1), L"Gain_110_7 @ ");
    CModelItem<> loop{DescriptorBuilder(kItemLoop).Param(100, L"Count", KYV_I4, kParamTypeVariable, int32_t{3}), 9};
    // With a procedure item the fetched variable carries that item's id, 9 in place of 7.
    EXPECT_EQ(m_gen.FormatParamValue(gain, m_item.get(), loop.get(), 1, true, -1), L"Gain_110_9 @ ");

    struct Case {
        KYVVARIANT value;
        bool bTruthWords;
        const wchar_t* pszText;
    };
    // Booleans are words or digits depending on bTruthWords. Floats of both widths share one form,
    // so 0.5 gives 5.e-001 and 2.0f gives 2.e+000. The 8 and 16 bit integers and the empty value
    // give an empty text.
    const Case cases[] = {
        {KYVVARIANT(true), true, L"TRUE"},   {KYVVARIANT(false), true, L"FALSE"}, {KYVVARIANT(true), false, L"1"},
        {KYVVARIANT(int32_t{-4}), true, L"-4"}, {KYVVARIANT(0.5), true, L"5.e-001"},
        {KYVVARIANT(2.0f), true, L"2.e+000"}, {KYVVARIANT(std::wstring(L"abc")), true, L"abc"},
        {KYVVARIANT(uint8_t{3}), true, L""}, {KYVVARIANT(int16_t{3}), true, L""}, {KYVVARIANT(), true, L""},
    };
    for (const Case& c : cases) {
        // Neither a descriptor nor an item is supplied, so no variable can be fetched and the
        // value's type decides the text.
        CKzoParam param;
        param.m_vtValue = c.value;
        EXPECT_EQ(m_gen.FormatParamValue(param, nullptr, nullptr, 0, c.bTruthWords, -1), c.pszText);
    }
}

TEST_F(ParamVariables, HardwareSpaceStoresAreForcedAndOnlyForVariablesOfHardwareItems)
{
    // Marks two of the six parameters as referable; the item-wide call below must return these two
    // and leave the others out.
    Stored(*m_item, 110).m_bReferable = 1;
    Stored(*m_item, 112).m_bReferable = 1;
    CommandList list;
    // The item's current value is stored, not the caller's copy.
    CKzoParam stale = Param(*m_item, 110);
    stale.m_vtValue = KYVVARIANT(int32_t{99});
    m_gen.GetSetHardwareSpaceVariableCommands(m_item.get(), stale, list);
    EXPECT_EQ(list, (CommandList{L"5 Gain_110_7 ! "}));
    // The list runs by ascending parameter id, 110 before 112, although the descriptor names 112
    // first. Both stores appear without a modified flag being set.
    EXPECT_EQ(m_gen.GetSetItemHardwareSpaceVariableCommands(m_item.get()),
              (CommandList{L"5 Gain_110_7 ! ", L"2.5e-001 Set_Point_112_7 f! "}));
    // A plain item, and no item, have none.
    CModelItem<> plain{DescriptorBuilder(kItemLmqInput).Param(110, L"Gain", KYV_I4, kParamTypeVariable, int32_t{5})};
    // Marked as above, so that the empty result comes from the item's class and not from an
    // unmarked parameter.
    Stored(*plain, 110).m_bReferable = 1;
    EXPECT_TRUE(m_gen.GetSetItemHardwareSpaceVariableCommands(plain.get()).empty());
    EXPECT_TRUE(m_gen.GetSetItemHardwareSpaceVariableCommands(nullptr).empty());
    // A read-back of a variable of a hardware item that is no controller block.
    EXPECT_EQ(m_gen.GetPropertyQueryCommand(m_item.get(), Param(*m_item, 110)), L"Gain_110_7 @ . ");
    EXPECT_EQ(m_gen.GetPropertyQueryCommand(m_item.get(), Param(*m_item, 112)), L"Set_Point_112_7 f@ fe. ");
    // Parameter 113 was not marked referable, so it has no read-back, although the mask test shows
    // that it can have a variable.
    EXPECT_EQ(m_gen.GetPropertyQueryCommand(m_item.get(), Param(*m_item, 113)), L"");
    EXPECT_EQ(m_gen.GetPropertyQueryCommand(nullptr, Param(*m_item, 110)), L"");
}

// Controller blocks from the delivered palette.
class DeliveredParamVariables : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may look up blocks
    // without checking the model again.
    void SetUp() override { ASSERT_TRUE(m_model.Loaded()); }
    void TearDown() override
    {
        m_gen.SetHost(nullptr);   // the host goes with the facade
        ResetCommunicationLayerForTesting();
    }

    CPaletteBlockModel m_model;
    Gen m_gen;
};

TEST_F(DeliveredParamVariables, TruthValuesAreWordsForControllerBlocksExceptTheZControllersFlag)
{
    CKzoItem* pZ = m_model.Block<CKzoItem>(kItemZPIController);
    CKzoItem* pDrive = m_model.Block<CKzoItem>(kItemCHDrive1);
    ASSERT_NE(pZ, nullptr);
    ASSERT_NE(pDrive, nullptr);
    ASSERT_TRUE(pZ->IsRealHWItem());
    // A truth value with a variable (the delivered flags are plain Boolean parameters).
    CModelItem<> holder{DescriptorBuilder(kItemLmqInput).Param(118, L"STM Mode", KYV_BOOL, kParamTypeCheck, true)};
    CKzoParam flag = Param(*holder, 118);
    // The flag comes from the holder, but the name takes the id of the item passed in and that
    // item also decides between 1 and TRUE.
    EXPECT_EQ(m_gen.GetParamVariableCommands(pZ, nullptr, Gen::kVarStore, 1, -1, flag),
              platform::Format(L"1 STM_Mode_118_%d ! ", pZ->GetId()));
    EXPECT_EQ(m_gen.GetParamVariableCommands(pDrive, nullptr, Gen::kVarStore, 1, -1, flag),
              platform::Format(L"TRUE STM_Mode_118_%d ! ", pDrive->GetId()));
    // Without an item the truth word is still used and the id in the name becomes 0.
    EXPECT_EQ(m_gen.GetParamVariableCommands(nullptr, nullptr, Gen::kVarStore, 1, -1, flag), L"TRUE STM_Mode_118_0 ! ");
}

TEST_F(DeliveredParamVariables, OptionsVariablesOfTheTableStoreTheirNumberOrCouplingWord)
{
    CKzoItem* pInput = m_model.Block<CKzoItem>(kItemCHInput1);
    CKzoItem* pDrive = m_model.Block<CKzoItem>(kItemCHDrive2);
    ASSERT_NE(pInput, nullptr);
    ASSERT_NE(pDrive, nullptr);
    // The holder merely supplies parameters. Whether they get a variable depends on the block
    // passed along with them, which is why the same coupling succeeds on the input and fails on
    // the drive.
    CModelItem<> holder{DescriptorBuilder(kItemLmqInput)
                            .Param(105, L"Coupling", KYV_I4, kParamTypeOptions, int32_t{1})
                            .Param(106, L"Divider", KYV_I4, kParamTypeOptions, int32_t{3})
                            .Param(111, L"Atten", KYV_R8, kParamTypeOptions, 2.0)};
    const int nInput = pInput->GetId();
    const int nDrive = pDrive->GetId();
    CKzoParam coupling = Param(*holder, 105);
    // The value 1 is written as DC_COUPLE. The store appears with neither force nor a modified
    // flag because the mask also asks for the definition.
    EXPECT_EQ(m_gen.GetParamVariableCommands(pInput, nullptr, Gen::kVarDefine | Gen::kVarStore, 0, -1, coupling),
              platform::Format(L"variable Coupling_105_%d DC_COUPLE Coupling_105_%d ! ", nInput, nInput));
    coupling.m_vtValue = KYVVARIANT(int32_t{0});
    EXPECT_EQ(Gen().FormatOptionsParamValue(coupling, pInput), L"AC_COUPLE");
    // A number with no coupling word gives an empty text rather than the number itself.
    coupling.m_vtValue = KYVVARIANT(int32_t{7});
    EXPECT_EQ(m_gen.FormatOptionsParamValue(coupling, pInput), L"");
    // Outside the table: no variable.
    EXPECT_EQ(m_gen.GetParamVariableCommands(pDrive, nullptr, Gen::kVarDefine, 0, -1, coupling), L"");
    EXPECT_EQ(m_gen.GetParamVariableCommands(nullptr, nullptr, Gen::kVarDefine, 0, -1, coupling), L"");
    EXPECT_EQ(m_gen.GetParamVariableCommands(pDrive, nullptr, Gen::kVarDefine | Gen::kVarStore, 0, -1,
                                             Param(*holder, 106)),
              platform::Format(L"variable Divider_106_%d 3 Divider_106_%d ! ", nDrive, nDrive));
    // A float Options variable is defined, never stored.
    EXPECT_EQ(m_gen.GetParamVariableCommands(pDrive, nullptr, Gen::kVarDefine | Gen::kVarStore, 1, -1,
                                             Param(*holder, 111)),
              platform::Format(L"fvariable Atten_111_%d  ", nDrive));
}

TEST_F(DeliveredParamVariables, AnExcitationOfADACGivesItsVariablesOnceAndOneRecordPerParameter)
{
    auto* pDac = m_model.Block<CHWItem>(kItemDAC2);
    ASSERT_NE(pDac, nullptr);
    CTestModel procedure;
    auto* pExcite = procedure.Make<CExcite>(DescriptorBuilder(kItemActivate).Build());
    pExcite->SetHWItem(pDac);
    for (int32_t nID : {101, 102, 103})
        pExcite->ActivateHWProperty(nID, true);
    KzoParamMap* pMap = pExcite->GetHWItemPropertyMap();
    ASSERT_NE(pMap, nullptr);
    ASSERT_FALSE(pMap->empty());
    // The map belongs to the excitation, so these flags are what the generator reads, and clearing
    // them can be observed afterwards.
    for (auto& [nID, param] : *pMap)
        param.m_bModified = 1;
    const size_t nEntries = pMap->size();

    CommandList first;
    // The null entry checks that a gap in the item list is passed over.
    m_gen.GetProcedureVariableCommands({pExcite, nullptr}, first, Gen::kVarDefine | Gen::kVarStore);
    EXPECT_FALSE(first.empty());
    // The id looked for is the excitation's, not the DAC's. The blank after it shows that no
    // procedure number follows, as no host is set.
    for (const std::wstring& line : first)
        EXPECT_NE(line.find(platform::Format(L"_%d ", pExcite->GetId())), std::wstring::npos) << line;
    EXPECT_EQ(m_gen.GetExcitedProperties().size(), nEntries);
    for (const auto& [nID, param] : *pMap)
        EXPECT_EQ(param.m_bModified, 0) << nID;

    // Stored again: nothing changed, nothing to store, and no second record.
    CommandList again;
    // Without the define bit a store needs a modified flag, and the first call has cleared them
    // all.
    m_gen.GetProcedureVariableCommands({pExcite}, again, Gen::kVarStore);
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(m_gen.GetExcitedProperties().size(), nEntries);
    for (const auto& record : m_gen.GetExcitedProperties()) {
        EXPECT_EQ(record.nHWItemID, pDac->GetId());
        EXPECT_EQ(record.nNotifyID, pExcite->GetNotifyID());
    }
}

TEST_F(DeliveredParamVariables, LoopsAndDelaysGetTheirCountOrTimeUnlessItRefers)
{
    CTestModel procedure;
    CKzoItem* pLoop = procedure.Make<CKzoItem>(
        DescriptorBuilder(kItemLoop).Param(100, L"Count", KYV_I4, kParamTypeVariable, int32_t{4}).Build());
    CKzoItem* pDelay = procedure.Make<CKzoItem>(
        DescriptorBuilder(kItemDelay).Param(100, L"Delay Time", KYV_R8, kParamTypeVariable, 0.5).Build());
    CommandList list;
    m_gen.GetProcedureVariableCommands({pLoop, pDelay}, list, Gen::kVarDefine | Gen::kVarStore);
    // One line per item, in the order of the item list. Both parameters have id 100, so the item
    // ids are what would keep two equally named variables apart.
    EXPECT_EQ(list, (CommandList{
                        platform::Format(L"variable Count_100_%d 4 Count_100_%d ! ", pLoop->GetId(), pLoop->GetId()),
                        platform::Format(L"fvariable Delay_Time_100_%d 5.e-001 Delay_Time_100_%d f! ",
                                         pDelay->GetId(), pDelay->GetId())}));
}

}  // namespace param_variables_test
