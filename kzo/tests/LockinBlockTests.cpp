/*
 * Exercises the lock-in and piezo modulation blocks on small models put together from hand-built
 * descriptors. The helpers describe the blocks and their frequency sources, and the tests then
 * connect pins, change values or load XML and read the resulting parameters back. The recurring
 * rule is the slave frequency: parameter 108 becomes the block's own offset in 106.200 plus the
 * factor in 102 times the source's frequency. Connecting the reference input switches the labels,
 * the factor and its enabled state, and disconnecting switches them back. Other tests cover
 * procedure snapshots, signal units and gains, amplitude limits and the factory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <string>
#include <typeinfo>
#include <vector>

#include "kzo/blocks/CHDrive.h"
#include "kzo/blocks/LockinBlocks.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "kzo/tests/support/ItemXmlIO.h"
#include "kzo/tests/ItemParamHelpers.h"

namespace {

// Adds a composite whose value sits in sub-parameter 200 and whose rate sits in 201. The range and
// unit belong to sub-parameter 200, not to the composite itself, so they are written there
// directly.
void LockinTestComposite(DescriptorBuilder& builder, int32_t nID, const wchar_t* pszName, const wchar_t* pszUnit,
                         double dMin, double dMax)
{
    builder.Param(nID, pszName, KYV_COMPOSITE, 0);
    builder.SubParam(200, L"Value", KYV_R8, 1, 0.0).SubParam(201, L"Rate", KYV_R8, 1, 1.0);
    // LastParam must still be the composite at this point, so this has to run before another Param
    // call. The at() call throws if 200 has not been added yet.
    CKzoParamInfo& value = *builder.LastParam().m_pSubParamInfos->at(200);
    value.m_vtMinValue = KYVVARIANT(dMin);
    value.m_vtMaxValue = KYVVARIANT(dMax);
    value.m_strUnit = pszUnit;
}

// A lock-in of the current kernel as its palette entry describes it.
CClassRefPtr<CKzoItemInfo> LmqLockinDescriptor(EKzoItemType eType = kItemLmqLockin1)
{
    // Picks between the two sets of pin types. Every type other than kItemLmqLockin1 gets the pins
    // of the second lock-in.
    const bool b9343 = eType == kItemLmqLockin1;
    DescriptorBuilder builder(eType);
    builder.GeneralProperties();
    // The default 1 is the second option, which the snapshot test reads back as the text Relative.
    builder.Param(100, L"Mode", KYV_I4, 0, int32_t{1}).Options({L"Absolute", L"Relative"});
    builder.Param(101, L"Old Frequency", KYV_R8, 1, 0.0).Range(-1e9, 1e9);
    builder.Param(102, L"Harmonic", KYV_R8, 1, 0.0).Range(0.0, 100.0);
    // 101 and 103 take the frequency and phase of older files, whose values then move on to
    // 106.200 and 107.200.
    builder.Param(103, L"Old Phase", KYV_R8, 1, 0.0).Range(-360.0, 360.0);
    LockinTestComposite(builder, 106, L"Reference Frequency", L"Hz", -1e7, 1e7);
    LockinTestComposite(builder, 107, L"Phase Offset", L"deg", -360.0, 360.0);
    builder.Param(108, L"Actual Frequency", KYV_R8, 1, 0.0).Range(-1e9, 1e9);
    builder.InPin(b9343 ? kPinLmqLockin1SignalIn : kPinLmqLockin2SignalIn, L"Signal")
        .InPin(b9343 ? kPinLmqLockin1ReferenceIn : kPinLmqLockin2ReferenceIn, L"Reference");
    builder.OutPin(b9343 ? kPinLmqLockin1PhaseOut : kPinLmqLockin2PhaseOut, L"Phase")
        .OutPin(b9343 ? kPinLmqLockin1AmplitudeOut : kPinLmqLockin2AmplitudeOut, L"Amplitude");
    // The label given here is also the one the signal output must return to after its source is
    // disconnected.
    builder.OutPin(b9343 ? kPinLmqLockin1SignalOut : kPinLmqLockin2SignalOut, L"Signal Out")
        .OutPin(b9343 ? kPinLmqLockin1VpOut : kPinLmqLockin2VpOut, L"Vp");
    return builder.Build();
}

CClassRefPtr<CKzoItemInfo> PiezoModulationDescriptor()
{
    DescriptorBuilder builder(kItemPiezoModulation);
    builder.GeneralProperties();
    // The described minimum is -1, so a test that reads 0 knows the block itself raised it.
    LockinTestComposite(builder, 100, L"Amplitude", L"V", -1.0, 1.0);
    builder.Param(102, L"Harmonic", KYV_R8, 1, 0.0).Range(0.0, 100.0);
    // The wide range lets exponents such as -1 and 40 reach the block, where its own limits of 0
    // and 31 have to apply.
    builder.Param(104, L"Scale", KYV_I4, 1, int32_t{0}).Range(int32_t{-100}, int32_t{100});
    LockinTestComposite(builder, 106, L"Reference Frequency", L"Hz", -1e7, 1e7);
    LockinTestComposite(builder, 107, L"Phase Offset", L"deg", -360.0, 360.0);
    builder.Param(108, L"Actual Frequency", KYV_R8, 1, 0.0).Range(-1e9, 1e9);
    builder.InPin(kPinPiezoModulationReferenceIn, L"Reference")
        .OutPin(kPinPiezoModulationOutput1)
        .OutPin(kPinPiezoModulationOutput2);
    return builder.Build();
}

// A drive-like source: its frequency in 115.200, its reference output of the given pin type.
CHWPrimitive* LockinTestOscillator(CTestModel& model, EKzoItemType eType, EKzoPinType eOut, double dFrequency)
{
    // The result is a plain CHWPrimitive that merely carries the given item type. That lets the
    // tests separate blocks that go by the type of their source from blocks that need a real
    // CCHDrive.
    DescriptorBuilder builder(eType);
    // The frequency composite is 515 for the PLL type and 115 for any other type, and the same
    // choice is repeated when the value is set below.
    LockinTestComposite(builder, eType == kItemLmqPLL ? 515 : 115, L"Frequency", L"Hz", 0.0, 1e8);
    auto* pItem = model.Make<CHWPrimitive>(builder.OutPin(eOut).Build());
    SSenderInfo self{KZO_SENDER_SELF, -1};
    EXPECT_TRUE(pItem->SetDoublePropertyValue(200, dFrequency, &self, false, eType == kItemLmqPLL ? 515 : 115));
    return pItem;
}

// A channel drive of either type with the given frequency in 115.200.
CCHDrive* LockinTestDrive(CTestModel& model, EKzoItemType eType, double dFrequency)
{
    // Unlike the plain oscillator above, this makes a real CCHDrive, with the factor, master flag
    // and actual frequency parameters and the pin set of the chosen drive type.
    DescriptorBuilder builder(eType);
    builder.GeneralProperties();
    LockinTestComposite(builder, 115, L"Frequency", L"Hz", 0.0, 1e8);
    LockinTestComposite(builder, 116, L"Phase", L"deg", -360.0, 360.0);
    builder.Param(117, L"Actual Frequency", KYV_R8, 1, 0.0).Range(-1e9, 1e9);
    builder.Param(118, L"Harmonic Factor", KYV_R8, 1, 0.0).Range(0.0, 100.0);
    builder.Param(119, L"Master", KYV_BOOL, 2, false);
    const bool bFirst = eType == kItemCHDrive1;
    // The two drive types use separate pin types, so a test must ask for a pin of the type it
    // built: output 558 on the first drive, 560 on the second.
    for (const EKzoPinType ePin :
         bFirst ? std::vector<EKzoPinType>{kPinCHDrive1Input703, kPinCHDrive1Input705, kPinCHDrive1Input707,
                                           kPinCHDrive1Input711, kPinCHDrive1Input715}
                : std::vector<EKzoPinType>{kPinCHDrive2Input717, kPinCHDrive2Input719, kPinCHDrive2Input721,
                                           kPinCHDrive2Input725, kPinCHDrive2Input729})
        builder.InPin(ePin);
    for (const EKzoPinType ePin :
         bFirst ? std::vector<EKzoPinType>{kPinCHDrive1Output512, kPinCHDrive1Output558, kPinCHDrive1Output610}
                : std::vector<EKzoPinType>{kPinCHDrive2Output516, kPinCHDrive2Output560, kPinCHDrive2Output612})
        builder.OutPin(ePin);
    auto* pDrive = model.Make<CCHDrive>(builder.Build());
    SSenderInfo self{KZO_SENDER_SELF, -1};
    EXPECT_TRUE(pDrive->SetDoublePropertyValue(200, dFrequency, &self, false, 115));
    return pDrive;
}

// Without a composite ID the default of -1 addresses a top-level parameter. With one, nID names
// the sub-parameter inside that composite.
double LockinTestValue(CKzoItem& item, int32_t nID, int32_t nCompositeID = -1)
{
    CKzoParam param;
    // A failed read marks the test as failed but does not stop it, so the conversion below still
    // runs.
    EXPECT_TRUE(item.GetProperty(nID, param, nCompositeID));
    return param.m_vtValue.GetValue<double>();
}

// Reads the name from the live item and not from the descriptor, because connecting a reference
// renames 106 and 107.
std::wstring LockinTestControlName(CKzoItem& item, int32_t nID)
{
    return ExpectParam(item, nID).m_strName;
}

// Tests only the disabled bit, so other control state bits do not affect the answer.
bool LockinTestEnabled(CKzoItem& item, int32_t nID)
{
    return (ExpectParam(item, nID).m_dwControlState & KZO_PARAM_DISABLED) == 0;
}

void LockinTestRead(CKzoItem& item, std::wstring xml)
{
    FakeIHLFile file;
    file.SetFlag(1);
    ReadItemXml(item, std::move(xml), file);
}

} // namespace

// Runs one lock-in through connecting, an offset change and disconnecting, and checks the factor,
// labels and actual frequency after each step.
TEST(LockinBlocks, SlaveModeFollowsADriveOnTheReferenceInput)
{
    struct Case {
        double dFactorBefore;
        double dFactorInSlave;
    };
    // A factor of 3 set beforehand is kept when the drive is connected, while a factor of 0
    // becomes 1. With 0 the drive's frequency would drop out of the sum.
    for (const Case c : {Case{3.0, 3.0}, Case{0.0, 1.0}}) {
        SCOPED_TRACE(c.dFactorBefore);
        CTestModel model;
        auto* pLockin = model.Make<CLmqLockin>(LmqLockinDescriptor());
        EXPECT_FALSE(LockinTestEnabled(*pLockin, 102));
        SSenderInfo self{KZO_SENDER_SELF, -1};
        ASSERT_TRUE(pLockin->SetDoublePropertyValue(102, c.dFactorBefore, &self));
        // While the lock-in is on its own this is its reference frequency. Once it is a slave, the
        // same parameter counts as the offset from the drive.
        ASSERT_TRUE(pLockin->SetDoublePropertyValue(200, 10.0, &self, false, 106));
        CHWPrimitive* pDrive = LockinTestOscillator(model, kItemCHDrive1, 558, 1000.0);
        CKzoPin* pRef = pDrive->GetOutputPinFromType(kPinCHDrive1Output558);
        ASSERT_EQ(CKzoItem::ConnectItem(pDrive, pRef, pLockin, pLockin->GetRefInPin()), 0);
        EXPECT_TRUE(pLockin->IsSlaveOscillator());
        EXPECT_EQ(LockinTestValue(*pLockin, 102), c.dFactorInSlave);
        EXPECT_TRUE(LockinTestEnabled(*pLockin, 102));
        EXPECT_EQ(LockinTestControlName(*pLockin, 106), L"Frequency Offset");
        EXPECT_EQ(LockinTestControlName(*pLockin, 107), L"Relative Phase Offset");
        // For the two cases this gives 10 + 3 * 1000 = 3010 and 10 + 1 * 1000 = 1010.
        EXPECT_DOUBLE_EQ(LockinTestValue(*pLockin, 108), 10.0 + c.dFactorInSlave * 1000.0);

        // An operator's new offset recomputes the actual frequency.
        int nOperator = 0;
        // The address of a local variable serves as the identity of an outside sender, as opposed
        // to the KZO_SENDER_SELF used for the setup.
        SSenderInfo op = SSenderInfo::FromPointer(&nOperator);
        pLockin->SetDoublePropertyValue(200, 20.0, &op, false, 106);
        EXPECT_DOUBLE_EQ(LockinTestValue(*pLockin, 108), 20.0 + c.dFactorInSlave * 1000.0);

        // Disconnecting resets the factor to 0 even where it was 3 before the connection, and
        // disables it again. The 20 entered as an offset stays and is now the whole frequency.
        CKzoItem::RemoveConnection(pDrive, pRef, pLockin, pLockin->GetRefInPin());
        EXPECT_EQ(LockinTestValue(*pLockin, 102), 0.0);
        EXPECT_FALSE(LockinTestEnabled(*pLockin, 102));
        EXPECT_EQ(LockinTestControlName(*pLockin, 106), L"Reference Frequency");
        EXPECT_EQ(LockinTestControlName(*pLockin, 107), L"Phase Offset");
        EXPECT_DOUBLE_EQ(LockinTestValue(*pLockin, 108), 20.0);
    }
}

// Covers three reference sources in turn: a foreign item with a reference pin type, a drive with
// an unrelated pin type, and the PLL block.
TEST(LockinBlocks, OtherReferenceSourcesLeaveTheLockinOnItsOwn)
{
    CTestModel model;
    auto* pLockin = model.Make<CLmqLockin>(LmqLockinDescriptor(kItemLmqLockin2));
    SSenderInfo self{KZO_SENDER_SELF, -1};
    ASSERT_TRUE(pLockin->SetDoublePropertyValue(200, 10.0, &self, false, 106));

    // A reference pin type from an item that is no oscillator: labels change, frequency stays.
    CHWPrimitive* pOther = LockinTestOscillator(model, 5005, 560, 1000.0);
    ASSERT_EQ(CKzoItem::ConnectItem(pOther, pOther->GetOutputPinFromType(kPinCHDrive2Output560), pLockin,
                                    pLockin->GetRefInPin()),
              0);
    EXPECT_FALSE(pLockin->IsSlaveOscillator());
    // The direct call shows that the calculation itself leaves out the source's 1000 Hz, so the
    // block's own 10 Hz remains.
    pLockin->UpdateActualFrequency();
    EXPECT_DOUBLE_EQ(LockinTestValue(*pLockin, 108), 10.0);

    // A drive's pin of another type changes no label.
    auto* pSecond = model.Make<CLmqLockin>(LmqLockinDescriptor(kItemLmqLockin2));
    // Here the item type is right and the pin type 30 is not, the reverse of the case above.
    CHWPrimitive* pDrive = LockinTestOscillator(model, kItemCHDrive2, 30, 1000.0);
    ASSERT_EQ(
        CKzoItem::ConnectItem(pDrive, pDrive->GetOutputPinFromType(kTestPinOut30), pSecond, pSecond->GetRefInPin()), 0);
    EXPECT_EQ(LockinTestControlName(*pSecond, 106), L"Reference Frequency");
    EXPECT_EQ(LockinTestControlName(*pSecond, 107), L"Phase Offset");
    EXPECT_FALSE(LockinTestEnabled(*pSecond, 102));

    // The PLL block is an oscillator too, its frequency in 515.
    auto* pThird = model.Make<CLmqLockin>(LmqLockinDescriptor(kItemLmqLockin1));
    CHWPrimitive* pPLL = LockinTestOscillator(model, kItemLmqPLL, 594, 500.0);
    ASSERT_EQ(CKzoItem::ConnectItem(pPLL, pPLL->GetOutputPinFromType(kPinLmqPLLReferenceOutput), pThird,
                                    pThird->GetRefInPin()),
              0);
    // The offset is 0 and the factor rises from 0 to 1 on connecting, so the result is 0 + 1 *
    // 500.
    EXPECT_DOUBLE_EQ(LockinTestValue(*pThird, 108), 500.0);
}

TEST(LockinBlocks, OlderFileFrequencyAndPhaseMoveToTheirControls)
{
    CTestModel model;
    auto* pLockin = model.Make<CLmqLockin>(LmqLockinDescriptor());
    // The XML names only the old parameters 101 and 103, so the values found in 106.200 and
    // 107.200 can only have come from the move after reading.
    LockinTestRead(*pLockin, L"<Item><Properties><Property Id=\"101\" Type=\"Value\" Value=\"12500\"/>"
                             L"<Property Id=\"103\" Type=\"Value\" Value=\"45\"/></Properties></Item>");
    EXPECT_DOUBLE_EQ(LockinTestValue(*pLockin, 200, 106), 12500.0);
    EXPECT_DOUBLE_EQ(LockinTestValue(*pLockin, 200, 107), 45.0);
}

// Between start and stop of a procedure, GetLockinInfo hands out the values taken at the start
// unless its second argument asks for fresh ones.
TEST(LockinBlocks, SnapshotIsTakenOncePerProcedure)
{
    CTestModel model;
    auto* pLockin = model.Make<CLmqLockin>(LmqLockinDescriptor());
    SSenderInfo self{KZO_SENDER_SELF, -1};
    ASSERT_TRUE(pLockin->SetDoublePropertyValue(200, 100.0, &self, false, 106));
    ASSERT_TRUE(pLockin->SetDoublePropertyValue(200, 30.0, &self, false, 107));
    pLockin->OnProcedureStart();
    tagLockinInfo first;
    pLockin->GetLockinInfo(first, false);
    EXPECT_EQ(first.nSlave, 0);
    EXPECT_EQ(first.dFrequency, 100.0);
    // The cut-off fields carry the phase offset here: 30 comes from 107.200 and its unit is deg.
    EXPECT_EQ(first.dCutOffFrequency, 30.0);
    EXPECT_EQ(first.strPhaseOffset, L"Relative");
    EXPECT_EQ(first.strFrequencyUnit, L"Hz");
    EXPECT_EQ(first.strCutOffFrequencyUnit, L"deg");

    // This change comes after the start, so the unrefreshed call below must still report 100.
    ASSERT_TRUE(pLockin->SetDoublePropertyValue(200, 200.0, &self, false, 106));
    tagLockinInfo second;
    pLockin->GetLockinInfo(second, false);
    EXPECT_EQ(second.dFrequency, 100.0);
    tagLockinInfo refreshed;
    // With true the live 200 is returned, but the stored snapshot is not replaced: the next call
    // with false gives 100 again.
    pLockin->GetLockinInfo(refreshed, true);
    EXPECT_EQ(refreshed.dFrequency, 200.0);
    pLockin->GetLockinInfo(second, false);
    EXPECT_EQ(second.dFrequency, 100.0);

    // Stopping drops the snapshot, so even a call with false now reads the live value.
    pLockin->OnProcedureStop();
    pLockin->GetLockinInfo(second, false);
    EXPECT_EQ(second.dFrequency, 200.0);
}

// Follows the unit, gain and label of a signal source through connecting, a later change and
// disconnecting. Three outputs take them over, while the phase output stays in degrees.
TEST(LockinBlocks, SignalSourcePresentationReachesTheOutputs)
{
    CTestModel model;
    auto* pLockin = model.Make<CLmqLockin>(LmqLockinDescriptor());
    CKzoPin* pPhase = pLockin->GetOutputPinFromType(kPinLmqLockin1PhaseOut);
    CKzoPin* pAmplitude = pLockin->GetOutputPinFromType(kPinLmqLockin1AmplitudeOut);
    CKzoPin* pSignal = pLockin->GetOutputPinFromType(kPinLmqLockin1SignalOut);
    CKzoPin* pSecond = pLockin->GetOutputPinFromType(kPinLmqLockin1VpOut);
    EXPECT_EQ(pPhase->GetUnit(), L"deg");
    EXPECT_EQ(pAmplitude->GetUnit(), L"Vp");
    EXPECT_EQ(pSecond->GetUnit(), L"Vp");
    // The phase output starts with a gain of 180, while the signal output starts with 1.
    EXPECT_EQ(pPhase->GetGain(), 180.0f);
    EXPECT_EQ(pSignal->GetGain(), 1.0f);

    auto* pSource = model.Make<CHWPrimitive>(DescriptorBuilder(kTestKindE).OutPin(kTestPinOut30).Build());
    CKzoPin* pOut = pSource->GetOutputPinFromType(kTestPinOut30);
    // The source pin is set up before the connection is made, so the checks after ConnectItem show
    // what connecting alone carries over.
    pOut->SetUnit(L"nA");
    pOut->SetLabel(L"Current");
    pOut->SetGain(4.0f);
    CKzoPin* pIn = pLockin->GetInputPinFromType(kPinLmqLockin1SignalIn);
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pOut, pLockin, pIn), 0);
    for (CKzoPin* pPin : {pSignal, pAmplitude, pSecond}) {
        EXPECT_EQ(pPin->GetUnit(), L"nA");
        EXPECT_EQ(pPin->GetGain(), 4.0f);
    }
    EXPECT_EQ(pSignal->GetLabel(), L"Current");
    EXPECT_EQ(pPhase->GetUnit(), L"deg");

    // The source changes while it is connected, and the three outputs must follow without a new
    // connection.
    pOut->SetUnit(L"pA", true, true, nullptr);
    for (CKzoPin* pPin : {pSignal, pAmplitude, pSecond})
        EXPECT_EQ(pPin->GetUnit(), L"pA");

    CKzoItem::RemoveConnection(pSource, pOut, pLockin, pIn);
    // The units after disconnecting are not simply the starting ones. The amplitude output returns
    // to Vp, while the second output began with Vp and ends with V.
    EXPECT_EQ(pSignal->GetUnit(), L"V");
    EXPECT_EQ(pSignal->GetLabel(), L"Signal Out");
    EXPECT_EQ(pAmplitude->GetUnit(), L"Vp");
    EXPECT_EQ(pSecond->GetUnit(), L"V");
    EXPECT_EQ(pSecond->GetGain(), 1.0f);

    std::list<CKzoPin*> pins;
    pLockin->GetMonitorablePins(&pins);
    // List equality includes the order, so phase and amplitude have to come first, followed by the
    // signal output and the second output.
    EXPECT_EQ(pins, (std::list<CKzoPin*>{pPhase, pAmplitude, pSignal, pSecond}));
    std::list<CKzoPin*> watched;
    pLockin->GetWatchableChannels(watched);
    EXPECT_EQ(watched, (std::list<CKzoPin*>{pPhase, pAmplitude}));
    EXPECT_TRUE(pLockin->IsCompilingRequired(100, CKzoParam(), -1));
    EXPECT_FALSE(pLockin->IsPIControlItem());
}

// The CLockin class takes the source's gain once, at connection time, but keeps following its unit
// afterwards.
TEST(LockinBlocks, EarlierLockinFollowsLabelAndUnitButNotGain)
{
    CTestModel model;
    auto* pLockin = model.Make<CLockin>(DescriptorBuilder(kItemLockin8369)
                                            .InPin(kPinLockin8369Input)
                                            .OutPin(kPinLockin8369PhaseOut)
                                            .OutPin(kPinLockin8369AmplitudeOut)
                                            .OutPin(kPinLockin8369SignalOut, L"Signal Out")
                                            .OutPin(kPinLockin8369Output)
                                            .Build());
    EXPECT_EQ(pLockin->GetOutputPinFromType(kPinLockin8369Output)->GetUnit(), L"Hz");
    auto* pSource = model.Make<CHWPrimitive>(DescriptorBuilder(kTestKindF).OutPin(kTestPinOut30).Build());
    CKzoPin* pOut = pSource->GetOutputPinFromType(kTestPinOut30);
    pOut->SetUnit(L"nA");
    pOut->SetGain(2.0f);
    CKzoPin* pSignal = pLockin->GetOutputPinFromType(kPinLockin8369SignalOut);
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pOut, pLockin, pLockin->GetInputPinFromType(kPinLockin8369Input)), 0);
    EXPECT_EQ(pSignal->GetUnit(), L"nA");
    EXPECT_EQ(pSignal->GetGain(), 2.0f);
    // Both setters are called in the same form on the connected source pin. Only the unit change
    // arrives: the gain stays at the 2 copied on connecting, although the source now has 8.
    pOut->SetGain(8.0f, true, true, nullptr);
    pOut->SetUnit(L"pA", true, true, nullptr);
    EXPECT_EQ(pSignal->GetGain(), 2.0f);
    EXPECT_EQ(pSignal->GetUnit(), L"pA");
    // Removing the connection restores the unit V, a gain of 1 and the label from the descriptor.
    CKzoItem::RemoveConnection(pSource, pOut, pLockin, pLockin->GetInputPinFromType(kPinLockin8369Input));
    EXPECT_EQ(pSignal->GetUnit(), L"V");
    EXPECT_EQ(pSignal->GetGain(), 1.0f);
    EXPECT_EQ(pSignal->GetLabel(), L"Signal Out");
}

TEST(LockinBlocks, PiezoModulationLimitsItsAmplitudeByTheExponent)
{
    struct Case {
        int32_t n;
        double dMax;
    };
    // The maximum is 2 to the power of -n, with n held between 0 and 31. So 3 gives 1/8 = 0.125,
    // -1 counts as 0 and gives 1, and 40 gives the same limit as 31.
    const Case cases[] = {{3, 0.125}, {0, 1.0}, {-1, 1.0}, {40, std::ldexp(1.0, -31)}, {31, std::ldexp(1.0, -31)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        CTestModel model;
        auto* pPiezo = model.Make<CPiezoModulation>(PiezoModulationDescriptor());
        int nOperator = 0;
        SSenderInfo op = SSenderInfo::FromPointer(&nOperator);
        ASSERT_TRUE(pPiezo->SetIntPropertyValue(104, c.n, &op));
        CKzoParam value;
        // The limits are read from the live sub-parameter 100.200. Its minimum must be 0 although
        // the descriptor says -1.
        ASSERT_TRUE(pPiezo->GetProperty(200, value, 100));
        EXPECT_EQ(value.m_vtMin.GetValue<double>(), 0.0);
        EXPECT_DOUBLE_EQ(value.m_vtMax.GetValue<double>(), c.dMax);
        EXPECT_TRUE(std::isfinite(value.m_vtMax.GetValue<double>()));
    }
}

// Unlike the lock-in, the piezo block does not keep a factor set before the connection. It also
// needs its source to be a real channel drive before it takes over a frequency.
TEST(LockinBlocks, PiezoModulationSlavesToAnyDriveRegardlessOfItsFactor)
{
    CTestModel model;
    auto* pPiezo = model.Make<CPiezoModulation>(PiezoModulationDescriptor());
    SSenderInfo self{KZO_SENDER_SELF, -1};
    ASSERT_TRUE(pPiezo->SetDoublePropertyValue(102, 3.0, &self));
    CCHDrive* pDrive = LockinTestDrive(model, kItemCHDrive2, 100.0);
    CKzoPin* pRef = pDrive->GetOutputPinFromType(kPinCHDrive2Output560);
    ASSERT_EQ(CKzoItem::ConnectItem(pDrive, pRef, pPiezo, pPiezo->GetInputPinFromType(kPinPiezoModulationReferenceIn)),
              0);
    // The factor was 3 and is set to 1 on connecting, where a lock-in would have kept the 3.
    EXPECT_EQ(LockinTestValue(*pPiezo, 102), 1.0);
    EXPECT_TRUE(LockinTestEnabled(*pPiezo, 102));
    EXPECT_EQ(LockinTestControlName(*pPiezo, 106), L"Frequency Offset");
    pPiezo->UpdateActualFrequency();
    // The offset is 0 and the factor 1, so the drive's 100 Hz comes through unchanged.
    EXPECT_DOUBLE_EQ(LockinTestValue(*pPiezo, 108), 100.0);
    CKzoItem::RemoveConnection(pDrive, pRef, pPiezo, pPiezo->GetInputPinFromType(kPinPiezoModulationReferenceIn));
    EXPECT_EQ(LockinTestValue(*pPiezo, 102), 0.0);
    EXPECT_FALSE(LockinTestEnabled(*pPiezo, 102));

    // An item of a drive's type that is no channel drive lends it no frequency.
    auto* pOther = model.Make<CPiezoModulation>(PiezoModulationDescriptor());
    // This source has the type and the pin of the second drive but is a plain CHWPrimitive. The
    // lock-in accepts such an item as its oscillator, while the piezo block adds nothing from it
    // and stays at 0.
    CHWPrimitive* pStandIn = LockinTestOscillator(model, kItemCHDrive2, 560, 100.0);
    ASSERT_EQ(CKzoItem::ConnectItem(pStandIn, pStandIn->GetOutputPinFromType(kPinCHDrive2Output560), pOther,
                                    pOther->GetInputPinFromType(kPinPiezoModulationReferenceIn)), 0);
    pOther->UpdateActualFrequency();
    EXPECT_DOUBLE_EQ(LockinTestValue(*pOther, 108), 0.0);

    std::list<CKzoPin*> pins;
    pPiezo->GetMonitorablePins(&pins);
    EXPECT_EQ(pins, (std::list<CKzoPin*>{pPiezo->GetOutputPinFromType(kPinPiezoModulationOutput1),
                                         pPiezo->GetOutputPinFromType(kPinPiezoModulationOutput2)}));
}

TEST(LockinBlocks, PiezoModulationFromAFileNeverKeepsANegativeMinimum)
{
    CTestModel model;
    auto* pPiezo = model.Make<CPiezoModulation>(PiezoModulationDescriptor());
    // The stored minimum of -0.75 must be replaced by 0 on loading, while the stored value 0.5
    // lies inside the new range and is kept.
    LockinTestRead(*pPiezo, L"<Item><Properties><Property Id=\"100\"><CompositeProperties><Property Id=\"200\" Type=\"Value\""
                            L" Value=\"0.5\" MinValue=\"-0.75\" MaxValue=\"1\"/></CompositeProperties></Property>"
                            L"</Properties></Item>");
    CKzoParam value;
    ASSERT_TRUE(pPiezo->GetProperty(200, value, 100));
    EXPECT_EQ(value.m_vtMin.GetValue<double>(), 0.0);
    EXPECT_EQ(value.m_vtValue.GetValue<double>(), 0.5);

    // The same element gives a plain block the stored negative minimum.
    auto* pPlain = model.Make<CHWPrimitive>(PiezoModulationDescriptor());
    LockinTestRead(*pPlain, L"<Item><Properties><Property Id=\"100\"><CompositeProperties><Property Id=\"200\" Type=\"Value\""
                            L" Value=\"0.5\" MinValue=\"-0.75\" MaxValue=\"1\"/></CompositeProperties></Property>"
                            L"</Properties></Item>");
    ASSERT_TRUE(pPlain->GetProperty(200, value, 100));
    EXPECT_EQ(value.m_vtMin.GetValue<double>(), -0.75);
}

TEST(LockinBlockFactory, EachLockinTypeBuildsItsClass)
{
    struct Case {
        EKzoItemType eType;
        // A lambda without captures converts to this plain function pointer. Its typeid comparison
        // on the dereferenced item looks at the exact dynamic class, so a class derived from the
        // expected one would fail.
        bool (*isClass)(CKzoItem*);
    };
    const Case cases[] = {
        {kItemLockin8101, [](CKzoItem* p) { return typeid(*p) == typeid(CLockin); }},
        {kItemLockin8369, [](CKzoItem* p) { return typeid(*p) == typeid(CLockin); }},
        {kItemLockin8627, [](CKzoItem* p) { return typeid(*p) == typeid(CLockin); }},
        {kItemLmqLockin1, [](CKzoItem* p) { return typeid(*p) == typeid(CLmqLockin); }},
        {kItemLmqLockin2, [](CKzoItem* p) { return typeid(*p) == typeid(CLmqLockin); }},
        {kItemPiezoModulation, [](CKzoItem* p) { return typeid(*p) == typeid(CPiezoModulation); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eType);
        // The descriptor has no pins, so each class must also be constructible without them. The
        // item is declared after info and is therefore destroyed before it.
        auto info = DescriptorBuilder(c.eType).GeneralProperties().Build();
        auto item = CKzoItemManager::Instance()->CreateItem(info.get());
        ASSERT_TRUE(item);
        EXPECT_TRUE(c.isClass(item.get()));
    }
}

// Calls the update function directly on the drive's output pin and checks that it reaches both
// connected slaves, each with its own factor.
TEST(LockinBlocks, SlavesFollowTheirOscillatorsNewFrequency)
{
    CTestModel model;
    CCHDrive* pDrive = LockinTestDrive(model, kItemCHDrive1, 1000.0);
    CKzoPin* pRef = pDrive->GetOutputPinFromType(kPinCHDrive1Output558);
    auto* pLockin = model.Make<CLmqLockin>(LmqLockinDescriptor());
    auto* pPiezo = model.Make<CPiezoModulation>(PiezoModulationDescriptor());
    // This lock-in is never connected and must stay at 0, which shows that the update goes only to
    // blocks on the pin.
    auto* pOther = model.Make<CLmqLockin>(LmqLockinDescriptor());
    ASSERT_EQ(CKzoItem::ConnectItem(pDrive, pRef, pLockin, pLockin->GetRefInPin()), 0);
    ASSERT_EQ(CKzoItem::ConnectItem(pDrive, pRef, pPiezo, pPiezo->GetInputPinFromType(kPinPiezoModulationReferenceIn)),
              0);
    SSenderInfo self{KZO_SENDER_SELF, -1};
    // The factor is set after connecting, since connecting would already have turned the initial 0
    // into 1.
    ASSERT_TRUE(pLockin->SetDoublePropertyValue(102, 2.0, &self));

    ASSERT_TRUE(pDrive->SetDoublePropertyValue(200, 3000.0, &self, false, 115));
    UpdateSlaveOscillatorsFrequency(pRef);
    // The lock-in gets 2 * 3000 = 6000 and the piezo block, with its factor of 1, gets 3000.
    EXPECT_DOUBLE_EQ(LockinTestValue(*pLockin, 108), 6000.0);
    EXPECT_DOUBLE_EQ(LockinTestValue(*pPiezo, 108), 3000.0);
    EXPECT_DOUBLE_EQ(LockinTestValue(*pOther, 108), 0.0);
    // A null pin has to be accepted, and the call only needs to return.
    UpdateSlaveOscillatorsFrequency(nullptr);
}

// The same chain without a direct update call: an operator's change on the drive must reach both
// slaves by itself.
TEST(LockinBlocks, ChannelDriveCarriesItsSlaveLockinAlong)
{
    CTestModel model;
    // Starting at 0 Hz makes sure that the 2500 found in the slaves comes from the later change
    // and not from connecting.
    auto* pDrive = LockinTestDrive(model, kItemCHDrive1, 0.0);
    auto* pLockin = model.Make<CLmqLockin>(LmqLockinDescriptor());
    auto* pPiezo = model.Make<CPiezoModulation>(PiezoModulationDescriptor());
    CKzoPin* pRef = pDrive->GetOutputPinFromType(kPinCHDrive1Output558);
    ASSERT_EQ(CKzoItem::ConnectItem(pDrive, pRef, pLockin, pLockin->GetRefInPin()), 0);
    ASSERT_EQ(CKzoItem::ConnectItem(pDrive, pRef, pPiezo, pPiezo->GetInputPinFromType(kPinPiezoModulationReferenceIn)),
              0);
    // Having slaves on its reference output makes the drive a master.
    ASSERT_TRUE(pDrive->IsMasterOscillator());

    int nOperator = 0;
    SSenderInfo op = SSenderInfo::FromPointer(&nOperator);
    ASSERT_TRUE(pDrive->SetDoublePropertyValue(200, 2500.0, &op, false, 115));
    EXPECT_DOUBLE_EQ(LockinTestValue(*pLockin, 108), 2500.0);
    EXPECT_DOUBLE_EQ(LockinTestValue(*pPiezo, 108), 2500.0);
}
