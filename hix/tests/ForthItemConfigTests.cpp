/*
 * Checks the Forth lines that the command generator writes for model items. A test builds an item
 * from a descriptor, flags some parameters as modified, asks the generator for its lines and
 * compares the list exactly, blanks included. There are two routes: Configure stands for the
 * hardware interface and InProcedure for a procedure body, and several kinds of item answer
 * differently on each. The state that links the steps is m_bModified: for many items the generator
 * writes a line just for flagged parameters and then clears the flag, so a test flags them again
 * before the next request. Some tests call the generator's narrower methods directly, and the
 * motor tests count calls on a fake interface instead.
 */
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/LumoHWInterface.h"
#include "hix/tests/ForthTestModel.h"
#include "hix/tests/HixTestFolder.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/blocks/KyvMotrakItem.h"
#include "kzo/blocks/SAUItem.h"
#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/items/Excite.h"
#include "kzo/model/CompositeItem.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/FakeHix.h"

namespace item_config_test {

using forth_test::CModelItem;

// The variant fixes the parameter's type as well as its start value, so int32_t{1} and 1.0 declare
// different parameters. Write the type out in the tables, because it also decides how the number
// appears in the line: 3 or 3.e+000.
struct SValue {
    int32_t nID;
    KYVVARIANT value;
};

// A descriptor of the kind with one parameter per value, named after its id.
DescriptorBuilder Kind(EKzoItemType eType, std::initializer_list<SValue> values)
{
    DescriptorBuilder builder(eType);
    for (const SValue& v : values)
        builder.Param(v.nID, L"P" + std::to_wstring(v.nID), v.value.vt, 1, v.value);
    return builder;
}

// Returns the item's own parameter and not a copy, so a flag or value written through the
// reference is what the generator sees next. The id must be one that the descriptor declared.
CKzoParam& Stored(CKzoItem& item, int32_t nID)
{
    CKzoParam* pParam = item.GetPropertyReference(nID);
    EXPECT_NE(pParam, nullptr) << "no parameter " << nID;
    return *pParam;
}

// Sets the flag and leaves the value alone, which is enough for the generator to treat the
// parameter as changed.
void Modify(CKzoItem& item, std::initializer_list<int32_t> ids)
{
    for (int32_t nID : ids)
        Stored(item, nID).m_bModified = 1;
}

int32_t PinFlag(CKzoItem& item, EKzoPinType ePin, int32_t nID)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetPinProperty(ePin, nID, param));
    return param.m_bModified;
}

// Pin parameters are reached through a local CKzoParam, so the change takes effect only when
// SetPinProperty writes it back. The function has to stay void, because the ASSERT macros return
// without a value.
void ModifyPin(CKzoItem& item, EKzoPinType ePin, int32_t nID, KYVVARIANT value)
{
    CKzoParam param;
    ASSERT_TRUE(item.GetPinProperty(ePin, nID, param));
    param.m_vtValue = value;
    param.m_bModified = 1;
    ASSERT_TRUE(item.SetPinProperty(ePin, nID, param, nullptr, false));
}

// The lines the hardware interface gets for the item: no list supplied.
CommandList Configure(CForthCommandGenerator& generator, CKzoItem* pItem)
{
    // The holder goes in empty, and the generator has to create the list itself, even when it has
    // no lines to give. A missing list is reported as a failure and then read as an empty one, so
    // the test can carry on.
    CommandHolder holder;
    EXPECT_EQ(generator.GetConfigureItemCommands(pItem, holder, 0, -1, nullptr, -1, nullptr, false), 0);
    EXPECT_NE(holder, nullptr);
    return holder ? *holder : CommandList{};
}

// The lines a procedure body gets for the item: the caller's list.
CommandList InProcedure(CForthCommandGenerator& generator, CKzoItem* pItem)
{
    // Here the list exists before the call, and the third argument is 1 instead of 0. The result
    // is read from the same holder, so the generator must leave a list in it.
    CommandHolder holder = std::make_unique<CommandList>();
    EXPECT_EQ(generator.GetConfigureItemCommands(pItem, holder, 1, -1, nullptr, -1, nullptr, false), 0);
    return *holder;
}

// Tells whether a request has left a flag behind; one set flag is enough for true.
bool AnyModified(CKzoItem& item)
{
    for (int32_t nID : item.GetPropertyIDs())
        if (Stored(item, nID).m_bModified != 0)
            return true;
    return false;
}

// --- The frame ---

TEST(ForthItemConfig, AnUnchangedItemSendsNothingTheSecondTime)
{
    CForthCommandGenerator generator;
    CModelItem<> amplifier(Kind(kItemAmplifier, {{101, int32_t{5}}}));
    Modify(*amplifier, {101});
    // A gain of 5 switches the automatic off first and then sends the number. A value of 10 gives
    // the single line "autogain on", as the converter table further down shows.
    EXPECT_EQ(Configure(generator, amplifier.get()), (CommandList{L"autogain off", L"5 a-src adgain!"}));
    EXPECT_EQ(Stored(*amplifier, 101).m_bModified, 0);
    EXPECT_TRUE(Configure(generator, amplifier.get()).empty());
    // A null item, and a kind without a case, give an empty list.
    EXPECT_TRUE(Configure(generator, nullptr).empty());
    // The parameter is flagged on purpose: the empty list then comes from the kind of item and not
    // from a lack of changes.
    CModelItem<> chart(Kind(kItemChart, {{100, 1.0}}));
    Modify(*chart, {100});
    EXPECT_TRUE(Configure(generator, chart.get()).empty());
}

TEST(ForthItemConfig, ProcedureItemsGiveTheirWordsOnlyInAProcedure)
{
    CForthCommandGenerator generator;
    // The exit loop has no parameter to flag and gives its word on both routes. The script
    // condition below is the stricter case, with a line in a procedure and none on the hardware.
    CModelItem<> exitLoop{DescriptorBuilder(kItemExitLoop)};
    EXPECT_EQ(Configure(generator, exitLoop.get()), CommandList{L"leave"});
    EXPECT_EQ(InProcedure(generator, exitLoop.get()), CommandList{L"leave"});

    struct Case {
        const wchar_t* pszText;
        const wchar_t* pszLine;
    };
    // Blanks and line breaks are stripped at both ends, while those between the words stay. An
    // empty condition still gives one line, an empty one, and not an empty list. No parameter is
    // flagged here, so the line does not depend on a change.
    const Case cases[] = {
        {L"  x 1 >\n", L"x 1 >"},
        {L"\n\n x 2 = \n", L"x 2 ="},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "script condition " << c.pszLine);
        CModelItem<> script(Kind(kItemScriptCondition, {{100, KYVVARIANT(c.pszText)}}));
        EXPECT_EQ(InProcedure(generator, script.get()), CommandList{c.pszLine});
        EXPECT_TRUE(Configure(generator, script.get()).empty());
    }
}

