/*
 * Builds small model items by hand, passes them to the Forth command generators and compares the
 * resulting command lines as exact text, so spacing, number format and line order all count. Items
 * come from a DescriptorBuilder wrapped in CModelItem; Stored and ReferTo then change single
 * parameters in place, as a loaded model would hold them. The list-taking generator calls append
 * to the caller's CommandList, which is why tests that reuse a list clear it or check its size.
 * Outside a procedure, the output depends on the m_bModified flags, which the generator clears
 * once it has sent a value, so the order of calls within a test matters.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/LumoHWInterface.h"
#include "hix/tests/ForthTestModel.h"
#include "hix/tests/HixTestFolder.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/ActionCondition.h"
#include "kzo/items/Excite.h"
#include "kzo/items/LoopItem.h"
#include "kzo/items/MessageItem.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ItemKinds.h"

namespace {

using forth_test::CModelItem;

// The stored parameter, changed in place the way a loaded model holds it.
CKzoParam& Stored(CKzoItem& item, int32_t nID)
{
    // nID must belong to the item's descriptor: the expectation records the missing ID but does
    // not stop the test, and the next statement dereferences the pointer.
    CKzoParam* pParam = item.GetPropertyReference(nID);
    EXPECT_NE(pParam, nullptr) << "no parameter " << nID;
    return *pParam;
}

// Turns a parameter into a reference, so the generator takes the operand or rate from target's
// parameter instead of the item's own value. The address of target is stored, so target has to
// outlive every use of item.
void ReferTo(CKzoItem& item, int32_t nID, CKzoItem& target, int32_t nTargetID)
{
    CKzoParam& param = Stored(item, nID);
    // Without the storage kind the parameter would still count as a plain value, whatever the two
    // reference fields say.
    param.m_nStorageKind = KZO_PARAM_REFERENCE;
    param.m_pRefItem = &target;
    param.m_nRefParamID = nTargetID;
}

TEST(ForthValues, ParameterValuesAreWrittenByTheirKind)
{
    struct Case {
        const wchar_t* pszName;
        KYVVARIANT value;
        const wchar_t* pszText;
    };
    // Doubles are written with trailing zeros dropped, the decimal point kept and a three-digit
    // exponent: 0.000125 becomes 1.25e-004 and 1.0 becomes 1.e+000. Of the types tried here,
    // double, 32-bit integer, boolean and text have a written form. Single float, 16-bit, byte and
    // empty values give an empty string rather than a converted number.
    const Case cases[] = {
        {L"double 1", KYVVARIANT(1.0), L"1.e+000"},
        {L"double 0.000125", KYVVARIANT(0.000125), L"1.25e-004"},
        {L"double -2.5e-7", KYVVARIANT(-2.5e-7), L"-2.5e-007"},
        {L"integer", KYVVARIANT(int32_t{-42}), L"-42"},
        {L"boolean", KYVVARIANT(true), L"1"},
        {L"text", KYVVARIANT(L"dac-ch1"), L"dac-ch1"},
        {L"single float", KYVVARIANT(2.5f), L""},
        {L"16-bit", KYVVARIANT(int16_t{7}), L""},
        {L"byte", KYVVARIANT(uint8_t{7}), L""},
        {L"empty", KYVVARIANT(), L""},
    };
    CForthCommandGenerator generator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CKzoParam param;
        param.m_vtValue = c.value;
        EXPECT_EQ(generator.FormatParamValue(param, nullptr, nullptr, 0, false, -1), c.pszText);
    }
}

class ForthDelay : public hix_test::HixTest {};

TEST_F(ForthDelay, CountsSamplePeriodsAtTheInterfacesFrequency)
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    pLayer->SetHWPortSettings(SLumoHardwarePortSettings{});
    CLumoHWInterface* pInterface = pLayer->GetLumoHWInterface();
    ASSERT_NE(pInterface, nullptr);
    struct Case {
        double dDelay;
        float fFrequency;
        const wchar_t* pszLine;
    };
    // The count is the delay divided by the sample period, cut to a whole number: 0.5 s at 20000
    // Hz gives 10000, while 0.00004 s is 0.8 of a period and gives 0. At 1000 Hz the float period
    // is slightly above 0.001, so 1 s divides to just under 1000 and is cut to 999. Results beyond
    // 32 bits stop at the integer limits.
    const Case cases[] = {
        {0.5, 20000.0f, L"10000 Delay"},
        {0.00004, 20000.0f, L"0 Delay"},   // truncated
        {1.0, 1000.0f, L"999 Delay"},   // the period is a single float, a little over 1 ms
        {1e12, 20000.0f, L"2147483647 Delay"},   // saturates instead of wrapping
        {-1e12, 20000.0f, L"-2147483648 Delay"},
    };
    CForthCommandGenerator generator;
    // The host supplies the sample frequency. It is set once, yet each case below changes the
    // frequency on the same interface, so the generator has to read it anew for each call.
    generator.SetHost(pInterface);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLine);
        pInterface->SetSampleFrequency(c.fFrequency);
        CModelItem<> delay(DescriptorBuilder(kItemDelay).Param(100, L"Delay", KYV_R8, 1, c.dDelay));
        CommandList list;
        generator.GetDelayCommands(delay.get(), list);
        EXPECT_EQ(list, CommandList{c.pszLine});
    }

    // A controller that named no frequency: the default is used and kept.
    pInterface->SetSampleFrequency(0.0f);
    CModelItem<> delay(DescriptorBuilder(kItemDelay).Param(100, L"Delay", KYV_R8, 1, 0.5));
    CommandList list;
    generator.GetDelayCommands(delay.get(), list);
    EXPECT_EQ(list, CommandList{L"10000 Delay"});
    EXPECT_EQ(pInterface->GetSampleFrequency(), 20000.0f);
}

// The amplitude goes out only while its parameter is flagged as modified, and sending it clears
// the flag. The three calls share one list, which shows the sequence: nothing, one line, then
// still one line.
TEST(ForthValues, BiasModulationAmplitudeIsSentOnceWhenChanged)
{
    CForthCommandGenerator generator;
    CModelItem<> multiplier(DescriptorBuilder(kItemNCO1Multiplier8501).Param(100, L"Amplitude", KYV_R8, 1, 0.25));
    CommandList list;
    generator.GetBiasModAmpCommands(multiplier.get(), list);
    EXPECT_TRUE(list.empty());
    Stored(*multiplier, 100).m_bModified = 1;
    generator.GetBiasModAmpCommands(multiplier.get(), list);
    EXPECT_EQ(list, CommandList{L"2.5e-001 BiasModAmp ctrl-set"});
    EXPECT_EQ(Stored(*multiplier, 100).m_bModified, 0);
    generator.GetBiasModAmpCommands(multiplier.get(), list);
    // The list was not cleared, so a size of 1 means the third call added nothing.
    EXPECT_EQ(list.size(), 1u);
}

TEST(ForthProcedureItems, MessageItemNotifiesWaitsAndLeavesTheAnswerForTheBranch)
{
    struct Case {
        int32_t nType;
        int32_t nButtons;
        int bProcedure;
        CommandList lines;
    };
    // Type 1 adds the waiting part: continuemessage is reset to 0 before WaitForUserResponse, so
    // an answer left from an earlier message cannot count. One button setting adds the last line,
    // which compares the answer with 1 and leaves a flag on the Forth stack for the branch that
    // follows. Outside a procedure there is no branch to feed, so the second case ends after the
    // notification. The 57 in the text is the notify ID set below.
    const Case cases[] = {
        {0, 1, 1, {L"0 1 57  send-notification", L"1 continuemessage @ ="}},
        {0, 1, 0, {L"0 1 57  send-notification"}},
        {1, 0, 1, {L"0 1 57  send-notification", L"0 continuemessage !", L"WaitForUserResponse"}},
        {1, 1, 1,
         {L"0 1 57  send-notification", L"0 continuemessage !", L"WaitForUserResponse", L"1 continuemessage @ ="}},
    };
    CForthCommandGenerator generator;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nType) + "/" + std::to_string(c.nButtons) + "/" + std::to_string(c.bProcedure));
        CModelItem<CMessageItem> message(DescriptorBuilder(kItemMessage)
                                             .Param(101, L"Type", KYV_I4, 1, c.nType)
                                             .Param(104, L"Buttons", KYV_I4, 1, c.nButtons));
        message->SetNotifyID(57);
        CommandList list;
        generator.GetMessageItemCommands(message.get(), list, c.bProcedure);
        EXPECT_EQ(list, c.lines);
        // Whether a message branches depends on Buttons, not on Type, and must agree with the line
        // that leaves the flag. A branch without that line would take some other value from the
        // stack.
        EXPECT_EQ(CForthCommandGenerator::IsBranchingItem(message.get()), c.nButtons == 1);
    }
    for (EKzoItemType eType : {kItemCondition, kItemWatch, kItemScriptCondition}) {
        CModelItem<> item{DescriptorBuilder(eType)};
        EXPECT_TRUE(CForthCommandGenerator::IsBranchingItem(item.get())) << eType;
    }
    CModelItem<> delay{DescriptorBuilder(kItemDelay)};
    EXPECT_FALSE(CForthCommandGenerator::IsBranchingItem(delay.get()));
}

// Setting 1 raises the bit in the value and removes it from the keep mask, setting 2 only removes
// it from the mask, so the bit is written as 0, and setting 0 leaves both alone. Here bit 4 gives
// 16, bit 5 adds nothing to the value, and the mask loses bits 4 and 5, ending at 0xFFFFFFCF.
TEST(ForthProcedureItems, BitSettingsFoldIntoValueAndKeepMasks)
{
    uint32_t nValue = 0;
    uint32_t nKeep = 0xFFFFFFFFu;
    CForthCommandGenerator::UpdateBitOutMasks(1, 4, nValue, nKeep);
    CForthCommandGenerator::UpdateBitOutMasks(2, 5, nValue, nKeep);
    CForthCommandGenerator::UpdateBitOutMasks(0, 6, nValue, nKeep);
    EXPECT_EQ(nValue, 16u);
    EXPECT_EQ(nKeep, ~((1u << 4) | (1u << 5)));
    // 36 modulo 32 is 4, a bit that is already set, so the value stays 16.
    CForthCommandGenerator::UpdateBitOutMasks(1, 36, nValue, nKeep);   // bit numbers wrap at 32
    EXPECT_EQ(nValue, 16u);
    // Bit 31 is the highest one that fits and has to land in the top bit without disturbing bit 4.
    CForthCommandGenerator::UpdateBitOutMasks(1, 31, nValue, nKeep);
    EXPECT_EQ(nValue, 16u | 0x80000000u);
}

// An activate item lending its values to a target of the kind.
struct SExcitation {
    // Declared before excite on purpose of lifetime: members are destroyed in reverse order, so
    // excite, which was handed target's pointer, goes first.
    CModelItem<CHWItem> target;
    CModelItem<CExcite> excite;

    SExcitation(EKzoItemType eType, double d100, double d101)
        : target(DescriptorBuilder(eType)
                     .Param(100, L"First", KYV_R8, 1, d100)
                     .Range(-1e6, 1e6)
                     .Param(101, L"Second", KYV_R8, 1, d101)
                     .Range(-1e6, 1e6)),
          excite(DescriptorBuilder(kItemActivate).InPin(kPinPauseContinueInput).OutPin(kPinActivateOutput), 2)
    {
        excite->SetHWItem(target.get());
    }

    // Sets a value that the activate item holds for its target, leaving the target's own parameter
    // as it was. The property has to be activated first, as only an activated one can be read back
    // and replaced. A failed assertion leaves this helper but not the calling test.
    void Lend(int32_t nID, double dValue)
    {
        excite->ActivateHWProperty(nID, true);
        // A local parameter filled by the activate item; the new value takes effect when
        // SetHWProperty hands it back.
        CKzoParam lent;
        ASSERT_TRUE(excite->GetActivatedProperty(nID, lent));
        lent.m_vtValue = KYVVARIANT(dValue);
        ASSERT_TRUE(excite->SetHWProperty(nID, lent, nullptr, -1));
    }
};

// The command line must carry the lent 1000 and 2000, not the target's 1 and 2. Reading the target
// afterwards shows that building the commands leaves no lent value behind in it.
TEST(ForthItemStart, PeakSearchRunsWithTheLentRangeAndGetsItsOwnBack)
{
    SExcitation search(kItemPLLPeakSearch, 1.0, 2.0);
    search.Lend(100, 1000.0);
    search.Lend(101, 2000.0);
    CForthCommandGenerator generator;
    EXPECT_EQ(generator.GetActivateItemCommands(search.excite.get()), CommandList{L"1.e+003 2.e+003 peaksearch"});
    EXPECT_EQ(search.target->GetPropertyValue<double>(100), 1.0);
    EXPECT_EQ(search.target->GetPropertyValue<double>(101), 2.0);
    EXPECT_EQ(generator.GetDeActivateItemCommands(search.excite.get()), CommandList{L"swp-stop"});
}

TEST(ForthItemStart, LockGuardAndPeakMeasurementStartAndStop)
{
    CForthCommandGenerator generator;
    // The target's own value is the opposite of the lent one, here 1 against 0 and in guardOn 0
    // against 1, so a generator that read the target's own value would produce the wrong word. A
    // guard lent 0 was switched off at the start, and stopping it therefore sends nothing.
    SExcitation guardOff(kItemPLLLockGuard, 1.0, 0.0);
    guardOff.Lend(100, 0.0);
    EXPECT_EQ(generator.GetActivateItemCommands(guardOff.excite.get()), CommandList{L"lockguard-off"});
    EXPECT_TRUE(generator.GetDeActivateItemCommands(guardOff.excite.get()).empty());

    SExcitation guardOn(kItemPLLLockGuard, 0.0, 0.0);
    guardOn.Lend(100, 1.0);
    EXPECT_EQ(generator.GetActivateItemCommands(guardOn.excite.get()), CommandList{L"lockguard"});
    EXPECT_EQ(generator.GetDeActivateItemCommands(guardOn.excite.get()), CommandList{L"lockguard-off"});
    // Given directly, not through an activate item, a guard has nothing to stop.
    EXPECT_TRUE(generator.GetDeActivateItemCommands(guardOn.target.get()).empty());

    // Nothing is lent here, so the target's own 3.0 is used, and it is written as the whole number
    // 3 although it is stored as a double.
    SExcitation measure(kItemPLLPeakMeasurement, 3.0, 0.0);
    EXPECT_EQ(generator.GetActivateItemCommands(measure.excite.get()), CommandList{L"3 measpeak"});
    EXPECT_EQ(generator.GetDeActivateItemCommands(measure.excite.get()), CommandList{L"mp-stop"});

    // An activate item without a target and a null item both yield an empty list.
    CModelItem<CExcite> idle{DescriptorBuilder(kItemActivate)};
    EXPECT_TRUE(generator.GetActivateItemCommands(idle.get()).empty());
    EXPECT_TRUE(generator.GetActivateItemCommands(nullptr).empty());
}

// Activating a procedure item has to go through the generator's own overridable methods, so a
// derived generator's words replace the base's. The start item shows it: the base gives nothing,
// the derived one gives its start lines.
TEST(ForthItemStart, ProcedureItemsUseTheInstalledGeneratorsWords)
{
    CForthCommandGenerator base;
    CLmqForthCmdGenerator derived;
    CModelItem<> start{DescriptorBuilder(kItemStart)};
    CModelItem<> exitLoop{DescriptorBuilder(kItemExitLoop)};
    EXPECT_TRUE(base.GetActivateItemCommands(start.get()).empty());
    // The expected lines are taken from the derived generator itself, so this test checks the
    // routing and does not fix the wording.
    CommandList derivedStart;
    derived.GetStartProcedureCommands(start.get(), derivedStart);
    EXPECT_EQ(derived.GetActivateItemCommands(start.get()), derivedStart);
    EXPECT_EQ(base.GetActivateItemCommands(exitLoop.get()), CommandList{L"leave"});
    // A kind without start words gives an empty list instead of an error.
    CModelItem<> other{DescriptorBuilder(kItemLockin8101)};
    EXPECT_TRUE(base.GetActivateItemCommands(other.get()).empty());
}

// Shared by slow and fast DACs, which use the same IDs: 101 for the value, 102 for the rate, 103
// for the mode. The modified flags start cleared, so a test outside a procedure has to set them
// itself.
CModelItem<> MakeDAC(EKzoItemType eType, double dValue, double dRate, int32_t nMode)
{
    return CModelItem<>(DescriptorBuilder(eType)
                            .Param(101, L"Value", KYV_R8, 1, dValue)
                            .Range(-10.0, 10.0)
                            .Param(102, L"Rate", KYV_R8, 1, dRate)
                            .Range(0.0, 100.0)
                            .Param(103, L"Mode", KYV_I4, 1, nMode));
}

// In a procedure the value and rate go out without any modified flag, on lines of their own ahead
// of the activation. The first number of the activation line is the stored mode plus one: mode 0
// gives 1 here, and mode 2 gives 3 in the next test.
TEST(ForthDACs, ProcedureSetsValueRateAndModeOfTheSlowDAC)
{
    CForthCommandGenerator generator;
    CModelItem<> dac = MakeDAC(kItemDAC1, 2.5, 0.1, 0);
    CommandList list;
    generator.GetDACOutputCommands(dac.get(), list, 1);
    EXPECT_EQ(list, (CommandList{L"2.5e+000", L"1.e-001", L"1 0 0 8221 Lmq_Activate"}));
}

TEST(ForthDACs, RateReferringToAControllerVariableIsReadFromIt)
{
    CForthCommandGenerator generator;
    CModelItem<> dac = MakeDAC(kItemDAC3, 1.0, 0.1, 2);
    // The variable name is made of the parameter's name with the space turned into an underscore,
    // its ID 122 and the item ID 77. The line fetches it with f@ when the controller runs it, so
    // neither the source's 4.0 nor the DAC's own 0.1 appears in the text.
    CModelItem<> source(DescriptorBuilder(kItemLockin8101).Param(122, L"Scan Speed", KYV_R8, 1, 4.0), 77);
    ReferTo(*dac, 102, *source, 122);
    CommandList list;
    generator.GetDACOutputCommands(dac.get(), list, 1);
    EXPECT_EQ(list, (CommandList{L"1.e+000", L"Scan_Speed_122_77 f@", L"3 0 0 8537 Lmq_Activate"}));
}

// Outside a procedure a modified value triggers the command, and its flag is cleared afterwards.
// Value, rate and activation share one line, the rate is a fixed zero in place of the stored 0.1,
// and mode 1 is sent as 4 rather than the 2 a procedure would use.
TEST(ForthDACs, ChangeOutsideAProcedureSetsAtOnce)
{
    CForthCommandGenerator generator;
    CModelItem<> dac = MakeDAC(kItemDAC2, -1.0, 0.1, 1);
    CommandList list;
    Stored(*dac, 102).m_bModified = 1;
    generator.GetDACOutputCommands(dac.get(), list, 0);
    EXPECT_TRUE(list.empty());   // a rate alone moves nothing
    Stored(*dac, 101).m_bModified = 1;
    generator.GetDACOutputCommands(dac.get(), list, 0);
    EXPECT_EQ(list, CommandList{L"-1.e+000 0.000000e+000 4 0 0 8527 Lmq_Activate"});
    EXPECT_EQ(Stored(*dac, 101).m_bModified, 0);
}

// The first fast DAC puts a source line before its activation; the second sends the activation
// alone. Both write value and rate on the same line even in a procedure, unlike the slow DACs.
TEST(ForthDACs, OnlyTheFirstFastDACClaimsItsSource)
{
    CForthCommandGenerator generator;
    CModelItem<> first = MakeDAC(kItemPllHSDAC1, 0.5, 2.0, 3);
    CommandList list;
    generator.GetHSDACOutputCommands(first.get(), list, 1);
    EXPECT_EQ(list, (CommandList{L"1 myfpgarecid DAC1Source", L"5.e-001 2.e+000 4 0 0 8287 Lmq_Activate"}));

    CModelItem<> second = MakeDAC(kItemPllHSDAC2, 0.5, 2.0, 0);
    list.clear();
    generator.GetHSDACOutputCommands(second.get(), list, 1);
    EXPECT_EQ(list, CommandList{L"5.e-001 2.e+000 1 0 0 8447 Lmq_Activate"});
    list.clear();
    // Outside a procedure the same rules hold as for the slow DACs: the value must be flagged, the
    // rate is sent as zero, and mode 0 becomes 3 instead of 1.
    Stored(*second, 101).m_bModified = 1;
    generator.GetHSDACOutputCommands(second.get(), list, 0);
    EXPECT_EQ(list, CommandList{L"5.e-001 0.000000e+000 3 0 0 8447 Lmq_Activate"});
}

// The name is found by following the wire from the given output pin to the item at its other end.
// DACs give their channel name, controllers the name of their set point, and the last two rows
// give an empty string.
TEST(ForthDACs, ControlNameFollowsTheWiredDACOrSetPoint)
{
    struct Case {
        EKzoItemType eTarget;
        EKzoPinType eTargetPin;
        const wchar_t* pszName;
    };
    const Case cases[] = {
        {kItemDAC1, kPinDAC1Input, L"dac-ch1"},
        {kItemDAC4, kPinDAC4Input, L"dac-ch4"},
        {kItemPllHSDAC2, kPinPllHSDAC2Input, L"fdac-2"},
        {kItemPLLPIControl, kPinPLLPIControlSetPoint545In, L"pllpi pi-sp"},   // lower case, unlike the routing lines
        {kItemDissPIControl, kPinDissPIControlSetPoint543In, L"dissPI pi-sp"},
        {kItemKelvinPIController, kPinKelvinPIControllerSetPointIn, L"kelvinPI pi-sp"},
        {kItemZPIController, kPinZPIControllerControllerInput, L"topopi pi-sp"},
        {kItemSTMPI, kPinSTMPISetPointIn, L"stmpi pi-sp"},
        {kItemPLL, kPinLockin8101Input, L""},
        {kItemLockin8101, kPinDAC1Input, L""},   // not a controlled kind
    };
    CForthCommandGenerator generator;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_wstring(c.eTarget) + L"/" + std::to_wstring(c.eTargetPin));
        CModelItem<> sweep(DescriptorBuilder(kItem2DSweep).OutPin(kPin2DSweepFirstAxisOut));
        CModelItem<> target(DescriptorBuilder(c.eTarget).InPin(c.eTargetPin), 2);
        // ConnectItem returns 0 on success. Stopping here on failure matters, because an unwired
        // sweep also gives an empty name and would satisfy the last two rows for the wrong reason.
        ASSERT_EQ(CKzoItem::ConnectItem(sweep.get(), sweep->GetPinFromType(kPin2DSweepFirstAxisOut), target.get(),
                                        target->GetPinFromType(c.eTargetPin)),
                  0);
        EXPECT_EQ(generator.GetControlName(sweep.get(), kPin2DSweepFirstAxisOut), c.pszName);
    }
    // Covers an output pin that exists but has no wire, then a pin the item does not have at all;
    // both give an empty name.
    CModelItem<> lonely(DescriptorBuilder(kItem2DSweep).OutPin(kPin2DSweepFirstAxisOut));
    EXPECT_EQ(generator.GetControlName(lonely.get(), kPin2DSweepFirstAxisOut), L"");
    EXPECT_EQ(generator.GetControlName(lonely.get(), kPin2DSweepSecondAxisOut), L"");
}

// Holds a 2D sweep and two DACs that start unwired, so each test decides which axes are connected
// and sees how that changes the lines.
class ForthSweep2D : public ::testing::Test {
protected:
    // X FS and Y FS differ so that mixed-up axes show in the text: 10 appears as 1.e+001 for the
    // first axis, 5 as 5.e+000 for the second.
    ForthSweep2D()
        : sweep(DescriptorBuilder(kItem2DSweep)
                    .Param(100, L"X", KYV_R8, 1, 0.5)
                    .Range(-10.0, 10.0)
                    .Param(101, L"Y", KYV_R8, 1, -0.5)
                    .Range(-10.0, 10.0)
                    .Param(102, L"Speed", KYV_R8, 1, 2.0)
                    .Range(0.0, 100.0)
                    .Param(103, L"Mode", KYV_I4, 1, int32_t{1})
                    .Param(104, L"X FS", KYV_R8, 1, 10.0)
                    .Range(0.0, 100.0)
                    .Param(105, L"Y FS", KYV_R8, 1, 5.0)
                    .Range(0.0, 100.0)
                    .OutPin(kPin2DSweepFirstAxisOut)
                    .OutPin(kPin2DSweepSecondAxisOut)),
          dacX(DescriptorBuilder(kItemDAC1).InPin(kPinDAC1Input), 2),
          dacY(DescriptorBuilder(kItemDAC2).InPin(kPinDAC2Input), 3)
    {
    }

    // eIn must be the input pin the DAC was built with. As in any helper, a failed assertion
    // returns from here and the test body carries on.
    void Wire(CModelItem<>& dac, EKzoPinType eOut, EKzoPinType eIn)
    {
        ASSERT_EQ(CKzoItem::ConnectItem(sweep.get(), sweep->GetPinFromType(eOut), dac.get(), dac->GetPinFromType(eIn)),
                  0);
    }

    CModelItem<> sweep;
    CModelItem<> dacX;
    CModelItem<> dacY;
    CForthCommandGenerator generator;
};

// The order is fixed by the comparison: the DACs are plugged, their full scales set, the
// notification sent and the speed set before the destination line. The space that ends that last
// line is part of the expected text.
TEST_F(ForthSweep2D, ProcedureSweepsRelativeToItsDestination)
{
    Wire(dacX, kPin2DSweepFirstAxisOut, kPinDAC1Input);
    Wire(dacY, kPin2DSweepSecondAxisOut, kPinDAC2Input);
    CommandList list;
    generator.GetSweep2DCommands(sweep.get(), 1, list);
    EXPECT_EQ(list, (CommandList{L"dac-ch1 dac-ch2 sweep2D_plugdac", L"1.e+001 dac-ch1 phys/fs!",
                                 L"5.e+000 dac-ch2 phys/fs!", L"0 0 1012  send-notification",
                                 L"2.e+000 sweep2D_setspeed", L"sweep2D-sweep-rel dup 5.e-001 -5.e-001 sweep2D_setdest "}));
}

// With the second axis unwired, both the plug line and that axis's full scale disappear, but the
// destination still carries both coordinates, 0.5 and -0.5.
TEST_F(ForthSweep2D, OneWiredAxisGetsNoPlugLine)
{
    Wire(dacX, kPin2DSweepFirstAxisOut, kPinDAC1Input);
    CommandList list;
    generator.GetSweep2DCommands(sweep.get(), 1, list);
    EXPECT_EQ(list, (CommandList{L"1.e+001 dac-ch1 phys/fs!", L"0 0 1012  send-notification", L"2.e+000 sweep2D_setspeed",
                                 L"sweep2D-sweep-rel dup 5.e-001 -5.e-001 sweep2D_setdest "}));
}

// The plug line is repeated on each change, while full scales and notification stay out because
// neither was flagged or is needed for a change. Speed alone sends no destination, so nothing
// moves.
TEST_F(ForthSweep2D, PropertyChangeSendsOnlyWhatChangedAndMovesAtOnce)
{
    Wire(dacX, kPin2DSweepFirstAxisOut, kPinDAC1Input);
    Wire(dacY, kPin2DSweepSecondAxisOut, kPinDAC2Input);
    Stored(*sweep, 102).m_bModified = 1;
    CommandList list;
    generator.GetSweep2DCommands(sweep.get(), 0, list);
    EXPECT_EQ(list, (CommandList{L"dac-ch1 dac-ch2 sweep2D_plugdac", L"2.e+000 sweep2D_setspeed"}));
    EXPECT_EQ(Stored(*sweep, 102).m_bModified, 0);

    // Only Y is flagged, yet the destination line carries both coordinates, and it uses the set
    // word where a procedure uses the sweep word. The speed line is gone because the previous call
    // cleared its flag.
    Stored(*sweep, 101).m_bModified = 1;
    list.clear();
    generator.GetSweep2DCommands(sweep.get(), 0, list);
    EXPECT_EQ(list, (CommandList{L"dac-ch1 dac-ch2 sweep2D_plugdac", L"sweep2D-set-rel dup 5.e-001 -5.e-001 sweep2D_setdest "}));
}

// A conditional item: operand A with its code, the comparison, operand B.
class CCondition : public CModelItem<CActionCondition> {
public:
    // operandB arrives as a variant and is stored after the item is built, so a case can give it
    // any type.
    CCondition(int32_t nCode, int32_t nComparison, const KYVVARIANT& operandB)
        : CModelItem<CActionCondition>(DescriptorBuilder(kItemCondition)
                                           .Param(100, L"A", KYV_R8, 1, 0.0)
                                           .Referencing(false, true)
                                           .Param(101, L"Compare", KYV_I4, 1, nComparison)
                                           .Param(102, L"B", KYV_R8, 1, 0.0)
                                           .Referencing(false, true))
    {
        // The operand code goes into the extended value of parameter 100, not its plain value.
        // With code 0 the operand comes from the parameter's reference instead, if it has one.
        Stored(**this, 100).m_vtValueEx = KYVVARIANT(nCode);
        Stored(**this, 102).m_vtValue = operandB;
    }
};

TEST(ForthConditions, OperandsAndComparisonWordsByKind)
{
    struct Case {
        const char* pszName;
        int32_t nCode;
        int32_t nComparison;
        KYVVARIANT operandB;
        CommandList lines;
    };
    // Comparisons 0 to 5 are greater, less, at least, at most, equal and not equal. Operand A
    // decides the arithmetic: a float operand gets f-words and B in exponent form, an integer one
    // gets plain words and B rounded, so 2.6 becomes 3. At most is built from two tests: the
    // operands are duplicated, f< leaves a flag, -frot moves it below the operands, f= leaves a
    // second flag and or joins them. With 0.25 on both sides, f< is false, f= is true and the
    // result is true. Codes -8 and -9 are complete conditions, so comparison and B are ignored.
    const Case cases[] = {
        {"stop flag above 0", -2, 0, KYVVARIANT(0.0), {L"stopproc @", L"0", L">"}},
        {"handshake", -7, 4, KYVVARIANT(1.0), {L"LmqSHandshake @", L"1", L"="}},
        {"exception", -8, 3, KYVVARIANT(5.0), {L"Exceptioned?"}},
        {"fast abort of the base", -9, 0, KYVVARIANT(5.0), {L" swp-FastAborted?"}},
        {"at most, floats", kPinPLLOutput48, 3, KYVVARIANT(0.25),
         {L"d-src monitor", L"2.5e-001", L"f2dup", L"f<", L"-frot", L"f=", L"or"}},
        {"at least, floats", kPinPLLOutput48, 2, KYVVARIANT(0.25),
         {L"d-src monitor", L"2.5e-001", L"f2dup", L"f>", L"-frot", L"f=", L"or"}},
        {"not equal, floats", kPinPLLOutput48, 5, KYVVARIANT(1.0), {L"d-src monitor", L"1.e+000", L"f=", L"0="}},
        {"not equal, integers", kPinTTL9157Output420, 5, KYVVARIANT(1.0),
         {L"$40 EP2817-3 bitin", L"1", L"=", L"0="}},
        {"bit input at least", kPinTTL9151Output400, 2, KYVVARIANT(2.6),
         {L"$10 EP2817-1 bitin", L"3", L"2dup", L">", L"-rot", L"=", L"or"}},
        {"pixel stop without a window", -2, 6, KYVVARIANT(1.0), {L"stopproc @", L"1"}},
        {"comparison out of range", -3, 7, KYVVARIANT(1.0), {L"pauseproc @", L"1"}},
        // No operand: nothing to compare, the condition holds (a true flag), whatever the rest.
        {"no operand", 0, 1, KYVVARIANT(1.5), {L"-1"}},
        {"no operand, the default comparison", 0, 0, KYVVARIANT(0.0), {L"-1"}},
        {"operand code -1", -1, 4, KYVVARIANT(2.0), {L"-1"}},
    };
    CForthCommandGenerator generator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CCondition condition(c.nCode, c.nComparison, c.operandB);
        EXPECT_EQ(generator.GetConditionCommands(condition.get()), c.lines);
    }
    // No condition item at all gives an empty list, unlike an item without an operand, which gives
    // the true flag -1.
    EXPECT_TRUE(generator.GetConditionCommands(nullptr).empty());
    EXPECT_EQ(generator.GetConditionOperand(nullptr, nullptr), L"");
}

// Comparison 6 gets its word from the scan window parameter that operand B refers to: 172, 173 and
// 185 have one, 174 has none and ends after the operands.
TEST(ForthConditions, PixelStopWordsOfAScanWindowParameter)
{
    struct Case {
        int32_t nParamID;
        const wchar_t* pszWord;
    };
    const Case cases[] = {
        {172, L"isXCoordAPixelStop"}, {173, L"isYCoordAPixelStop"}, {185, L"isXCoordALinePixelStop"}, {174, nullptr}};
    CForthCommandGenerator generator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nParamID);
        CModelItem<> window(DescriptorBuilder(kItemScanAreaWindow).Param(c.nParamID, L"Stop", KYV_BOOL, 1, true), 9);
        CCondition condition(-2, 6, KYVVARIANT(0.0));
        ReferTo(*condition, 102, *window, c.nParamID);
        // The 1 is the window's true value read through the reference; B's own value is 0.0.
        CommandList expected{L"stopproc @", L"1"};
        if (c.pszWord != nullptr)
            expected.push_back(c.pszWord);
        EXPECT_EQ(generator.GetConditionCommands(condition.get()), expected);
    }
}

TEST(ForthConditions, LoopIndexCountsThePassesOfTheReferencedLoop)
{
    DescriptorBuilder loopKind(kItemLoop);
    loopKind.Param(100, L"Count", KYV_I4, 1, int32_t{10}).Param(101, L"Index", KYV_I4, 1, int32_t{0});
    CModelItem<CLoopItem> outermost(loopKind, 11);
    CModelItem<CLoopItem> third(loopKind, 12);
    CModelItem<CLoopItem> second(loopKind, 13);
    CModelItem<CLoopItem> innermost(loopKind, 14);
    // Each loop is placed inside the one before it, so counting outward from innermost gives
    // second, third and outermost.
    third->SetActionContainer(outermost.get());
    second->SetActionContainer(third.get());
    innermost->SetActionContainer(second.get());

    struct Case {
        CLoopItem* pLoop;
        const wchar_t* pszOperand;
    };
    // The text subtracts the Forth loop index from the referenced loop's count of 10, so an index
    // of 7 stands for 3. The index word depends on how many levels lie between the condition and
    // that loop: i, j, then k.
    const Case cases[] = {
        {innermost.get(), L"10 i -"},
        {second.get(), L"10 j -"},
        {third.get(), L"10 k -"},
        {outermost.get(), L"10 0 -"},   // three levels out: beyond the controller's loop words
    };
    CForthCommandGenerator generator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszOperand);
        CCondition condition(0, 0, KYVVARIANT(3.7));
        // The nesting depth is counted from the condition's own container, so it has to sit in the
        // innermost loop for that loop to be i.
        condition->SetActionContainer(innermost.get());
        ReferTo(*condition, 100, *c.pLoop, 101);
        int bInteger = 0;
        EXPECT_EQ(generator.GetConditionOperand(condition.get(), &bInteger), c.pszOperand);
        EXPECT_EQ(bInteger, 1);
        // A loop index is an integer operand, so 3.7 is rounded to 4 and compared with the plain
        // word.
        EXPECT_EQ(generator.GetConditionCommands(condition.get()), (CommandList{c.pszOperand, L"4", L">"}));
    }
}

// The same B of 2.0 is written as 2 or 2.e+000 depending on the type of the parameter A refers to,
// and the word changes from < to f< with it. A counter's value is written into the line as a
// number, 5 or 5.e-001, not fetched from a controller variable.
TEST(ForthConditions, ReferencedOperandComparesByTheReferredKind)
{
    CForthCommandGenerator generator;
    CModelItem<> counter(DescriptorBuilder(kItemCounter)
                             .Param(100, L"Count", KYV_I4, 1, int32_t{5})
                             .Param(101, L"Level", KYV_R8, 1, 0.5),
                         21);
    CCondition onInteger(0, 1, KYVVARIANT(2.0));
    ReferTo(*onInteger, 100, *counter, 100);
    EXPECT_EQ(generator.GetConditionCommands(onInteger.get()), (CommandList{L"5", L"2", L"<"}));
    CCondition onDouble(0, 1, KYVVARIANT(2.0));
    ReferTo(*onDouble, 100, *counter, 101);
    int bInteger = 0;
    EXPECT_EQ(generator.GetConditionOperand(onDouble.get(), &bInteger), L"5.e-001");
    EXPECT_EQ(bInteger, 0);
    EXPECT_EQ(generator.GetConditionCommands(onDouble.get()), (CommandList{L"5.e-001", L"2.e+000", L"f<"}));
}

}  // namespace
