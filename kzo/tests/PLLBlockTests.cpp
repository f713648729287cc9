/*
 * Exercises the PLL block on a model made in memory, mostly from a descriptor built by
 * PLLTestInfo, and at the end from the delivered palette entry. Tests write parameters through
 * SetProperty, either as a file load does or as an operator does, then read back the values,
 * limits, units, names and disabled bits that the block derives from them. Others drive it from
 * outside, through connected pins, a digital excitation or replies of a fake controller.
 * KzoInterface is process-wide state, so the tests that register a fake destroy the interface
 * before and after, and let the model die in an inner scope first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "kzo/blocks/BasicSignalBlocks.h"
#include "kzo/blocks/LmqPLLItem.h"
#include "kzo/items/Signal.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/DeliveredEntryChecks.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"

namespace {

// Builds the descriptor that most tests here share. The values are chosen to be told apart: a
// summary or a limit that picks up the wrong parameter shows a wrong number or unit. Changing a
// default or the order of an id list changes expected numbers in several tests.
CClassRefPtr<CKzoItemInfo> PLLTestInfo()
{
    DescriptorBuilder builder(kItemLmqPLL);
    builder.GeneralProperties();
    builder.Param(109, L"Mode", KYV_I4, 0, int32_t{2}).Options({L"Amplitude", L"Frequency", L"Both"});
    builder.Param(506, L"Divider 1", KYV_I4, 1, int32_t{0}).Range(int32_t{-2000000000}, int32_t{2000000000});
    builder.Param(511, L"Divider 2", KYV_I4, 1, int32_t{0}).Range(int32_t{-2000000000}, int32_t{2000000000});
    builder.Param(519, L"Master", KYV_BOOL, 2, true);
    builder.Param(600, L"Cut-off", KYV_I4, 0, int32_t{1}).Options({L"1 kHz", L"10 kHz"});
    builder.Param(602, L"Harmonic", KYV_R8, 1, 3.0).Range(-1.0e9, 1.0e9);
    // Composites give their value member; plain parameters their value.
    double dValue = 10.0;
    // The order of this list fixes the defaults: 510 gets 10, 515 gets 11, 606 gets 12 and so on
    // up to 702 with 21. Composites carry the number in sub-parameter 200, with sub-parameter 201
    // at 1.0.
    for (int32_t nID : {510, 515, 606, 607, 803, 804, 801, 802, 703, 704, 701, 702}) {
        const bool bComposite = nID == 510 || nID == 515 || nID == 606 || nID == 607 || nID == 801 || nID == 802 ||
                                nID == 701 || nID == 702;
        if (bComposite)
            builder.Param(nID, L"P" + std::to_wstring(nID), KYV_COMPOSITE, 0)
                .SubParam(200, L"Value", KYV_R8, 1, dValue)
                .SubParam(201, L"Rate", KYV_R8, 1, 1.0);
        else
            builder.Param(nID, L"P" + std::to_wstring(nID), KYV_R8, 1, dValue).Range(-1.0e9, 1.0e9);
        dValue += 1.0;
    }
    // These composites start at 5.0, so a test that finds another value, such as the 0.0 expected
    // in 516, knows that the block wrote it.
    for (int32_t nID : {501, 507, 516, 700, 800})
        builder.Param(nID, L"P" + std::to_wstring(nID), KYV_COMPOSITE, 0)
            .SubParam(200, L"Value", KYV_R8, 1, 5.0)
            .SubParam(201, L"Rate", KYV_R8, 1, 1.0);
    // Starting at 0.0 makes values set by the block's own initialisation visible, for instance 1.0
    // in 518 and 50000000 in 815.
    for (int32_t nID : {500, 513, 514, 517, 518, 608, 712, 713, 715, 720, 721, 722, 723, 812, 813, 815})
        builder.Param(nID, L"P" + std::to_wstring(nID), KYV_R8, 1, 0.0).Range(-1.0e9, 1.0e9);
    for (int32_t nID : {714, 814})
        builder.Param(nID, L"Tip " + std::to_wstring(nID), KYV_I4, 0, int32_t{0}).Options({L"0", L"1", L"2", L"3", L"4"});
    for (int32_t nID : {100, 116, 502, 503, 505})
        builder.Param(nID, L"P" + std::to_wstring(nID), KYV_I4, 1, int32_t{0}).Range(int32_t{-100}, int32_t{100});
    // Needs a range that includes 0, 1 and 2, the values later tests use to lock and unlock 510.
    builder.Param(520, L"Amplitude Mode", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{5});
    for (EKzoPinType ePin : {kPinLmqPLLDriveAmplitudeIn, kPinLmqPLLOscillationAmplitudeIn, kPinLmqPLLSecondAmplitudeIn,
                             kPinLmqPLLReferenceInput, kPinLmqPLLSignalInput, kPinLmqPLLDissipationInputUnitIn,
                             kPinLmqPLLDissipationInput, kPinLmqPLLPLLInput})
        builder.InPin(ePin);
    for (EKzoPinType ePin : {kPinLmqPLLDriveOutput, kPinLmqPLLReferenceOutput, kPinLmqPLLAmplitudeOut,
                             kPinLmqPLLPhaseOut, kPinLmqPLLSignalVoltageOutput, kPinLmqPLLAmplitude2Out,
                             kPinLmqPLLDissipationOutput, kPinLmqPLLFrequencyShiftOut, kPinLmqPLLAuxiliaryOutput})
        builder.OutPin(ePin);
    auto info = builder.Build();
    // The sub-parameters were added without a range, so wide limits are put in after Build to keep
    // defaults such as 17.0 from being cut by the descriptor. The unit names the composite it
    // belongs to: both members of 510 get "u510", which lets the summary test prove where a unit
    // came from.
    for (const auto& [nID, pParam] : info->GetParamInfoMap())
        if (pParam->m_pSubParamInfos)
            for (auto& [nSubID, pSub] : *pParam->m_pSubParamInfos) {
                pSub->m_vtMinValue = KYVVARIANT(-1.0e9);
                pSub->m_vtMaxValue = KYVVARIANT(1.0e9);
                pSub->m_strUnit = L"u" + std::to_wstring(nID);
            }
    return info;
}

// Writes an integer as a file load does: the sender is KZO_SENDER_FILE and the last argument is
// false. The parameter is read first so that only its value changes and its limits and state stay.
// A failed ASSERT leaves just this helper, and the calling test goes on.
void PLLSetInt(CKzoItem& item, int32_t nID, int32_t nValue)
{
    CKzoParam param;
    ASSERT_TRUE(item.GetProperty(nID, param));
    param.m_vtValue = KYVVARIANT(nValue);
    SSenderInfo sender{KZO_SENDER_FILE, -1};
    item.SetProperty(nID, param, &sender, false);
}

// Plays the excitation's part: puts a signal with one 32-bit status sample on its output pin, then
// announces the change. The order matters, because a listener called by OnChangeSignal has to find
// the new status on the pin.
void PLLFeedStatus(CDigitalExcitation& excitation, int32_t nStatus)
{
    auto pSignal = std::make_shared<tagSSignal>(0, 1u, SIGNAL_DATA_INT32, &nStatus, 1.0f, L"", L"");
    excitation.GetOutputPinFromType(kPinDigitalExcitationOutput)->SetData(pSignal);
    excitation.OnChangeSignal(excitation.GetOutputPinFromType(kPinDigitalExcitationOutput));
}

} // namespace

// An offset added to 100 gives the first id of the matching group in the delivered entry: 400
// leads to 500, 500 to 600, 600 to 700 and 700 to 800. The other three item kinds expect 0, so
// their ids stay as they are.
TEST(PLLBlock, GroupOffsetsOnlyForThePLLBlock)
{
    struct Case {
        EKzoItemType eType;
        int32_t nDrive, nLockin, nDiss, nPLL;
    };
    for (const Case& c : {Case{kItemLmqPLL, 400, 500, 600, 700}, Case{kItemCHDrive1, 0, 0, 0, 0},
                          Case{kItemLmqLockin1, 0, 0, 0, 0}, Case{kItemPLLPIControl, 0, 0, 0, 0}}) {
        SCOPED_TRACE(c.eType);
        EXPECT_EQ(CLmqPLLItem::GetChDriveParamIdOffset(c.eType), c.nDrive);
        EXPECT_EQ(CLmqPLLItem::GetLockinParamIdOffset(c.eType), c.nLockin);
        EXPECT_EQ(CLmqPLLItem::GetDissPIParamIdOffset(c.eType), c.nDiss);
        EXPECT_EQ(CLmqPLLItem::GetPLLPIParamIdOffset(c.eType), c.nPLL);
    }
}

// Kind 1 is the range divided by 2^e1, and kind 2 divides that result again by 2^e2. Both
// exponents are held to 0 through 30 before use. With 10.0 and exponents 2 and 1 this gives 10 / 4
// = 2.5 and 2.5 / 2 = 1.25. Kind 3 gives 1.0 whatever the exponents are.
TEST(PLLBlock, DriveRangeDivisionStaysFiniteForAnyExponent)
{
    CTestModel model;
    auto* pPLL = model.Make<CLmqPLLItem>(PLLTestInfo());
    struct Case {
        int32_t e1;
        int32_t e2;
        double dKind1;
        double dKind2;
    };
    // The last two rows cover negative exponents, which count as 0: -3 leaves kind 1 at 10.0, and
    // -2000000000 leaves kind 2 equal to kind 1. With 31 and 31 both are cut to 30, so kind 2 ends
    // at 10 * 2^-60.
    const Case cases[] = {
        {2, 1, 2.5, 1.25},
        {0, 0, 10.0, 10.0},
        {40, 0, std::ldexp(10.0, -30), std::ldexp(10.0, -30)},   // from a file: clamped, not undefined
        {31, 31, std::ldexp(10.0, -30), std::ldexp(10.0, -60)},
        {-3, 2, 10.0, 2.5},
        {2000000000, -2000000000, std::ldexp(10.0, -30), std::ldexp(10.0, -30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.e1 << " " << c.e2);
        PLLSetInt(*pPLL, 506, c.e1);
        PLLSetInt(*pPLL, 511, c.e2);
        EXPECT_DOUBLE_EQ(pPLL->CalculateDriveRange(10.0, 1), c.dKind1);
        EXPECT_DOUBLE_EQ(pPLL->CalculateDriveRange(10.0, 2), c.dKind2);
        EXPECT_DOUBLE_EQ(pPLL->CalculateDriveRange(10.0, 3), 1.0);
    }
}

// Checks the state straight after construction, before anything is connected.
TEST(PLLBlock, PinsUnitsAndChannels)
{
    CTestModel model;
    auto* pPLL = model.Make<CLmqPLLItem>(PLLTestInfo());
    EXPECT_EQ(pPLL->GetInputPinFromType(kPinLmqPLLDriveAmplitudeIn)->GetUnit(), L"V");
    EXPECT_DOUBLE_EQ(pPLL->GetInputPinFromType(kPinLmqPLLDriveAmplitudeIn)->GetRange(), 1.0);
    EXPECT_EQ(pPLL->GetOutputPinFromType(kPinLmqPLLReferenceOutput)->GetUnit(), L"Hz");
    EXPECT_DOUBLE_EQ(pPLL->GetOutputPinFromType(kPinLmqPLLReferenceOutput)->GetRange(), 20000000.0);
    EXPECT_EQ(pPLL->GetOutputPinFromType(kPinLmqPLLPhaseOut)->GetUnit(), L"deg");
    EXPECT_FLOAT_EQ(pPLL->GetOutputPinFromType(kPinLmqPLLPhaseOut)->GetGain(), 180.0f);
    EXPECT_EQ(pPLL->GetOutputPinFromType(kPinLmqPLLAmplitude2Out)->GetUnit(), L"Vp");
    std::list<CKzoPin*> monitorable;
    pPLL->GetMonitorablePins(&monitorable);
    // Types are collected in list order, so the comparison fixes the order as well as the
    // contents. Eight of the nine output pins are expected; the reference output is the one left
    // out.
    std::vector<EKzoPinType> types;
    for (CKzoPin* pPin : monitorable)
        types.push_back(pPin->GetType());
    EXPECT_EQ(types,
              (std::vector<EKzoPinType>{kPinLmqPLLDriveOutput, kPinLmqPLLAuxiliaryOutput, kPinLmqPLLAmplitudeOut,
                                        kPinLmqPLLPhaseOut, kPinLmqPLLSignalVoltageOutput, kPinLmqPLLAmplitude2Out,
                                        kPinLmqPLLDissipationOutput, kPinLmqPLLFrequencyShiftOut}));
    // Pointers are compared here, so the watchable channels must be the block's own pin objects,
    // in this order.
    std::list<CKzoPin*> watchable;
    pPLL->GetWatchableChannels(watchable);
    EXPECT_EQ(watchable, (std::list<CKzoPin*>{pPLL->GetOutputPinFromType(kPinLmqPLLAmplitudeOut),
                                              pPLL->GetOutputPinFromType(kPinLmqPLLAuxiliaryOutput)}));
    EXPECT_TRUE(pPLL->IsDriveMasterOscillator());
}

// The block listens to the excitation's status from RuntimeInit to RuntimeFinalize and reports bit
// 0 only when it changes. The excitation is looked up during RuntimeInit, so it has to be
// registered with the fake before that call.
TEST(PLLBlock, ClippingBitChangesAreReportedOnce)
{
    KzoInterface::Destroy();
    FakeYod yod;
    KzoInterface::GetInstance()->RegisterYodInterface(&yod);
    {
        CTestModel model;
        auto* pPLL = model.Make<CLmqPLLItem>(PLLTestInfo());
        auto* pExcitation = model.Make<CDigitalExcitation>(
            DescriptorBuilder(kItemDigitalExcitation).OutPin(kPinDigitalExcitationOutput).Build());
        ItemNotifyRecorder recorder(*pPLL);

        // Without a running excitation nothing is registered.
        pPLL->RuntimeInit();
        PLLFeedStatus(*pExcitation, 1);
        EXPECT_EQ(recorder.Count(KZO_NOTIFY_PLL_CLIPPING), 0u);
        pPLL->RuntimeFinalize();

        yod.SetRTItem(kItemDigitalExcitation, pExcitation);
        pPLL->RuntimeInit();
        std::vector<int> values;
        // Bit 0 of these statuses runs 0, 1, 1, 1, 0, 0. Status 3 sets a second bit but leaves bit
        // 0 as it was, so it adds no report, and status 2 has bit 0 clear, which gives the closing
        // 0.
        for (int32_t nStatus : {0, 1, 1, 3, 2, 0}) {
            PLLFeedStatus(*pExcitation, nStatus);
        }
        for (const auto& record : recorder.Records()) {
            if (record.nCode == KZO_NOTIFY_PLL_CLIPPING)
                values.push_back(record.nValue);
        }
        // 0 matches the initial status; 1, then cleared by 2.
        EXPECT_EQ(values, (std::vector<int>{1, 0}));
        // After finalising, a status of 1 must neither add a third report nor alter the stored
        // status, which is 0 from the last run.
        pPLL->RuntimeFinalize();
        PLLFeedStatus(*pExcitation, 1);
        EXPECT_EQ(recorder.Count(KZO_NOTIFY_PLL_CLIPPING), 2u);
        EXPECT_EQ(pPLL->GetClippingStatus(), 0);
        // The fake outlives the model, so its pointer to the excitation is dropped before the
        // model destroys that item.
        yod.SetRTItem(kItemDigitalExcitation, nullptr);
    }
    KzoInterface::Destroy();
}

// The summary is filled from the parameters and then kept. With false as second argument
// GetPLLInfo returns the kept one, and with true it reads the parameters afresh. OnProcedureStart
// discards the kept summary.
TEST(PLLBlock, SummaryInRecordOrderKeptUntilTheNextProcedure)
{
    CTestModel model;
    auto* pPLL = model.Make<CLmqPLLItem>(PLLTestInfo());
    tagPLLInfo info;
    pPLL->GetPLLInfo(info, false);
    // The mode in the summary is parameter 109 minus one: the default 2 gives 1, and later 0 gives
    // -1 and 3 gives 2.
    EXPECT_EQ(info.nMode, 1);
    // Defaults count up from 10 in the order 510, 515, 606, 607, 803, 804, 801, 802, 703, 704, 701, 702;
    // the amplitude (drive range 1) and the amplitude loop's bounds (gain 1) are clamped to 1.
    EXPECT_DOUBLE_EQ(info.dDriveAmplitude, 1.0);
    EXPECT_DOUBLE_EQ(info.dReferenceFrequency, 11.0);
    EXPECT_DOUBLE_EQ(info.dFrequencyOffset, 12.0);
    EXPECT_DOUBLE_EQ(info.dHarmonicFactor, 3.0);
    // The loop figures follow the record's order, not the id order: 803, 804, 801, 802 for
    // frequency and 703, 704, 701, 702 for amplitude. Defaults 20 and 21 of 701 and 702 are the
    // two that the clamp brings down to 1.
    EXPECT_DOUBLE_EQ(info.dPhaseOffset, 13.0);
    EXPECT_EQ(std::vector<double>(std::begin(info.dFrequencyPI), std::end(info.dFrequencyPI)),
              (std::vector<double>{14.0, 15.0, 16.0, 17.0}));
    EXPECT_EQ(std::vector<double>(std::begin(info.dAmplitudePI), std::end(info.dAmplitudePI)),
              (std::vector<double>{18.0, 19.0, 1.0, 1.0}));
    // The cut-off is given as text: value 1 of parameter 600 selects the second option.
    EXPECT_EQ(info.strFilterCutOff, L"10 kHz");
    EXPECT_EQ(info.strDriveAmplitudeUnit, L"u510");
    EXPECT_EQ(info.strReferenceFrequencyUnit, L"u515");
    EXPECT_EQ(info.strFrequencyOffsetUnit, L"u606");
    EXPECT_EQ(info.strPhaseOffsetUnit, L"u607");
    EXPECT_EQ(info.strFrequencyPIUnits[0], L"deg/Hz");
    EXPECT_EQ(info.strFrequencyPIUnits[1], L"");
    EXPECT_EQ(info.strFrequencyPIUnits[2], L"Hz");
    EXPECT_EQ(info.strAmplitudePIUnits[0], L"V/V");
    EXPECT_EQ(info.strAmplitudePIUnits[2], L"V");

    PLLSetInt(*pPLL, 109, 0);
    tagPLLInfo again;
    pPLL->GetPLLInfo(again, false);
    EXPECT_EQ(again.nMode, 1);
    // The fresh reading shows -1, yet the next call with false still returns 1, so reading afresh
    // does not replace the kept summary. Only the procedure start below lets the new mode through.
    pPLL->GetPLLInfo(again, true);
    EXPECT_EQ(again.nMode, -1);
    pPLL->GetPLLInfo(again, false);
    EXPECT_EQ(again.nMode, 1);
    pPLL->OnProcedureStart();
    pPLL->GetPLLInfo(again, false);
    EXPECT_EQ(again.nMode, -1);

    // A copied block must not take over the kept summary. The source holds one with mode -1, and
    // the copy, once its parameter 109 is 3, has to answer 2 even with false.
    CLmqPLLItem copy(*pPLL);
    EXPECT_DOUBLE_EQ(copy.GetDriveRange(), 1.0);
    PLLSetInt(copy, 109, 3);
    copy.GetPLLInfo(again, false);
    EXPECT_EQ(again.nMode, 2);
}

namespace {

// Reads a parameter, or with a composite id the sub-parameter nID inside that composite:
// PLLGet(item, 200, 516) is the value member of 516. A missing parameter fails the test but does
// not stop it, and a default-constructed parameter comes back.
CKzoParam PLLGet(CKzoItem& item, int32_t nID, int32_t nCompositeID = -1)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param, nCompositeID));
    return param;
}

// Looks at the disabled bit alone; other control state bits do not count.
bool PLLEditable(CKzoItem& item, int32_t nID)
{
    return (PLLGet(item, nID).m_dwControlState & KZO_PARAM_DISABLED) == 0;
}

} // namespace

// Construction by itself must bring dependent parameters into line. Several expectations differ on
// purpose from the descriptor: 516 was given 5.0 and reads 0.0, 518 was given 0.0 and reads 1.0,
// and names such as P515 are replaced by labels.
TEST(PLLBlock, InitialStateIsAMasterWithConsistentGroups)
{
    CTestModel model;
    auto* pPLL = model.Make<CLmqPLLItem>(PLLTestInfo());
    EXPECT_TRUE(pPLL->IsDriveMasterOscillator());
    EXPECT_EQ(PLLGet(*pPLL, 515).m_strName, L"Reference Frequency");
    EXPECT_EQ(PLLGet(*pPLL, 516).m_strName, L"Phase Offset");
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 200, 516).m_vtValue.GetValue<double>(), 0.0);
    EXPECT_FALSE(PLLEditable(*pPLL, 516));
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 518).m_vtValue.GetValue<double>(), 1.0);
    EXPECT_FALSE(PLLEditable(*pPLL, 518));
    EXPECT_TRUE(PLLEditable(*pPLL, 602));
    EXPECT_EQ(PLLGet(*pPLL, 606).m_strName, L"Frequency Offset");
    // One figure has to appear in three places: parameter 815, the gain of the frequency shift
    // output and the upper limit of bound 801, whose descriptor limit was 1e9.
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 815).m_vtValue.GetValue<double>(), 50000000.0);
    EXPECT_FLOAT_EQ(pPLL->GetOutputPinFromType(kPinLmqPLLFrequencyShiftOut)->GetGain(), 50000000.0f);
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 200, 801).m_vtMax.GetValue<double>(), 50000000.0);
    EXPECT_DOUBLE_EQ(pPLL->GetInputPinFromType(kPinLmqPLLPLLInput)->GetRange(), 180.0);
    EXPECT_EQ(PLLGet(*pPLL, 812).m_strUnit, L"Hz/deg");
    EXPECT_EQ(PLLGet(*pPLL, 803).m_strUnit, L"deg/Hz");
    EXPECT_EQ(PLLGet(*pPLL, 813).m_strUnit, L"Hz/degs");
    EXPECT_EQ(PLLGet(*pPLL, 200, 800).m_strUnit, L"deg");
    EXPECT_EQ(PLLGet(*pPLL, 201, 800).m_strUnit, L"deg/s");
    EXPECT_EQ(PLLGet(*pPLL, 722).m_strUnit, L"V");
    // Lock-in actual frequency: offset + reference x harmonic.
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 608).m_vtValue.GetValue<double>(), 12.0 + 11.0 * 3.0);
}

// One range is spread over limits and pins with different divisions. With 10.0, e1 = 2 and e2 = 1,
// the drive output and 501 use 2.5, the amplitude 510 and the oscillation input use 1.25, and 507,
// 513 and the second amplitude input use the undivided 10.0.
TEST(PLLBlock, DriveRangeSetsPinsAndLimits)
{
    CTestModel model;
    auto* pPLL = model.Make<CLmqPLLItem>(PLLTestInfo());
    PLLSetInt(*pPLL, 506, 2);
    PLLSetInt(*pPLL, 511, 1);
    // The exponents were written as from a file, so the range is applied here by an explicit call
    // after both are in place.
    pPLL->DriveSetRangeToLmqControl(10.0, true);
    EXPECT_DOUBLE_EQ(pPLL->GetOutputPinFromType(kPinLmqPLLDriveOutput)->GetRange(), 2.5);
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 200, 501).m_vtMax.GetValue<double>(), 2.5);
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 200, 501).m_vtMin.GetValue<double>(), -2.5);
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 200, 507).m_vtMax.GetValue<double>(), 10.0);
    // The amplitude's range starts at 0, unlike 501, whose limits are symmetric.
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 200, 510).m_vtMin.GetValue<double>(), 0.0);
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 200, 510).m_vtMax.GetValue<double>(), 1.25);
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 513).m_vtMin.GetValue<double>(), -10.0);
    EXPECT_DOUBLE_EQ(pPLL->GetInputPinFromType(kPinLmqPLLOscillationAmplitudeIn)->GetRange(), 1.25);
    EXPECT_DOUBLE_EQ(pPLL->GetInputPinFromType(kPinLmqPLLSecondAmplitudeIn)->GetRange(), 10.0);
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 500).m_vtValue.GetValue<double>(), 10.0);
    EXPECT_DOUBLE_EQ(pPLL->GetDriveRange(), 10.0);

    // An operator's change of e1 sets the range again.
    CKzoParam param = PLLGet(*pPLL, 506);
    param.m_vtValue = KYVVARIANT(int32_t{40});
    // Sender 0 with true as last argument stands for the operator, and here the block recalculates
    // by itself. Exponent 40 counts as 30, so the limit becomes 10 / 2^30, about 9.3e-9, which is
    // small but finite.
    SSenderInfo sender{0, -1};
    pPLL->SetProperty(506, param, &sender, true);
    const double dMax = PLLGet(*pPLL, 200, 501).m_vtMax.GetValue<double>();
    EXPECT_TRUE(std::isfinite(dMax));
    EXPECT_DOUBLE_EQ(dMax, std::ldexp(10.0, -30));
}

// The tip mode is derived from the two output bounds after dividing them by the loop's output
// gain. The loops get different gains, 1 and 5, so that a mix-up of the two gains changes the
// result.
TEST(PLLBlock, TipControlFromTheBounds)
{
    CTestModel model;
    auto* pPLL = model.Make<CLmqPLLItem>(PLLTestInfo());
    pPLL->PISetOutputGain(CLmqPLLItem::PI_PLL, 1.0);
    pPLL->PISetOutputGain(CLmqPLLItem::PI_DISSIPATION, 5.0);
    struct Case {
        double dLower;
        double dUpper;
        int32_t nMode;
    };
    // After scaling, -1 to 1 is mode 3, both 0 is mode 2 and both 1 is mode 1. Differing bounds
    // such as 0.2 and 0.5 give 4, and equal bounds at another value such as 0.5 give 0.
    const Case cases[] = {{-1.0, 1.0, 3}, {0.0, 0.0, 2}, {1.0, 1.0, 1}, {0.2, 0.5, 4}, {0.5, 0.5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dLower << " " << c.dUpper);
        pPLL->UpdatePLLPITipControl(c.dLower, c.dUpper);
        EXPECT_EQ(PLLGet(*pPLL, 814).m_vtValue.GetValue<int32_t>(), c.nMode);
        // The bounds are multiplied by the gain of 5, so 0.2 and 0.5 go in as 1.0 and 2.5 and must
        // come out as the same mode 4.
        pPLL->UpdateDissPITipControl(c.dLower * 5.0, c.dUpper * 5.0);
        EXPECT_EQ(PLLGet(*pPLL, 714).m_vtValue.GetValue<int32_t>(), c.nMode);
    }
}

// The steps build on one another: later expectations use the reference of 1000 and the harmonic
// set earlier, so their order cannot be changed freely.
TEST(PLLBlock, ParameterChangesKeepFrequenciesAndLabels)
{
    CTestModel model;
    auto* pPLL = model.Make<CLmqPLLItem>(PLLTestInfo());
    // Writes as an operator does, so that the block's follow-up calculations run. The parameter is
    // read first to keep its other fields; a composite id addresses a member, as in set(200, ...,
    // 515).
    const auto set = [&](int32_t nID, const KYVVARIANT& value, int32_t nCompositeID = -1) {
        CKzoParam param = PLLGet(*pPLL, nID, nCompositeID);
        param.m_vtValue = value;
        SSenderInfo sender{0, -1};
        pPLL->SetProperty(nID, param, &sender, true, nCompositeID);
    };
    set(200, KYVVARIANT(1000.0), 515);
    // The reference is mirrored into 517, and the actual frequency follows as 12 + 1000 * 3 =
    // 3012. Lowering the harmonic to 2 then gives 12 + 2000 = 2012.
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 517).m_vtValue.GetValue<double>(), 1000.0);
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 608).m_vtValue.GetValue<double>(), 12.0 + 1000.0 * 3.0);
    set(602, KYVVARIANT(2.0));
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 608).m_vtValue.GetValue<double>(), 2012.0);
    set(519, KYVVARIANT(false));
    EXPECT_EQ(PLLGet(*pPLL, 515).m_strName, L"Frequency Offset Input");
    EXPECT_EQ(PLLGet(*pPLL, 516).m_strName, L"Relative Phase Offset");
    EXPECT_TRUE(PLLEditable(*pPLL, 510));
    set(520, KYVVARIANT(int32_t{1}));
    // Of the values tried for 520, 1 locks the amplitude 510, and 2 has to release it again.
    EXPECT_FALSE(PLLEditable(*pPLL, 510));
    set(520, KYVVARIANT(int32_t{2}));
    EXPECT_TRUE(PLLEditable(*pPLL, 510));
    // The tip mode needs a compile while 815 and the value member of 500 do not. The third
    // argument is the composite id, with -1 for a plain parameter.
    EXPECT_TRUE(pPLL->IsCompilingRequired(814, CKzoParam(), -1));
    EXPECT_FALSE(pPLL->IsCompilingRequired(815, CKzoParam(), -1));
    EXPECT_FALSE(pPLL->IsCompilingRequired(200, CKzoParam(), 500));
}

// Covers the way back from the controller: reply texts go through SetPropertyFromHW, and reported
// changes through OnPropertyChangeFromHW. The fake is registered before the block exists and is
// declared outside the inner scope, so it outlives the model.
TEST(PLLBlock, ControllerReadingsFoldBackIntoTheGroups)
{
    KzoInterface::Destroy();
    FakeHix hix;
    KzoInterface::GetInstance()->RegisterHixInterface(&hix);
    {
        CTestModel model;
        auto* pPLL = model.Make<CLmqPLLItem>(PLLTestInfo());
        pPLL->PISetOutputGain(CLmqPLLItem::PI_PLL, 1.0);
        struct TipCase {
            const wchar_t* pszReply;
            bool bRead;
            int32_t nMode;
        };
        // The reply gives the upper bound first: "1 -1" means -1 to 1 and so mode 3. The last row
        // holds a single number, so the reading is refused and the mode stays at the 0 left by the
        // row before.
        const TipCase tips[] = {{L"1 -1", true, 3}, {L"0 0", true, 2}, {L"1 1", true, 1}, {L"0.5 0.2", true, 4},
                                {L"0.5 0.5", true, 0}, {L"1", false, 0}};
        for (const TipCase& c : tips) {
            SCOPED_TRACE(c.pszReply);
            CKzoParam param = PLLGet(*pPLL, 814);
            EXPECT_EQ(pPLL->SetPropertyFromHW(param, c.pszReply), c.bRead);
            EXPECT_EQ(PLLGet(*pPLL, 814).m_vtValue.GetValue<int32_t>(), c.nMode);
        }
        // A bound's reading is classified with the other bound as the controller has it.
        hix.SetPropertyValueFromHW(pPLL, 801, L"-1");
        CKzoParam upper = PLLGet(*pPLL, 802);
        pPLL->SetPropertyFromHW(upper, L"1");
        EXPECT_EQ(PLLGet(*pPLL, 814).m_vtValue.GetValue<int32_t>(), 3);

        pPLL->DriveSetRangeToLmqControl(5.0, false);
        struct DriveCase {
            int32_t nID;
            const wchar_t* pszReply;
            bool bRead;
            double dValue;
        };
        // With a range of 5, the first three replies fit (2n + 1) / 4294967295 * 5: 0 gives one
        // step above zero, 2147483647 gives exactly 5 and -2147483648 exactly -5. Rows expecting
        // false repeat the value of the row before, because a refused reply leaves the parameter
        // alone, so the row order matters.
        const DriveCase drives[] = {
            {514, L"0", true, 5.0 / 4294967295.0}, {514, L"2147483647", true, 5.0}, {513, L"-2147483648", true, -5.0},
            {513, L"x", false, -5.0},              {502, L"1 1", true, 1.0},       {502, L"2 2", true, 2.0},
            {502, L"2 0", true, 0.0},              {502, L"2", false, 0.0},        {503, L"0 0", true, 1.0},
            {505, L"16 16", true, 2.0},
        };
        for (const DriveCase& c : drives) {
            SCOPED_TRACE(testing::Message() << c.nID << " \"" << c.pszReply << '"');
            CKzoParam param = PLLGet(*pPLL, c.nID);
            EXPECT_EQ(pPLL->SetPropertyFromHW(param, c.pszReply), c.bRead);
            // The smallest expected value is about 1.2e-9, so a tolerance of 1e-12 still tells it
            // from zero.
            EXPECT_NEAR(PLLGet(*pPLL, c.nID).m_vtValue.GetValue<double>(), c.dValue, 1e-12);
        }

        auto* pBias = model.Make<CKzoItem>(DescriptorBuilder(kItemBias)
                                               .Param(104, L"Bias", KYV_R8, 1, 0.0)
                                               .Range(-100.0, 100.0)
                                               .OutPin(kTestPinOut12)
                                               .Build());
        ASSERT_EQ(CKzoItem::ConnectItem(pBias, pBias->GetOutputPins().front().get(), pPLL,
                                        pPLL->GetInputPinFromType(kPinLmqPLLDriveAmplitudeIn)),
                  0);
        // With an item wired to the drive amplitude input, a reading of 501 is handed on to that
        // item's parameter 104. The recorded call shows that the variables were then written for
        // the bias item and no other.
        CKzoParam drive = PLLGet(*pPLL, 501);
        EXPECT_TRUE(pPLL->SetPropertyFromHW(drive, L"0.75"));
        EXPECT_DOUBLE_EQ(PLLGet(*pBias, 104).m_vtValue.GetValue<double>(), 0.75);
        const SFakeCall call = hix.Last("SetHardwarespaceVariablesParam");
        ASSERT_EQ(call.items.size(), 1u);
        EXPECT_EQ(call.items.front(), pBias);

        struct NotifyCase {
            int32_t nID;
            int32_t nReported;
            int32_t nTarget;
            int32_t nExpected;
        };
        // A report may land in another parameter: 520 sets the mode 109, and 814 sets 100, while
        // 116 is stored under its own id. Since 109 has 2 as its default, the second row, which
        // expects 1, is the one that needs a real change.
        for (const NotifyCase& c : {NotifyCase{520, 1, 109, 2}, NotifyCase{520, 0, 109, 1}, NotifyCase{814, 3, 100, 2},
                                    NotifyCase{814, 4, 100, 1}, NotifyCase{116, 7, 116, 7}}) {
            SCOPED_TRACE(testing::Message() << c.nID << " " << c.nReported);
            CKzoParam reported;
            reported.m_vtValue = KYVVARIANT(c.nReported);
            pPLL->OnPropertyChangeFromHW(c.nID, reported, nullptr);
            EXPECT_EQ(PLLGet(*pPLL, c.nTarget).m_vtValue.GetValue<int32_t>(), c.nExpected);
        }
    }
    KzoInterface::Destroy();
}

// Connections carry properties both ways: the item behind the drive output sets the block's range
// and unit, and the source at the signal input sets the amplitude unit and gain. Removing a
// connection must bring the defaults back.
TEST(PLLBlock, WiringCarriesRangesUnitsAndMaster)
{
    CTestModel model;
    auto* pPLL = model.Make<CLmqPLLItem>(PLLTestInfo());
    PLLSetInt(*pPLL, 506, 2);
    auto* pTarget = model.Make<CKzoItem>(DescriptorBuilder(kItemDAC1).InPin(kTestPinIn49).Build());
    CKzoPin* pTargetIn = pTarget->GetInputPinFromType(kTestPinIn49);
    // Range and unit are set before connecting, so the connection itself has to pick them up. With
    // e1 = 2 the target's 10 becomes 10 / 4 = 2.5 at the drive pins.
    pTargetIn->SetRange(10.0);
    pTargetIn->SetUnit(L"um");
    ASSERT_EQ(CKzoItem::ConnectItem(pPLL, pPLL->GetOutputPinFromType(kPinLmqPLLDriveOutput), pTarget, pTargetIn), 0);
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 500).m_vtValue.GetValue<double>(), 10.0);
    EXPECT_DOUBLE_EQ(pPLL->GetOutputPinFromType(kPinLmqPLLDriveOutput)->GetRange(), 2.5);
    EXPECT_DOUBLE_EQ(pPLL->GetInputPinFromType(kPinLmqPLLDriveAmplitudeIn)->GetRange(), 2.5);
    EXPECT_EQ(pPLL->GetInputPinFromType(kPinLmqPLLDriveAmplitudeIn)->GetUnit(), L"um");
    EXPECT_EQ(PLLGet(*pPLL, 201, 501).m_strUnit, L"um/s");
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 200, 501).m_vtMax.GetValue<double>(), 2.5);
    // A change of range on a pin already connected has to travel back too: 20 / 4 = 5.0 at the
    // amplitude input.
    pTargetIn->SetRange(20.0, false, true, nullptr);
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 500).m_vtValue.GetValue<double>(), 20.0);
    EXPECT_DOUBLE_EQ(pPLL->GetInputPinFromType(kPinLmqPLLDriveAmplitudeIn)->GetRange(), 5.0);
    ASSERT_EQ(CKzoItem::RemoveConnection(pPLL, pPLL->GetOutputPinFromType(kPinLmqPLLDriveOutput), pTarget, pTargetIn),
              0);
    // Without a target the range falls back to 1.0, and the exponent still applies, hence 0.25 at
    // the output.
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 500).m_vtValue.GetValue<double>(), 1.0);
    EXPECT_EQ(pPLL->GetInputPinFromType(kPinLmqPLLDriveAmplitudeIn)->GetUnit(), L"V");
    EXPECT_DOUBLE_EQ(pPLL->GetOutputPinFromType(kPinLmqPLLDriveOutput)->GetRange(), 0.25);

    auto* pSource = model.Make<CKzoItem>(DescriptorBuilder(kItemMeasureOscScope).OutPin(kTestPinOut40).Build());
    CKzoPin* pSourceOut = pSource->GetOutputPinFromType(kTestPinOut40);
    pSourceOut->SetUnit(L"nm");
    pSourceOut->SetGain(3.0f);
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourceOut, pPLL, pPLL->GetInputPinFromType(kPinLmqPLLSignalInput)), 0);
    EXPECT_EQ(pPLL->GetOutputPinFromType(kPinLmqPLLAmplitudeOut)->GetUnit(), L"nm");
    EXPECT_FLOAT_EQ(pPLL->GetOutputPinFromType(kPinLmqPLLAmplitude2Out)->GetGain(), 3.0f);
    EXPECT_DOUBLE_EQ(pPLL->GetInputPinFromType(kPinLmqPLLDissipationInput)->GetRange(), 3.0);
    EXPECT_EQ(pPLL->GetInputPinFromType(kPinLmqPLLDissipationInputUnitIn)->GetUnit(), L"nm");
    ASSERT_EQ(CKzoItem::RemoveConnection(pSource, pSourceOut, pPLL, pPLL->GetInputPinFromType(kPinLmqPLLSignalInput)),
              0);
    // The two units fall back differently: the amplitude output returns to "Vp" and the
    // dissipation unit input to "V".
    EXPECT_EQ(pPLL->GetOutputPinFromType(kPinLmqPLLAmplitudeOut)->GetUnit(), L"Vp");
    EXPECT_EQ(pPLL->GetInputPinFromType(kPinLmqPLLDissipationInputUnitIn)->GetUnit(), L"V");

    // The block is first made a slave, so that the connection below has something to undo: feeding
    // a lock-in from the reference output makes it a master again and brings the label of 515
    // back.
    CKzoParam master = PLLGet(*pPLL, 519);
    master.m_vtValue = KYVVARIANT(false);
    SSenderInfo sender{0, -1};
    pPLL->SetProperty(519, master, &sender, true);
    auto* pSlave = model.Make<CKzoItem>(DescriptorBuilder(kItemLmqLockin1).InPin(kPinCHDrive1Input711).Build());
    ASSERT_EQ(CKzoItem::ConnectItem(pPLL, pPLL->GetOutputPinFromType(kPinLmqPLLReferenceOutput), pSlave,
                                    pSlave->GetInputPinFromType(kPinCHDrive1Input711)),
              0);
    EXPECT_TRUE(pPLL->IsDriveMasterOscillator());
    EXPECT_EQ(PLLGet(*pPLL, 515).m_strName, L"Reference Frequency");
}

// Repeats the main checks on the palette that is delivered, where ids, names and sub-parameters
// come from the XML file instead of PLLTestInfo. The palette must lie in the module's folder,
// otherwise the test stops at the load.
TEST(PLLBlock, DeliveredEntryCarriesEveryGroupAndBuildsTheBlock)
{
    CItemProfile profile;
    const std::wstring path = CILUtility::GetModuleFolder() + L"defaultpalette.xml";
    ASSERT_EQ(profile.LoadPalette(path.c_str()), 1);
    std::vector<int32_t> params;
    // The id ranges are inclusive at both ends. Naming std::pair in the first element fixes the
    // type that the remaining braces are converted to.
    for (const auto& [nFirst, nLast] : {std::pair{100, 116}, {500, 520}, {600, 608}, {700, 723}, {800, 823}})
        for (int32_t nID = nFirst; nID <= nLast; ++nID)
            params.push_back(nID);
    auto pItem =
        ExpectDeliveredEntry(profile, kItemLmqPLL,
                             {kPinLmqPLLDriveAmplitudeIn, kPinLmqPLLOscillationAmplitudeIn, kPinLmqPLLSecondAmplitudeIn,
                              kPinLmqPLLReferenceInput, kPinLmqPLLSignalInput, kPinLmqPLLDissipationInputUnitIn,
                              kPinLmqPLLDissipationInput, kPinLmqPLLPLLInput},
                             {kPinLmqPLLDriveOutput, kPinLmqPLLReferenceOutput, kPinLmqPLLAmplitudeOut,
                              kPinLmqPLLPhaseOut, kPinLmqPLLSignalVoltageOutput, kPinLmqPLLAmplitude2Out,
                              kPinLmqPLLDissipationOutput, kPinLmqPLLFrequencyShiftOut, kPinLmqPLLAuxiliaryOutput},
                             params);
    ASSERT_TRUE(pItem);
    // The cast shows that the profile created the PLL class for this kind and not just a general
    // item.
    auto* pPLL = dynamic_cast<CLmqPLLItem*>(pItem.get());
    ASSERT_NE(pPLL, nullptr);
    EXPECT_EQ(profile.GetItemInfoFromType(kItemLmqPLL)->m_nInstanceLimit, 1);
    // What the other pieces read through sub-parameter 200.
    for (int32_t nID : {501, 507, 510, 515, 516, 606, 607, 700, 701, 702, 800, 801, 802}) {
        CKzoParam sub;
        EXPECT_TRUE(pPLL->GetProperty(200, sub, nID)) << nID;
        EXPECT_TRUE(pPLL->GetProperty(201, sub, nID)) << nID;
    }

    // The block's own initial state holds on the delivered descriptor.
    EXPECT_TRUE(pPLL->IsDriveMasterOscillator());
    EXPECT_EQ(PLLGet(*pPLL, 515).m_strName, L"Reference Frequency");
    EXPECT_FALSE(PLLEditable(*pPLL, 516));
    EXPECT_FALSE(PLLEditable(*pPLL, 518));
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 815).m_vtValue.GetValue<double>(), 50000000.0);
    EXPECT_DOUBLE_EQ(PLLGet(*pPLL, 200, 801).m_vtMin.GetValue<double>(), -50000000.0);
    EXPECT_EQ(PLLGet(*pPLL, 812).m_strUnit, L"Hz/deg");
    EXPECT_EQ(PLLGet(*pPLL, 200, 510).m_strUnit, L"V");
    EXPECT_EQ(PLLGet(*pPLL, 200, 515).m_strUnit, L"Hz");
    EXPECT_EQ(pPLL->GetOutputPinFromType(kPinLmqPLLReferenceOutput)->GetUnit(), L"Hz");
    EXPECT_EQ(pPLL->GetOutputPinFromType(kPinLmqPLLPhaseOut)->GetUnit(), L"deg");
    tagPLLInfo info{};
    pPLL->GetPLLInfo(info, true);
    // By the rule of mode minus one, 0 here means that the delivered entry has 109 at 1, unlike
    // the test descriptor's 2.
    EXPECT_EQ(info.nMode, 0);
    EXPECT_FALSE(info.strFilterCutOff.empty());
}