TEST(ForthItemConfig, PllModuleNamesItsOscillatorMode)
{
    CForthCommandGenerator generator;
    // The mode follows from the file name alone: a path in front does not matter, and both the
    // mixed-case StaticMode.ihl and the lower-case names are recognised. A name outside the known
    // ones, such as group.ihl, gives no line.
    const struct {
        const wchar_t* pszFile;
        CommandList lines;
    } cases[] = {
        {L"StaticMode.ihl", {L"static_mode"}},
        {L"C:\\modes\\lockinmode.ihl", {L"lockin-mode"}},
        {L"pllmode.ihl", {L"pll-mode"}},
        {L"selfoscillationmode.ihl", {L"selfosc-mode"}},
        {L"group.ihl", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pszFile);
        auto* pInfo = new CKzoCompItemInfo;
        pInfo->m_strCompositeFileName = c.pszFile;
        CModelItem<CCompositeItem> module(DescriptorBuilder(pInfo, kItemHWComposite));
        EXPECT_EQ(Configure(generator, module.get()), c.lines);
    }
}

class ForthConditionConfig : public hix_test::HixTest {};

TEST_F(ForthConditionConfig, ConditionWritesBothBranchesInAProcedureAndNothingOnTheHardware)
{
    CForthCommandGenerator generator;
    const auto condition = [](bool bElse) {
        DescriptorBuilder builder = Kind(kItemCondition, {{100, int32_t{0}}, {101, int32_t{0}}, {102, int32_t{0}}});
        builder.InPin(kPinConditionInput).OutPin(kPinConditionTrueOut);
        // The false output exists only in the variant with an else branch, so the other variant
        // has no such pin at all.
        if (bElse)
            builder.OutPin(kPinConditionFalseOut);
        return builder;
    };
    const auto delay = [](double dSeconds, int32_t nID) {
        return CModelItem<>(Kind(kItemDelay, {{100, dSeconds}}).InPin(kPinDelayInput), nID);
    };
    for (bool bElse : {true, false}) {
        SCOPED_TRACE(bElse ? "with else" : "without else");
        CModelItem<> item(condition(bElse), 10);
        CModelItem<> yes = delay(0.5, 11);
        CModelItem<> no = delay(1.0, 12);
        ASSERT_EQ(item->ConnectItem(item->GetOutputPinFromType(kPinConditionTrueOut), yes.get(),
                                    yes->GetInputPinFromType(kPinDelayInput)),
                  0);
        if (bElse) {
            ASSERT_EQ(item->ConnectItem(item->GetOutputPinFromType(kPinConditionFalseOut), no.get(),
                                        no->GetInputPinFromType(kPinDelayInput)),
                      0);
        }
        // The opening lines are taken from the generator itself. This test therefore pins down the
        // IF, ELSE and THEN frame and the order of the branches, not the wording of the condition.
        CommandList expected = generator.GetConditionCommands(item.get());
        expected.push_back(L"IF");
        // Delays are written in ticks, here 20000 per second: 0.5 s gives 10000, and the 1.0 s of
        // the else branch gives 20000.
        expected.push_back(L"10000 Delay");
        if (bElse) {
            expected.push_back(L"ELSE");
            expected.push_back(L"20000 Delay");
        }
        expected.push_back(L"THEN");
        Modify(*item, {100});
        // The hardware request has to come first. It must give nothing and keep the flag, and once
        // the procedure request has cleared the flag that could no longer be seen.
        EXPECT_TRUE(Configure(generator, item.get()).empty());
        EXPECT_EQ(Stored(*item, 100).m_bModified, 1);   // left for the procedure
        EXPECT_EQ(InProcedure(generator, item.get()), expected);
        EXPECT_FALSE(AnyModified(*item));
    }
}

TEST_F(ForthConditionConfig, ItemsWithoutTheirParametersGiveOnlyTheirFixedLines)
{
    // These items are built without any parameter, so the generator has to cope with each lookup
    // that finds nothing. The lines for the procedure are not compared; that request must just
    // succeed and leave the following hardware request empty.
    const EKzoItemType silent[] = {
        kItemStart, kItemDelay, kItemPauseContinue, kItemCondition, kItemWatch, kItemMessage, kItemScriptCondition,
        kItemDAC1, kItemDAC2, kItemDAC3, kItemDAC4, kItemPllHSDAC1, kItemPllHSDAC2, kItemNCO1Multiplier8501,
        kItem2DSweep, kItemHWComposite, kItemSwitch8093, kItemSwitch8293, kItemSwitch8297, kItemSwitch8311,
        kItemSwitch8317, kItemSwitch8329, kItemSwitch8353, kItemSwitch8363, kItemSwitch8677, kItemCECSSwitch,
        kItemDigitalExcitation, kItemTTLOut0, kItemTTLOut2, kItemSAUUnit0, kItemSAUUnit7, kItemLockin8101,
        kItemLockin8369, kItemLockin8627, kItemPLL, kItemPllPhaseShifter, kItemPLLLockGuard, kItemCrossCoupling,
        kItemAmpDAC, kItemADC1, kItemADC2, kItemPllHSADC1, kItemPllHSADC2, kItemAmplifier, kItemAttenuator,
        kItemMultiplier, kItemInputBlock1, kItemInputBlock2, kItemOutputBlock1, kItemOutputBlock2,
        kItemKelvinPIController, kItemZPIController, kItemDissPIControl, kItemPLLPIControl, kItemSTMPI,
        kItemScanProcessor, kItemBias, kItemKyvMotrak, kItemScript8681,
    };
    // These kinds end in the phase accumulator, whose set line is written even when nothing has
    // changed. A list that is not empty is therefore no sign of a modified parameter here.
    const EKzoItemType accumulators[] = {kItemPllNCO8243, kItemPllNCO8419, kItemPllNCO8423, kItemReceiverPhase8431,
                                         kItemReceiverPhase8443, kItemPllLockinMode};
    CForthCommandGenerator generator;
    for (EKzoItemType eType : silent) {
        SCOPED_TRACE(eType);
        CModelItem<> item{DescriptorBuilder(eType)};
        EXPECT_TRUE(Configure(generator, item.get()).empty());
        InProcedure(generator, item.get());
        EXPECT_TRUE(Configure(generator, item.get()).empty());
    }
    for (EKzoItemType eType : accumulators) {
        SCOPED_TRACE(eType);
        CModelItem<> item{DescriptorBuilder(eType)};
        EXPECT_EQ(Configure(generator, item.get()), CommandList{L"PhaseAcc1 pacc-set"});
    }
    // Without parameters the scope still gives its word definition of 14 lines on the hardware
    // route, while a procedure gets nothing from it.
    CModelItem<> scope{DescriptorBuilder(kItemPllMemoryScope)};
    EXPECT_EQ(Configure(generator, scope.get()).size(), 14u);
    EXPECT_TRUE(InProcedure(generator, scope.get()).empty());
}

TEST_F(ForthConditionConfig, ContainerWritesItsChildrenInSequence)
{
    CForthCommandGenerator generator;
    CModelItem<CActionSubKzoItem> loop(Kind(kItemLoop, {{100, int32_t{3}}}), 20);
    CModelItem<> first(Kind(kItemDelay, {{100, 0.5}}).InPin(kPinDelayInput).OutPin(kPinDelayOutput), 21);
    loop->AddChildItem(first.get());
    // The count is written one lower than the parameter, so 3 passes become "2 FOR". The child's
    // lines stand between FOR and NEXT, and neither item needs a flag for that.
    EXPECT_EQ(InProcedure(generator, loop.get()), (CommandList{L"2 FOR", L"10000 Delay", L"NEXT"}));
}

TEST(ForthItemConfig, ActivateItemLendsItsValuesToTheLockinForItsLines)
{
    CForthCommandGenerator generator;
    CModelItem<CHWItem> lockin(
        Kind(kItemLockin8627, {{102, 1.0}, {103, 1.0}}).Range(-1e6, 1e6).OutPin(kPinLockin8627PhaseOut));
    CModelItem<CExcite> excite(DescriptorBuilder(kItemActivate).InPin(kPinPauseContinueInput).OutPin(kPinActivateOutput),
                               2);
    // The activate item works on the lock-in but keeps a value of its own for each property it
    // activates. Property 102 is activated, read, changed to 2.5 and stored back in the activate
    // item. The line then carries 2.5 with the lock-in's own word, and afterwards the lock-in must
    // still hold 1.0 with no flag set. Property 103 is not activated and gives no line.
    excite->SetHWItem(lockin.get());
    excite->ActivateHWProperty(102, true);
    CKzoParam lent;
    ASSERT_TRUE(excite->GetActivatedProperty(102, lent));
    lent.m_vtValue = KYVVARIANT(2.5);
    ASSERT_TRUE(excite->SetHWProperty(102, lent, nullptr, -1));
    EXPECT_EQ(InProcedure(generator, excite.get()), CommandList{L"2.5e+000 i1-src chansp!"});
    EXPECT_EQ(lockin->GetPropertyValue<double>(102), 1.0);
    EXPECT_EQ(Stored(*lockin, 102).m_bModified, 0);
}

// --- Switches, routing units, status bits and bit outputs ---

TEST(ForthItemConfig, RoutingUnitLinesFollowChannelAndLimits)
{
    struct Case {
        const char* pszName;
        EKzoItemType eType;
        int32_t nID;
        KYVVARIANT value;
        CommandList lines;
    };
    // Channel values are 0 for not inverted, 1 for disabled and 2 for inverted; 3 gives no line,
    // yet its flag is cleared. Limits are scaled by 214748364, the whole part of 2^31 / 10. So 1.0
    // gives 214748364 and -10.0 gives -2147483640, short of the end of the range. For 11.0 the
    // product 2362232004 no longer fits in 32 bits and is held at 2147483647, and -11.0 is held at
    // -2147483648.
    const Case cases[] = {
        {"inverted", kItemSAUUnit5, 103, int32_t{2}, {L"sau-Zprocd SAU5_0 niiac-inv", L"sau-Zprocd SAU5_0 niiac-en"}},
        {"disabled", kItemSAUUnit5, 103, int32_t{1}, {L"sau-Zprocd SAU5_0 niiac-dis"}},
        {"not inverted", kItemSAUUnit2, 101, int32_t{0}, {L"sau-Xprocd SAU2_0 niiac-uninv", L"sau-Xprocd SAU2_0 niiac-en"}},
        {"unknown channel value", kItemSAUUnit5, 105, int32_t{3}, {}},
        {"upper limit 1", kItemSAUUnit0, 106, 1.0, {L"214748364 SAU0_0 niiac-uplim!"}},
        {"upper limit -10", kItemSAUUnit0, 106, -10.0, {L"-2147483640 SAU0_0 niiac-uplim!"}},
        {"upper limit 11 saturates", kItemSAUUnit0, 106, 11.0, {L"2147483647 SAU0_0 niiac-uplim!"}},
        {"lower limit -11 saturates", kItemSAUUnit7, 107, -11.0, {L"-2147483648 SAU7_0 niiac-lolim!"}},
    };
    CForthCommandGenerator generator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CModelItem<CSAUItem> unit(Kind(c.eType, {{c.nID, c.value}}));
        Modify(*unit, {c.nID});
        EXPECT_EQ(Configure(generator, unit.get()), c.lines);
        EXPECT_EQ(Stored(*unit, c.nID).m_bModified, 0);
    }
}

TEST(ForthItemConfig, BitOutputsFoldTheirFourBitsIntoOneLine)
{
    CForthCommandGenerator generator;
    // Parameters 100 and 101 are flagged, and the mask $ffffffcf lacks just bits 4 and 5. Of these
    // two, the value 16 sets bit 4 and leaves bit 5 at zero. Parameter 102 also holds 1 but is not
    // flagged, so it shows in neither number.
    CModelItem<> first(Kind(kItemTTLOut0, {{100, int32_t{1}}, {101, int32_t{2}}, {102, int32_t{1}}, {103, int32_t{0}}}));
    Modify(*first, {100, 101});
    EXPECT_EQ(Configure(generator, first.get()), CommandList{L"EP2817-0 16 $ffffffcf bitout"});
    CModelItem<> second(Kind(kItemTTLOut2, {{100, int32_t{1}}, {101, int32_t{2}}, {102, int32_t{1}}, {103, int32_t{0}}}));
    // The one flagged parameter holds 0, which touches no bit: the value is 0 and the mask is
    // full. The line is sent all the same, and the second request shows that its flag was used up.
    Modify(*second, {103});
    EXPECT_EQ(Configure(generator, second.get()), CommandList{L"EP2817-2 0 $ffffffff bitout"});
    EXPECT_TRUE(Configure(generator, second.get()).empty());
}

TEST(ForthItemConfig, StatusBitModesAndSwitches)
{
    CForthCommandGenerator generator;
    CModelItem<> excitation(Kind(kItemDigitalExcitation, {{100, int32_t{0}}}));
    Modify(*excitation, {100});
    const CommandList modeZero = Configure(generator, excitation.get());
    ASSERT_EQ(modeZero.size(), 12u);
    EXPECT_EQ(modeZero.front(), L"16 statbit-clr");
    EXPECT_EQ(modeZero.back(), L"0 1 i_ptgbitset");
    const struct {
        int32_t nMode;
        CommandList lines;
    } modes[] = {{9, {L"22 statbit-set"}}, {11, {L"23 statbit-clr"}}, {15, {L"16 statbit-clr"}}, {16, {}}};
    // The same item serves for each mode, so the value is replaced in place and flagged again each
    // time. Mode 16 has no line, but its flag has to be cleared like the others.
    for (const auto& m : modes) {
        SCOPED_TRACE(m.nMode);
        Stored(*excitation, 100).m_vtValue = KYVVARIANT(m.nMode);
        Modify(*excitation, {100});
        EXPECT_EQ(Configure(generator, excitation.get()), m.lines);
        EXPECT_EQ(Stored(*excitation, 100).m_bModified, 0);
    }

    // This switch has nothing to tell the controller. Its flag must still go, or the item would
    // count as changed for good.
    CModelItem<> silent(Kind(kItemSwitch8311, {{100, int32_t{1}}}));
    Modify(*silent, {100});
    EXPECT_TRUE(Configure(generator, silent.get()).empty());
    EXPECT_EQ(Stored(*silent, 100).m_bModified, 0);
    // The sign word comes after the accumulator line, which this kind writes in any case.
    CModelItem<> sign(Kind(kItemPllLockinMode, {{106, int32_t{1}}}));
    Modify(*sign, {106});
    EXPECT_EQ(Configure(generator, sign.get()), (CommandList{L"PhaseAcc1 pacc-set", L">cs"}));
}

// --- Lock-ins, PLL and phase accumulators ---

TEST(ForthItemConfig, DemodulatorLinesOfSingleParameters)
{
    struct Case {
        const char* pszName;
        EKzoItemType eType;
        // Case has to remain a plain aggregate. The arrays behind its initializer_list members
        // live as long as the table because the rows are initialised in place; a constructor
        // taking the lists would leave the members pointing at arrays that are gone.
        std::initializer_list<SValue> values;
        std::initializer_list<int32_t> modified;
        CommandList lines;
    };
    // Limits travel as a pair: with just 115 flagged, the line still carries 114 and 115, that is
    // 1 and 2. The last value, 123 or 124, chooses between pi-lim! and pi-limrel!. The filter
    // value 49 lies out of range and gives no line, but its flag goes too. Where an accumulator is
    // involved, "PhaseAcc1 pacc-set" follows the values that it has to take over, so in the
    // receiver phase row it stands before the line of parameter 102.
    const Case cases[] = {
        {"lock-in 1 in-phase set point", kItemLockin8627, {{102, 2.5}}, {102}, {L"2.5e+000 i1-src chansp!"}},
        {"lock-in 0 mixer", kItemLockin8101, {{100, true}}, {100}, {L"1 myfpgarecid mix0-2*"}},
        {"lock-in 2 filter out of range", kItemLockin8369, {{101, int32_t{49}}}, {101}, {}},
        {"PLL dissipation limits", kItemPLL, {{114, 1.0}, {115, 2.0}, {123, int32_t{0}}}, {115},
         {L"1.e+000 2.e+000 dissPI pi-lim!"}},
        {"PLL relative limits", kItemPLL, {{118, 1.0}, {119, 2.0}, {124, int32_t{1}}}, {118},
         {L"1.e+000 2.e+000 PllPI pi-limrel!"}},
        {"PLL sign word", kItemPLL, {{108, int32_t{0}}}, {108}, {L">cs"}},
        {"PLL sync factor", kItemPLL, {{105, 0.5}}, {105}, {L"5.e-001 2 PhaseAcc1 pacc-syncfact!", L"PhaseAcc1 pacc-set"}},
        {"PLL action", kItemPLL, {{122, int32_t{2}}}, {122}, {L"PllPI pi-reset"}},
        {"unchanged accumulator", kItemPllNCO8423, {{100, 1.0}, {101, 1.0}, {102, 1.0}}, {}, {L"PhaseAcc1 pacc-set"}},
        {"PLL accumulator offset", kItemPllNCO8243, {{100, 2.0}, {101, 1.0}, {102, 1.0}}, {100},
         {L"2.e+000 SetFreq", L"2.e+000 PLLPaccChan PhaseAcc1 pacc-foffs!", L"PhaseAcc1 pacc-set"}},
        {"receiver phase", kItemReceiverPhase8443, {{101, 3.0}, {102, 4.0}}, {101, 102},
         {L"3.e+000 4 PhaseAcc1 pacc-syncfact!", L"PhaseAcc1 pacc-set", L"4.e+000 Rec2Phase ctrl-set"}},
        {"lock guard", kItemPLLLockGuard, {{103, 1.0}, {105, true}}, {103, 105},
         {L"1.e+000 lg-maxphaseslope!", L"1 freeze-after-unlock"}},
        {"drive", kItemAmpDAC, {{100, 0.25}}, {100}, {L"2.5e-001 SetDrive"}},
    };
    CForthCommandGenerator generator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CModelItem<> item(Kind(c.eType, c.values));
        Modify(*item, c.modified);
        EXPECT_EQ(Configure(generator, item.get()), c.lines);
        EXPECT_FALSE(AnyModified(*item));
    }
}

TEST(ForthItemConfig, OutputPinsSendSetPointAndScale)
{
    CForthCommandGenerator generator;
    CModelItem<> pll(DescriptorBuilder(kItemPLL)
                         .OutPin(kPinPLLOutput50)
                         .PinParam(100, L"Set point", KYV_R8, 1, 0.0)
                         .PinParam(101, L"Scale", KYV_R8, 1, 0.0));
    // Only the set point is flagged, so the scale stays silent. The flag belongs to the pin and is
    // therefore checked with PinFlag; AnyModified would not be given the pin.
    ModifyPin(*pll, kPinPLLOutput50, 100, KYVVARIANT(3.0));
    EXPECT_EQ(Configure(generator, pll.get()), CommandList{L"3.e+000 SetFreqO"});
    EXPECT_EQ(PinFlag(*pll, kPinPLLOutput50, 100), 0);

    CModelItem<> lockin(DescriptorBuilder(kItemLockin8369)
                            .OutPin(kPinLockin8369AmplitudeOut)
                            .PinParam(100, L"Set point", KYV_R8, 1, 0.0)
                            .PinParam(101, L"Scale", KYV_R8, 1, 0.0));
    ModifyPin(*lockin, kPinLockin8369AmplitudeOut, 101, KYVVARIANT(10.0));
    EXPECT_EQ(Configure(generator, lockin.get()), CommandList{L"1.e+001 a2-src Phys/Vout!"});
    EXPECT_TRUE(Configure(generator, lockin.get()).empty());
}

// --- Converters, amplifiers and scope boards ---

TEST(ForthItemConfig, HighSpeedInputSendsItsFactorOnlyWhileWired)
{
    CForthCommandGenerator generator;
    CModelItem<> input(Kind(kItemPllHSADC1, {{104, 3.0}}).InPin(kPinPllHSADC1Input));
    Modify(*input, {104});
    // With nothing wired to the input, the stored 3.0 is ignored and fixed factors are sent: 1.0
    // for three of the inputs and 10.0 for the 10 V one. They are written as 1.0e and 10.0e,
    // unlike the 3.e+000 form used for stored values.
    EXPECT_EQ(Configure(generator, input.get()),
              (CommandList{L"1.0e HS1IN_DIFF admux-conv!", L"1.0e HS1IN_BNC_1V_HIGH_Z admux-conv!",
                           L"1.0e HS1IN_BNC_1V_50_OHM admux-conv!", L"10.0e HS1IN_BNC_10V_HIGH_Z admux-conv!"}));
    CModelItem<> source(DescriptorBuilder(kItemLockin8101).OutPin(kPinLockin8101PhaseOut), 3);
    ASSERT_EQ(source->ConnectItem(source->GetOutputPinFromType(kPinLockin8101PhaseOut), input.get(),
                                  input->GetInputPinFromType(kPinPllHSADC1Input)),
              0);
    // The parameter is flagged again with its value unchanged, so the wire is the one difference
    // between the two requests. Now 3.0 goes to all four inputs.
    Modify(*input, {104});
    EXPECT_EQ(Configure(generator, input.get()),
              (CommandList{L"3.e+000 HS1IN_DIFF admux-conv!", L"3.e+000 HS1IN_BNC_1V_HIGH_Z admux-conv!",
                           L"3.e+000 HS1IN_BNC_1V_50_OHM admux-conv!", L"3.e+000 HS1IN_BNC_10V_HIGH_Z admux-conv!"}));
}

TEST(ForthItemConfig, ConverterLinesOfSingleParameters)
{
    struct Case {
        const char* pszName;
        EKzoItemType eType;
        std::initializer_list<SValue> values;
        std::initializer_list<int32_t> modified;
        CommandList lines;
    };
    // Values are not always passed on as they are. An amplifier gain of 10 means automatic, and
    // the modulation switch works in reverse, with 0 giving TRUE and 1 giving FALSE. For scope
    // board 2 a notification closes the list, once per request even when two parameters have
    // changed. The two blanks before its last word belong to the expected text.
    const Case cases[] = {
        {"amplifier auto gain", kItemAmplifier, {{101, int32_t{10}}}, {101}, {L"autogain on"}},
        {"attenuator", kItemAttenuator, {{100, int32_t{2}}}, {100}, {L"auto-outgain off", L"2 outgain!"}},
        {"input 2 offset", kItemADC2, {{103, 0.5}}, {103}, {L"5.e-001 ad2-src adoffs!"}},
        {"input 1 gain", kItemADC1, {{102, int32_t{3}}}, {102}, {L"3 ad1-src adgain!"}},
        {"scope board 1 offset", kItemInputBlock1, {{102, 1.0}}, {102}, {L"1.e+000 scope1-src adoffs!"}},
        {"scope board 2 gain", kItemInputBlock2, {{101, int32_t{4}}}, {101},
         {L"4 Scope2-src adgain!", L"0 0 1011  send-notification"}},
        {"scope board 2 input", kItemInputBlock2, {{103, int32_t{1}}, {100, int32_t{1}}}, {100, 103},
         {L"DC_COUPLE Scope2-src adfltr!", L"HS2IN_BNC_1V_HIGH_Z i1-src admux!", L"0 0 1011  send-notification"}},
        {"output board 1 modulation on", kItemOutputBlock1, {{103, int32_t{0}}}, {103}, {L"TRUE HS1OU_ModEn"}},
        {"output board 1 modulation off", kItemOutputBlock1, {{103, int32_t{1}}}, {103}, {L"FALSE HS1OU_ModEn"}},
        {"output board 2 attenuation", kItemOutputBlock2, {{100, int32_t{6}}}, {100}, {L"6 lmq_fdac2_v_0 atten!"}},
    };
    CForthCommandGenerator generator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CModelItem<> item(Kind(c.eType, c.values));
        Modify(*item, c.modified);
        EXPECT_EQ(Configure(generator, item.get()), c.lines);
        EXPECT_FALSE(AnyModified(*item));
    }
}

TEST(ForthItemConfig, AnalogInputPinLinesKeepTheirBlanks)
{
    CForthCommandGenerator generator;
    CModelItem<> input(DescriptorBuilder(kItemADC1)
                           .OutPin(kPinADC1Output)
                           .PinParam(101, L"Scale", KYV_R8, 1, 0.0)
                           .PinParam(102, L"Conversion", KYV_R8, 1, 0.0));
    // Both pin parameters are changed before the one request, so the order of the two lines is
    // tested as well. The strings are compared whole: the three blanks before Phys/Vout! have to
    // stay in the generator's text.
    ModifyPin(*input, kPinADC1Output, 101, KYVVARIANT(2.0));
    ModifyPin(*input, kPinADC1Output, 102, KYVVARIANT(4.0));
    EXPECT_EQ(Configure(generator, input.get()),
              (CommandList{L"2.e+000 ad1-src   Phys/Vout!", L"4.e+000 MAD1_CH1 admux-conv!"}));
}

TEST(ForthItemConfig, MultiplierSendsItsLineAgainAtEveryConfiguration)
{
    CForthCommandGenerator generator;
    CModelItem<> multiplier(Kind(kItemMultiplier, {{100, 0.5}, {101, int32_t{1}}, {102, 2.0}}));
    EXPECT_TRUE(Configure(generator, multiplier.get()).empty());
    Modify(*multiplier, {100});
    // The line joins the values of 100 and 102, although only 100 was flagged. The third request
    // comes without a new Modify and must give the same line, so this item does not use up its
    // flag the way the others in this group do. Before the first change it sends nothing.
    const CommandList line{L"5.e-001 2.e+000 BiasModAmp ctrl-sweep-rel"};
    EXPECT_EQ(Configure(generator, multiplier.get()), line);
    EXPECT_EQ(Configure(generator, multiplier.get()), line);
}

// --- PI controllers ---

TEST(ForthItemConfig, PIControllerLines)
{
    struct Case {
        const char* pszName;
        EKzoItemType eType;
        int32_t nItemID;
        std::initializer_list<SValue> values;
        std::initializer_list<int32_t> modified;
        CommandList lines;
    };
    // Parameter 116 chooses between absolute and relative Kelvin limits, and one flagged limit
    // sends both. The item id matters in the dissipation row, where 115 and 17 in the notification
    // are the parameter and the item. An STM action gives no line on the hardware. The topography
    // STM flag 118 has an effect only while 114 is 0; with 114 at 2 there is no line. In the rows
    // without lines the flags are cleared just the same.
    const Case cases[] = {
        {"Kelvin limits", kItemKelvinPIController, 1, {{101, -1.0}, {102, 1.0}, {116, int32_t{0}}}, {102},
         {L"-1.e+000 1.e+000 kelvinPI pi-lim!"}},
        {"Kelvin relative limits", kItemKelvinPIController, 1, {{101, -1.0}, {102, 1.0}, {116, int32_t{1}}}, {102},
         {L"-1.e+000 1.e+000 kelvinPI pi-limrel!"}},
        {"Kelvin action", kItemKelvinPIController, 1, {{114, int32_t{1}}}, {114}, {L"KelvinPi pi-retract"}},
        {"dissipation full scale", kItemDissPIControl, 17, {{115, 10.0}}, {115},
         {L"1.e+001 d-src phys/fs! 115 17 2000 send-notification"}},
        {"PLL gains", kItemPLLPIControl, 1, {{112, 1.0}, {103, 2.0}}, {112, 103},
         {L"1.e+000 pllpi pi-P!", L"2.e+000 pllpi pi-k!"}},
        {"STM action on the hardware", kItemSTMPI, 1, {{114, int32_t{0}}}, {114}, {}},
        {"STM full scale", kItemSTMPI, 1, {{115, 2.0}}, {115}, {L"2.e+000 k-src phys/fs!"}},
        {"topography gain and freeze", kItemZPIController, 1, {{110, 3.0}, {113, int32_t{0}}}, {110, 113},
         {L"3.e+000 topoPI pi-P!", L"topoPI pi-freeze"}},
        {"topography action out of range", kItemZPIController, 1, {{113, int32_t{7}}}, {113}, {}},
        {"topography STM flag in linear mode", kItemZPIController, 1, {{114, int32_t{0}}, {118, true}}, {118},
         {L"pi-stm TopoPI pi-set-mode"}},
        {"topography STM flag in another mode", kItemZPIController, 1, {{114, int32_t{2}}, {118, false}}, {118}, {}},
    };
    CForthCommandGenerator generator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CModelItem<> item(Kind(c.eType, c.values), c.nItemID);
        Modify(*item, c.modified);
        EXPECT_EQ(Configure(generator, item.get()), c.lines);
        for (int32_t nID : c.modified)
            EXPECT_EQ(Stored(*item, nID).m_bModified, 0) << nID;
    }
    // The limit pair is cleared together; its relative flag is not.
    CModelItem<> kelvin(Kind(kItemKelvinPIController, {{101, -1.0}, {102, 1.0}, {116, int32_t{0}}}));
    Modify(*kelvin, {101, 116});
    Configure(generator, kelvin.get());
    EXPECT_EQ(Stored(*kelvin, 101).m_bModified, 0);
    EXPECT_EQ(Stored(*kelvin, 116).m_bModified, 1);
}

TEST(ForthItemConfig, STMActionIsAProcedureStep)
{
    CForthCommandGenerator generator;
    // Counterpart of the STM action row above: the parameter that is dropped on the hardware gives
    // its line once the request comes from a procedure.
    CModelItem<> stm(Kind(kItemSTMPI, {{114, int32_t{3}}}));
    Modify(*stm, {114});
    EXPECT_EQ(InProcedure(generator, stm.get()), CommandList{L"stmpi pi-unlimit"});
}

// --- Scan processor, bias, piezo motor, script ---

DescriptorBuilder ScanProcessor()
{
    DescriptorBuilder builder = Kind(kItemScanProcessor, {{100, 1.0},
                                                         {101, 1.0},
                                                         {102, 1.0},
                                                         {110, int32_t{256}},
                                                         {111, int32_t{128}},
                                                         {112, int32_t{0}},
                                                         {114, true},
                                                         {115, true},
                                                         {117, false}});
    // The rotation is one parameter with three parts. A change is flagged on 116 as a whole, and
    // the three values go out in a single line in this order: 1, 2 and 0.5.
    builder.Param(116, L"Rotation", KYV_COMPOSITE, 1)
        .SubParam(350, L"X", KYV_R8, 1, 1.0)
        .SubParam(351, L"Y", KYV_R8, 1, 2.0)
        .SubParam(352, L"Angle", KYV_R8, 1, 0.5);
    return builder;
}

TEST(ForthItemConfig, ScanProcessorOnTheHardwareOnlyClearsItsFlags)
{
    CForthCommandGenerator generator;
    CModelItem<> scan(ScanProcessor());
    // Each flag is used up without a line. The condition item does the opposite and keeps its flag
    // for the procedure.
    scan->SetModified(1);
    EXPECT_TRUE(Configure(generator, scan.get()).empty());
    EXPECT_FALSE(AnyModified(*scan));
}

TEST(ForthItemConfig, ScanProcessorInAProcedure)
{
    CForthCommandGenerator base;
    CLmqForthCmdGenerator derived;
    CModelItem<> scan(ScanProcessor());
    Modify(*scan, {114});
    EXPECT_EQ(base.GetSetPropertyCommands(scan.get(), 1, -1, nullptr, 9005, nullptr, false),
              CommandList{L"114 4 9005 send-notification"});
    // The expected pause lines come from the derived generator itself, so their wording is not
    // fixed here. What counts is that they are appended after the notification; the base generator
    // gives the notification alone.
    CommandList pause;
    derived.GetPauseStateCommands(scan.get(), pause);
    ASSERT_FALSE(pause.empty());
    // The request to the base generator has used up the flag, so it must be set again for the
    // derived one.
    Modify(*scan, {114});
    CommandList expected{L"114 4 9005 send-notification"};
    expected.insert(expected.end(), pause.begin(), pause.end());
    // The derived generator's own property lines come later; its base body is what is tested.
    EXPECT_EQ(derived.CForthCommandGenerator::GetSetPropertyCommands(scan.get(), 1, -1, nullptr, 9005, nullptr, false),
              expected);

    // False asks for nothing, and the flag still goes.
    Stored(*scan, 114).m_vtValue = KYVVARIANT(false);
    Modify(*scan, {114});
    EXPECT_TRUE(base.GetSetPropertyCommands(scan.get(), 1, -1, nullptr, 9005, nullptr, false).empty());
    EXPECT_EQ(Stored(*scan, 114).m_bModified, 0);

    // Four parameters are flagged together to fix the order of their lines. Parameters 100 to 102,
    // 111, 114 and 117 are not flagged and must not appear.
    Modify(*scan, {110, 112, 115, 116});
    EXPECT_EQ(base.GetSetPropertyCommands(scan.get(), 1, -1, nullptr, 9005, nullptr, false),
              (CommandList{L"256 ScanProc1_XRes !", L"PTGTime f@ PTG-oAWG scanproc1 ZL9ctrl  swp-liftmode",
                           L"TRUE  swp-liftmode-record", L"WaitForDriftUpdate", L"0 driftupdate !",
                           L"1.e+000 2.e+000 5.e-001 ScanRotateOffsWithoutMove"}));
    EXPECT_FALSE(AnyModified(*scan));
}

TEST(ForthItemConfig, ScriptBlockSendsEachCleanLine)
{
    CForthCommandGenerator generator;
    // The text is split at its line breaks, each piece is stripped of white space at both ends,
    // including tab, carriage return, vertical tab and form feed, and empty pieces are dropped.
    // That leaves three lines, with the blanks inside "1 2 +" kept. A text of nothing but white
    // space gives an empty list, whereas an empty script condition gives one empty line.
    CModelItem<> script(Kind(kItemScript8681, {{101, KYVVARIANT(L"1 2 +  \n\n \t . \r\n\ndup\v\f\n")}}));
    Modify(*script, {101});
    EXPECT_EQ(Configure(generator, script.get()), (CommandList{L"1 2 +", L".", L"dup"}));
    EXPECT_EQ(Stored(*script, 101).m_bModified, 0);
    Stored(*script, 101).m_vtValue = KYVVARIANT(L" \n\t\n");
    Modify(*script, {101});
    EXPECT_TRUE(Configure(generator, script.get()).empty());
}

TEST(ForthItemConfig, BiasValuesGoIntoTheirVariables)
{
    CForthCommandGenerator generator;
    DescriptorBuilder builder(kItemBias);
    // Each value is stored in a variable named after the parameter, its id and the item's id,
    // hence Bias_108_7. The real value is written as 5.e-001 and the integer as a plain 3. The
    // first request flags 108 alone and must not mention the gain.
    builder.Param(108, L"Bias", KYV_R8, 1, 0.5).Param(109, L"Gain", KYV_I4, 1, int32_t{3});
    CModelItem<> bias(builder, 7);
    Modify(*bias, {108});
    EXPECT_EQ(Configure(generator, bias.get()), CommandList{L"5.e-001 Bias_108_7 !"});
    Modify(*bias, {108, 109});
    EXPECT_EQ(Configure(generator, bias.get()), (CommandList{L"5.e-001 Bias_108_7 !", L"3 Gain_109_7 !"}));
    EXPECT_FALSE(AnyModified(*bias));
}

class ForthMotrakConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The interface object is shared by the whole test program. It is destroyed first so that
        // nothing registered earlier remains, and the fake is then registered with a fresh one.
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterHixInterface(&m_hix);
    }
    // The fake is a member of the fixture, so the shared object that holds its address has to go
    // before the fixture does.
    void TearDown() override { KzoInterface::Destroy(); }

    size_t Sent() const
    {
        // Counts calls by name and does not look at their arguments. The fake keeps its record for
        // the whole test, so the count adds up over several requests.
        size_t nCount = 0;
        for (const SFakeCall& call : m_hix.Calls())
            if (call.strName == "SendCommandToMotrak")
                ++nCount;
        return nCount;
    }

    FakeHix m_hix;
};

TEST_F(ForthMotrakConfig, CommandGoesToTheMotorControllerUnlessTheItemRuns)
{
    CForthCommandGenerator generator;
    CModelItem<CKyvMotrakItem> motrak(Kind(kItemKyvMotrak, {{225, int32_t{1}}, {228, KYVVARIANT(L"go 1")}}));
    Modify(*motrak, {225, 228});
    EXPECT_TRUE(Configure(generator, motrak.get()).empty());
    // Two parameters are flagged, but a single command is sent. It goes through the registered
    // interface, which is why the list of Forth lines stays empty.
    EXPECT_EQ(Sent(), 1u);
    EXPECT_FALSE(AnyModified(*motrak));

    // Running, or inside a procedure: dropped, the flag goes all the same.
    motrak->SetHWState(CHWItem::HWStateRunning);
    Modify(*motrak, {228});
    EXPECT_TRUE(Configure(generator, motrak.get()).empty());
    // The item is taken out of the running state again, so the procedure is the only reason left
    // for dropping the command.
    motrak->SetHWState(CHWItem::HWStateModified);
    Modify(*motrak, {228});
    EXPECT_TRUE(InProcedure(generator, motrak.get()).empty());
    EXPECT_EQ(Sent(), 1u);
    EXPECT_EQ(Stored(*motrak, 228).m_bModified, 0);
}

// --- Parameter variable names ---

TEST(ForthItemConfig, ParameterVariableNames)
{
    CForthCommandGenerator generator;
    struct Case {
        const wchar_t* pszName;
        int32_t nProcedure;
        int32_t nIndex;
        bool bParent;
        const wchar_t* pszVariable;
    };
    // The parts come in a fixed order: name, index, parameter id, parent id, item id, procedure.
    // An index of -1 and a procedure of 0 are left out, while an index of 0 is written. The name
    // is cut to 10 characters, and blanks, tabs and the accented letter become underscores. So
    // "Frequency Shift" shrinks to "Frequency_", and with "_112_7" behind it the result has two
    // underscores in a row. The Greek capital phi becomes P.
    const Case cases[] = {
        {L"Set Point", 0, -1, false, L"Set_Point_112_7"},
        {L"Set Point", 0, -1, true, L"Set_Point_112_3_7"},
        {L"Set Point", 2, -1, false, L"Set_Point_112_7_2"},
        {L"Set Point", 0, 0, false, L"Set_Point_0_112_7"},
        {L"Frequency Shift", 0, -1, false, L"Frequency__112_7"},
        {L"\u03A6 Offset", 0, -1, false, L"P_Offset_112_7"},
        {L"a\tb\u00e9", 0, 4, false, L"a_b__4_112_7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pszVariable);
        DescriptorBuilder builder(kItemLockin8101);
        builder.Param(112, c.pszName, KYV_R8, 1, 1.0);
        CModelItem<> item(builder, 7);
        CModelItem<> parent{DescriptorBuilder(kItemHWComposite), 3};
        if (c.bParent)
            item->SetParentCompositeItem(parent.get());
        CKzoParam param;
        ASSERT_TRUE(item->GetProperty(112, param));
        EXPECT_EQ(generator.MakeParamVariableName(param, item.get(), c.nProcedure, c.nIndex), c.pszVariable);
        // The parent is declared after the item and so is destroyed first. Cutting the link here
        // keeps the item from pointing at a parent that no longer exists.
        item->SetParentCompositeItem(nullptr);
    }
    // A procedure item in procedure 2.
    DescriptorBuilder builder(kItemLoop);
    builder.Param(112, L"Set Point", KYV_R8, 1, 1.0);
    CModelItem<> procItem(builder, 9);
    CKzoParam param;
    ASSERT_TRUE(procItem->GetProperty(112, param));
    EXPECT_EQ(generator.MakeParamVariableName(param, procItem.get(), 2, -1), L"Set_Point_112_9_2");
}

// --- Memory scope ---

DescriptorBuilder MemoryScope(std::initializer_list<int32_t> values)
{
    // The values receive the ids from 100 upwards, so a list of six fills 100 to 105. A seventh
    // would collide with 106, which is added below together with 107.
    DescriptorBuilder builder(kItemPllMemoryScope);
    int32_t nID = 100;
    for (int32_t nValue : values) {
        builder.Param(nID, L"P" + std::to_wstring(nID), KYV_I4, 1, nValue);
        ++nID;
    }
    builder.Param(106, L"Wait", KYV_BOOL, 1, true).Param(107, L"Trigger", KYV_BOOL, 1, true);
    return builder;
}

class ForthMemScope : public hix_test::HixTest {};

TEST_F(ForthMemScope, WaitWordPollsEveryTenthOfASecond)
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    pLayer->SetHWPortSettings(SLumoHardwarePortSettings{});
    CLumoHWInterface* pInterface = pLayer->GetLumoHWInterface();
    ASSERT_NE(pInterface, nullptr);
    CForthCommandGenerator hosted;
    hosted.SetHost(pInterface);
    // The delay is the sample frequency divided by ten, that is a tenth of a second in samples:
    // 20000 Hz gives 2000 and 50000 Hz gives 5000. The generator gets the frequency from its host,
    // so the frequency has to be set before the definition is requested. The line is the tenth of
    // the 14.
    for (const auto& [fHz, pszLine] : {std::pair{20000.0f, L"['] LmqWatch ptghook_delay 2000 state-delay"},
                                       std::pair{50000.0f, L"['] LmqWatch ptghook_delay 5000 state-delay"}}) {
        pInterface->SetSampleFrequency(fHz);
        CommandList list;
        hosted.GetWaitForMemScopeDefinition(list);
        ASSERT_EQ(list.size(), 14u);
        EXPECT_EQ(list.front(), L"[ifdef] waitformemscope");
        EXPECT_EQ(*std::next(list.begin(), 9), pszLine);
        EXPECT_EQ(list.back(), L"[then]");
    }

    // Outside a procedure the scope item gives the definition and clears its flags; silenced
    // it gives nothing at all.
    CForthCommandGenerator generator;
    CModelItem<> scope(MemoryScope({7, 3, 0, 1, 2, 0}));
    scope->SetModified(1);
    // The silenced requests come before the normal one because they must leave the flags standing.
    // Configure then still finds the changes and clears them.
    EXPECT_TRUE(generator.GetSetPropertyCommands(scope.get(), 0, -1, nullptr, -1, nullptr, true).empty());
    EXPECT_TRUE(generator.GetSetPropertyCommands(scope.get(), 1, -1, nullptr, -1, nullptr, true).empty());
    EXPECT_TRUE(AnyModified(*scope));
    EXPECT_EQ(Configure(generator, scope.get()).size(), 14u);
    EXPECT_FALSE(AnyModified(*scope));
}

TEST_F(ForthMemScope, ArmingAndProcedureLines)
{
    SLumoHardwarePortSettings ports;
    // The port has to be set before the lines are requested, because it is the first number of the
    // scope-open line.
    ports.nMemScopeDataPort = 4321;
    ICommunicationLayer::GetInstancePtr()->SetHWPortSettings(ports);
    CLmqForthCmdGenerator derived;
    derived.SetHost(ICommunicationLayer::GetInstancePtr()->GetLumoHWInterface());
    CModelItem<CExcite> excite{DescriptorBuilder(kItemActivate), 2};
    excite->SetNotifyID(33);

    CModelItem<> scope(MemoryScope({7, 3, 0, 1, 2, 0}));
    // All eight parameters are flagged once and serve both requests below, so the arming request
    // must leave enough flags standing for the procedure request to find the trigger and the wait.
    Modify(*scope, {100, 101, 102, 103, 104, 105, 106, 107});
    CommandList arming;
    CForthCommandGenerator::GetMemScopeCommands(excite.get(), scope.get(), derived, arming, false);
    // The values 7, 3, 0, 1, 2, 0 turn into the scope-arm line: 7 is passed on, source 3 becomes
    // sw-trgsrc, edge 0 becomes risingedge, 1 and 2 are passed on, and the exponent 0 gives a
    // length of 2048.
    EXPECT_EQ(arming, (CommandList{L"4321 1024 trec1 scope-open", L"7 sw-trgsrc risingedge 1 2 2048 trec1 scope-arm",
                                   L"1 waitformemscope !", L"0 pauseproc !"}));

    CForthCommandGenerator base;
    CommandList procedure;
    CForthCommandGenerator::GetMemScopeCommands(excite.get(), scope.get(), base, procedure, true);
    // The 33 is the notify id of the activate item. The last argument separates the two halves:
    // false gives the lines that prepare the scope, true those for the procedure body.
    EXPECT_EQ(procedure, (CommandList{L"0 1 33 send-notification", L"trec1 scope-swtrig", L"WaitForMemScopeData"}));

    // Exponent 5, an unknown source and edge; then one of the six not modified.
    CModelItem<> longer(MemoryScope({1, 9, 4, 0, 0, 5}));
    Modify(*longer, {100, 101, 102, 103, 104, 105});
    arming.clear();
    CForthCommandGenerator::GetMemScopeCommands(excite.get(), longer.get(), base, arming, false);
    // The length is 2048 doubled five times, which is 65536. The unknown source and edge each
    // leave an empty word, hence the three blanks after the 1.
    EXPECT_EQ(*std::next(arming.begin()), L"1   0 0 65536 trec1 scope-arm");
    // Arming needs 100 to 105 flagged together, so with 103 missing no line is written at all. The
    // procedure lines do not depend on that: with 106 flagged and 107 not, the wait remains and
    // the trigger with its notification is left out.
    Stored(*longer, 103).m_bModified = 0;
    Modify(*longer, {106});
    procedure.clear();
    CForthCommandGenerator::GetMemScopeCommands(excite.get(), longer.get(), base, procedure, true);
    EXPECT_EQ(procedure, CommandList{L"WaitForMemScopeData"});
    arming.clear();
    CForthCommandGenerator::GetMemScopeCommands(excite.get(), longer.get(), base, arming, false);
    EXPECT_TRUE(arming.empty());
}

}  // namespace item_config_test
