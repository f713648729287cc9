/*
 * Checks the ADC and DAC blocks and the scan-area window through their public behaviour: property
 * values, pin ranges, gains, units, XML and notifications. The helpers build small descriptors by
 * hand, so the defaults and limits a test starts from are known, and a CTestModel makes the items
 * from them. Tests then set properties or connect pins and look at what reached the other side.
 * Items made from one descriptor share it, so a test that needs independent items builds a
 * descriptor for each. The factory test differs in that it takes its descriptors from the
 * delivered palette.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <vector>
#include <string>
#include <typeinfo>

#include "kzo/blocks/ADC.h"
#include "kzo/blocks/DAC.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"
#include "kzo/tests/support/DeliveredEntryChecks.h"
#include "kzo/tests/support/ItemXmlIO.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

// Builds an ADC descriptor whose channel property 100 starts at -1, so a test has to select a
// channel before it works with one. Any type other than kItemADC1 gets the ADC2 pins. With
// bOptions false, property 100 exists but has no option texts, which gives a channel count of 0.
CClassRefPtr<CKzoItemInfo> ConverterADCInfo(EKzoItemType eType, bool bOptions = true)
{
    DescriptorBuilder builder(eType);
    builder.GeneralProperties().Param(100, L"Channel", KYV_I4, 0, int32_t{-1});
    // The options attach to the parameter added last, so this has to come after Param 100 and
    // before Param 101.
    if (bOptions)
        builder.Options({L"Ch0", L"Ch1", L"Ch2"});
    builder.Param(101, L"Filter", KYV_I4, 1, int32_t{0})
        .Param(102, L"Mode", KYV_I4, 1, int32_t{0})
        .Param(103, L"Offset", KYV_R8, 1, 0.0)
        .Param(104, L"ChannelUnit", KYV_BSTR, 3, std::wstring(L"V"))
        .Param(105, L"Scale", KYV_R8, 1, 1.0)
        .InPin(eType == kItemADC1 ? kPinADC1Input : kPinADC2Input)
        .OutPin(eType == kItemADC1 ? kPinADC1Output : kPinADC2Output)
        .PinParam(102, L"Gain", KYV_R8, 1, 1.0);
    return builder.Build();
}

// Input and output pin types by DAC number. ConverterDACInfo indexes this table, so the rows must
// stay in the order DAC1 to DAC4.
const std::pair<EKzoPinType, EKzoPinType> kConverterDACPins[] = {{kPinDAC1Input, kPinDAC1Output},
                                                                 {kPinDAC2Input, kPinDAC2Output},
                                                                 {kPinDAC3Input, kPinDAC3Output},
                                                                 {kPinDAC4Input, kPinDAC4Output}};

// Gives the members of a control numeric limits, so that they can be narrowed.
void ConverterLimitControl(CKzoItemInfo& info, int32_t nControlID)
{
    // This writes into the descriptor itself, so each item made from it sees the limits. The
    // control must be a composite that the descriptor holds, since neither pointer is checked
    // here.
    for (auto& [nSubID, pSub] : *info.GetParamInfo(nControlID)->m_pSubParamInfos) {
        pSub->m_vtMinValue = KYVVARIANT(-1000.0);
        pSub->m_vtMaxValue = KYVVARIANT(1000.0);
    }
}

CClassRefPtr<CKzoItemInfo> ConverterDACInfo(EKzoItemType eType = kItemDAC1)
{
    // Index into kConverterDACPins. Any type that is not one of the first three falls through to
    // row 3, the DAC4 pins.
    const int nIndex = eType == kItemDAC1 ? 0 : eType == kItemDAC2 ? 1 : eType == kItemDAC3 ? 2 : 3;
    auto info = DescriptorBuilder(eType)
        .GeneralProperties()
        .Param(103, L"Mode", KYV_I4, 1, int32_t{0})
        .Param(104, L"Output", KYV_COMPOSITE, 0)
        .SubParam(200, L"Value", KYV_R8, 1, 0.0)
        .SubParam(201, L"Rate", KYV_R8, 1, 1.0)
        .InPin(kConverterDACPins[nIndex].first)
        .OutPin(kConverterDACPins[nIndex].second)
        .PinParam(102, L"Gain", KYV_R8, 1, 1.0)
        .Build();
    // The limits of -1000 to 1000 are deliberately wider than the default range of 10, so a test
    // that reads back 10 knows the DAC narrowed them.
    ConverterLimitControl(*info, 104);
    return info;
}

CClassRefPtr<CKzoItemInfo> ConverterWindowInfo()
{
    return DescriptorBuilder(kItemScanAreaWindow)
        .GeneralProperties()
        .Param(123, L"XConv", KYV_R8, 1, 0.0)
        .Param(124, L"YConv", KYV_R8, 1, 0.0)
        .Param(125, L"ZConv", KYV_R8, 1, 0.0)
        .InPin(kPinScanAreaWindowXPositionIn)
        .InPin(kPinScanAreaWindowYPositionIn)
        .InPin(kPinScanAreaWindowZChannelIn)
        .InPin(kTestPinIn30)
        .Build();
}

// Sets a property the way a caller outside the item would: it reads the whole parameter first and
// replaces only the value, so the other fields go back as they were. If the property is missing,
// the ASSERT leaves this helper only; the test is marked failed but runs on.
void ConverterSet(CKzoItem& item, int32_t nID, const KYVVARIANT& value)
{
    CKzoParam param;
    ASSERT_TRUE(item.GetProperty(nID, param));
    param.m_vtValue = value;
    SSenderInfo sender{0, -1};
    item.SetProperty(nID, param, &sender, true);
}

// Uses EXPECT because an ASSERT cannot be used in a function that returns a value. After a failed
// read the caller gets the value of a default-constructed parameter. nCompositeID names the
// enclosing control when nID is one of its members.
KYVVARIANT ConverterGet(CKzoItem& item, int32_t nID, int32_t nCompositeID = -1)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param, nCompositeID));
    return param.m_vtValue;
}

// Writes at file version 1012, the version at which the round-trip test also reads the channel
// values back.
std::wstring ConverterWrite(CKzoItem& item)
{
    FakeIHLFile file;
    file.SetVersion(1012);
    return WriteItemXml(item, file);
}

// The caller chooses the version, so the same XML can be read once as a current file and once as
// an old one.
void ConverterRead(CKzoItem& item, std::wstring xml, int32_t nVersion)
{
    FakeIHLFile file;
    file.SetVersion(nVersion);
    file.SetFlag(1);
    ReadItemXml(item, std::move(xml), file);
}

// A display item standing for any of the kinds that are not the scan-area window.
class CConverterTestDisplay : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    // Answers true just as the scan-area window does, so a test can show that the DAC singles out
    // the window and not display items in general.
    bool IsDisplayItem() override { return true; }
};

} // namespace

// The descriptor gives V as the unit for both converters, so the W and A expected for channels 1
// and 2 of ADC1 must come from the ADC's own per-channel defaults. ADC2 has V on the channels
// tried. The selection has to reach three places: the unit and label of the output pin, and
// property 104.
TEST(ADCBlock, SelectingAChannelSwapsInItsUnitByConverter)
{
    struct Case {
        EKzoItemType eType;
        int32_t nChannel;
        const wchar_t* pszUnit;
    };
    const Case cases[] = {
        {kItemADC1, 0, L"V"}, {kItemADC1, 1, L"W"}, {kItemADC1, 2, L"A"}, {kItemADC2, 1, L"V"}, {kItemADC2, 2, L"V"}};
    for (const Case& c : cases) {
        // Puts type and channel into one number for the failure message, with the channel as the
        // last digit.
        SCOPED_TRACE(c.eType * 10 + c.nChannel);
        CTestModel model;
        auto* pADC = model.Make<CADC>(ConverterADCInfo(c.eType));
        EXPECT_EQ(pADC->GetChannelCount(), 3);
        ConverterSet(*pADC, 100, int32_t{c.nChannel});
        CKzoPin* pOut = pADC->GetOutputPins().front().get();
        EXPECT_EQ(pOut->GetUnit(), c.pszUnit);
        EXPECT_EQ(pOut->GetLabel(), L"Ch" + std::to_wstring(c.nChannel));
        EXPECT_EQ(ConverterGet(*pADC, 104).GetString(), c.pszUnit);
    }
}

// Property 103 shows the value of the selected channel. Channel 0 gets 1.5, channel 1 still reads
// its default 0.0 and gets -2.0, and going back to channel 0 must bring 1.5 again.
TEST(ADCBlock, KeepsChannelSettingsApartAndRestoresThemOnSelection)
{
    CTestModel model;
    auto* pADC = model.Make<CADC>(ConverterADCInfo(kItemADC2));
    ConverterSet(*pADC, 100, int32_t{0});
    ConverterSet(*pADC, 103, 1.5);
    ConverterSet(*pADC, 100, int32_t{1});
    EXPECT_DOUBLE_EQ(ConverterGet(*pADC, 103).GetValue<double>(), 0.0);
    ConverterSet(*pADC, 103, -2.0);
    ConverterSet(*pADC, 100, int32_t{0});
    EXPECT_DOUBLE_EQ(ConverterGet(*pADC, 103).GetValue<double>(), 1.5);
    // A channel without stored entries leaves the values as they are.
    ConverterSet(*pADC, 100, int32_t{7});
    EXPECT_DOUBLE_EQ(ConverterGet(*pADC, 103).GetValue<double>(), 1.5);
}

// The channel name is the option text of property 100 in the descriptor, not data of one item.
// Renaming through the first ADC therefore has to show up in the second, which was made from the
// same descriptor and has the same channel selected.
TEST(ADCBlock, RenameRelabelsTheOutputAndReachesEveryItemOfTheDescriptor)
{
    CTestModel model;
    auto info = ConverterADCInfo(kItemADC1);
    auto* pFirst = model.Make<CADC>(info);
    auto* pSecond = model.Make<CADC>(info);
    ConverterSet(*pFirst, 100, int32_t{1});
    ConverterSet(*pSecond, 100, int32_t{1});
    // Attached after the selections, so the codes it collects do not include those of the channel
    // change.
    ItemNotifyRecorder recorder(*pFirst);
    CKzoParam name;
    // ConverterADCInfo adds no parameter 106 of its own. The property is how an ADC offers the
    // text of the selected channel for editing.
    ASSERT_TRUE(pFirst->GetProperty(106, name));
    EXPECT_EQ(name.m_strName, L"Dummy_ChannelName");
    EXPECT_EQ(name.m_vtValue.GetString(), L"Ch1");
    name.m_vtValue = KYVVARIANT(L"Height");
    SSenderInfo sender{0, -1};
    pFirst->SetProperty(106, name, &sender, true);
    EXPECT_EQ(pFirst->GetOutputPins().front()->GetLabel(), L"Height");
    EXPECT_EQ(pSecond->GetChannelName(), L"Height");
    EXPECT_EQ(pSecond->GetMuxSelString(), L"Height");
    // Other notifications may arrive with the rename, so the code is searched for and not expected
    // at a fixed place.
    const std::vector<int> codes = recorder.Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), KZO_NOTIFY_PROPERTY_CHANGED), codes.end());
    // Without an option text for the selection, a rename changes nothing.
    ConverterSet(*pFirst, 100, int32_t{5});
    name.m_vtValue = KYVVARIANT(L"Lost");
    pFirst->SetProperty(106, name, &sender, true);
    EXPECT_EQ(pFirst->GetChannelName(), L"");
    // The rename for channel 5 must not add an option, or the descriptor would gain a fourth
    // channel for all its items.
    EXPECT_EQ(info->GetParamInfo(100)->m_mapOptions.size(), 3u);
}

// Each value is computed from the channel number, so a mix-up between channels or between
// properties shows. Channel 2, for example, holds 12, 22, 2.5, u2 and -2.5.
TEST(ADCBlock, ChannelValuesSurviveWritingAndReading)
{
    CTestModel model;
    auto* pADC = model.Make<CADC>(ConverterADCInfo(kItemADC2));
    for (int32_t nChannel = 0; nChannel < 3; ++nChannel) {
        // The channel must be selected first, because the sets that follow go to whichever channel
        // is current.
        ConverterSet(*pADC, 100, nChannel);
        ConverterSet(*pADC, 101, int32_t{10 + nChannel});
        ConverterSet(*pADC, 102, int32_t{20 + nChannel});
        ConverterSet(*pADC, 103, 0.5 + nChannel);
        ConverterSet(*pADC, 104, std::wstring(L"u") + std::to_wstring(nChannel));
        ConverterSet(*pADC, 105, -1.25 * nChannel);
    }
    const std::wstring xml = ConverterWrite(*pADC);
    EXPECT_NE(xml.find(L"IntemInfo"), std::wstring::npos);

    // A new descriptor and a new item make sure that the values can only have come through the
    // XML.
    auto* pRead = model.Make<CADC>(ConverterADCInfo(kItemADC2));
    ConverterRead(*pRead, xml, 1012);
    for (int32_t nChannel = 0; nChannel < 3; ++nChannel) {
        SCOPED_TRACE(nChannel);
        // Selecting the channel copies its stored values into the properties, which is how the
        // test gets to see what was read for it.
        ConverterSet(*pRead, 100, nChannel);
        EXPECT_EQ(ConverterGet(*pRead, 101).GetValue<int32_t>(), 10 + nChannel);
        EXPECT_EQ(ConverterGet(*pRead, 102).GetValue<int32_t>(), 20 + nChannel);
        EXPECT_DOUBLE_EQ(ConverterGet(*pRead, 103).GetValue<double>(), 0.5 + nChannel);
        EXPECT_EQ(ConverterGet(*pRead, 104).GetString(), L"u" + std::to_wstring(nChannel));
        EXPECT_DOUBLE_EQ(ConverterGet(*pRead, 105).GetValue<double>(), -1.25 * nChannel);
    }

    // An old file carries no channel elements: the maps stay as they were.
    auto* pOld = model.Make<CADC>(ConverterADCInfo(kItemADC2));
    // The XML is the one written above, channel values included. Version 0 makes the reader pass
    // over them, so channel 2 shows its defaults 0 and V instead of 12 and u2.
    ConverterRead(*pOld, xml, 0);
    ConverterSet(*pOld, 100, int32_t{2});
    EXPECT_EQ(ConverterGet(*pOld, 101).GetValue<int32_t>(), 0);
    EXPECT_EQ(ConverterGet(*pOld, 104).GetString(), L"V");
}

// With no option texts there are no channels to keep values for, but the selection is still stored
// and property 103 still takes a value. The writer then leaves out the channel elements
// altogether.
TEST(ADCBlock, WithoutOptionsWritesNoChannelsAndStillSelects)
{
    CTestModel model;
    auto* pADC = model.Make<CADC>(ConverterADCInfo(kItemADC1, false));
    EXPECT_EQ(pADC->GetChannelCount(), 0);
    ConverterSet(*pADC, 100, int32_t{2});
    ConverterSet(*pADC, 103, 4.0);
    EXPECT_EQ(pADC->GetSelectedChannel(), 2);
    EXPECT_DOUBLE_EQ(ConverterGet(*pADC, 103).GetValue<double>(), 4.0);
    EXPECT_EQ(ConverterWrite(*pADC).find(L"IntemInfo"), std::wstring::npos);
}

TEST(ADCBlock, StatusTextNamesItsDACAndLabel)
{
    CTestModel model;
    auto* pADC = model.Make<CADC>(ConverterADCInfo(kItemADC2));
    ConverterSet(*pADC, 100, int32_t{2});
    // Nothing is connected to the input, so the text has dots where the DAC would be named. The
    // label is the option text of channel 2.
    EXPECT_EQ(pADC->GetStatusText(), L"ADC2  Out DAC : ...\r\nAD2 label : Ch2\r\n");
}

// The DAC input range becomes ten times the range of the amplifier input, and the output gain is
// that range over ten: 15 gives 150 and a gain of 15. Removing the connection goes back to range
// 10 and gain 1.
TEST(DACBlock, TakesTenTimesTheRangeOfTheHardwareItDrives)
{
    CTestModel model;
    auto* pDAC = model.Make<CDAC>(ConverterDACInfo());
    // A plain item with the amplifier's type and input pin is enough here; no amplifier class is
    // needed.
    auto* pAmp = model.Make<CKzoItem>(DescriptorBuilder(kItemHVAmplifier).InPin(kPinHVAmplifierInput).Build());
    CKzoPin* pAmpIn = pAmp->GetInputPins().front().get();
    pAmpIn->SetRange(15.0);
    CKzoPin* pIn = pDAC->GetInputPins().front().get();
    CKzoPin* pOut = pDAC->GetOutputPins().front().get();
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 10.0);
    ASSERT_EQ(CKzoItem::ConnectItem(pDAC, pOut, pAmp, pAmpIn), 0);
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 150.0);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 15.0f);
    // Initialising again must arrive at the same numbers. If it multiplied the current range, 150
    // would grow to 1500.
    pDAC->RuntimeInit();
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 150.0);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 15.0f);
    ASSERT_EQ(CKzoItem::RemoveConnection(pDAC, pOut, pAmp, pAmpIn), 0);
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 10.0);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 1.0f);
}

TEST(DACBlock, WaitsForCompletionOnlyInModesZeroAndOne)
{
    CTestModel model;
    auto* pDAC = model.Make<CDAC>(ConverterDACInfo(kItemDAC4));
    // The first pair is written out because the element type of the list is deduced from it; the
    // bare braces after it could not supply one.
    for (const auto& [nMode, bWaits] : {std::pair{0, true}, {1, true}, {2, false}, {-1, false}}) {
        SCOPED_TRACE(nMode);
        ConverterSet(*pDAC, 103, int32_t{nMode});
        // With no map passed, the answer follows the mode the item itself holds in property 103.
        EXPECT_EQ(pDAC->WaitForComplete(0), bWaits);
    }
    // A map that has no entry for the mode counts as no wait.
    KzoParamMap withoutMode;
    EXPECT_FALSE(pDAC->WaitForComplete(&withoutMode));
    EXPECT_EQ(pDAC->GetPropertyModeType(), 103);
}

// Members 200 and 201 sit inside control 104, so they are read with 104 as the composite ID. The
// descriptor allows -1000 to 1000, and what comes back is narrowed to the range on both sides of
// zero.
TEST(DACBlock, ControlLimitsFollowTheRange)
{
    CTestModel model;
    auto* pDAC = model.Make<CDAC>(ConverterDACInfo());
    CKzoParam value;
    ASSERT_TRUE(pDAC->GetProperty(200, value, 104));
    EXPECT_DOUBLE_EQ(value.m_vtMin.GetValue<double>(), -10.0);
    EXPECT_DOUBLE_EQ(value.m_vtMax.GetValue<double>(), 10.0);
    // The sign of the range is dropped: -3 gives limits of -3 to 3, not a minimum above the
    // maximum.
    pDAC->SetRangeToLmqControl(-3.0);
    ASSERT_TRUE(pDAC->GetProperty(200, value, 104));
    EXPECT_DOUBLE_EQ(value.m_vtMin.GetValue<double>(), -3.0);
    EXPECT_DOUBLE_EQ(value.m_vtMax.GetValue<double>(), 3.0);
}

// When a DAC output feeds an ADC, the ADC input takes the range of the DAC input, and the ADC
// output takes the unit, label and gain of the DAC output.
TEST(DACBlock, AnADCReadingTheOutputTakesTheDACRangeAndPresentation)
{
    CTestModel model;
    auto* pDAC = model.Make<CDAC>(ConverterDACInfo());
    auto* pADC = model.Make<CADC>(ConverterADCInfo(kItemADC1));
    CKzoPin* pDACIn = pDAC->GetInputPins().front().get();
    CKzoPin* pDACOut = pDAC->GetOutputPins().front().get();
    pDACIn->SetRange(7.0);
    pDACOut->SetUnit(L"nm");
    pDACOut->SetLabel(L"Z drive");
    // This gain is meant to be overwritten. Connecting recomputes it from the range as 7 / 10 =
    // 0.7, so finding 2.5 on the ADC would mean it had copied too early.
    pDACOut->SetGain(2.5f);
    CKzoPin* pADCIn = pADC->GetInputPins().front().get();
    CKzoPin* pADCOut = pADC->GetOutputPins().front().get();
    ASSERT_EQ(CKzoItem::ConnectItem(pDAC, pDACOut, pADC, pADCIn), 0);
    EXPECT_DOUBLE_EQ(pADCIn->GetRange(), 7.0);
    EXPECT_EQ(pADCOut->GetUnit(), L"nm");
    EXPECT_EQ(pADCOut->GetLabel(), L"Z drive");
    // The DAC hands its range on first, so its gain is the range over ten when the ADC copies it.
    EXPECT_FLOAT_EQ(pDACOut->GetGain(), 0.7f);
    EXPECT_FLOAT_EQ(pADCOut->GetGain(), 0.7f);
    ASSERT_EQ(CKzoItem::RemoveConnection(pDAC, pDACOut, pADC, pADCIn), 0);
    EXPECT_DOUBLE_EQ(pADCIn->GetRange(), 10.0);
    EXPECT_FLOAT_EQ(pADCOut->GetGain(), 1.0f);
}

// The window pin takes the DAC range of 10, and property 123 becomes the full span from -10 to 10,
// which is 20.
TEST(DACBlock, TheWindowTakesTheRangeAndItsConversion)
{
    CTestModel model;
    auto* pDAC = model.Make<CDAC>(ConverterDACInfo());
    auto* pWindow = model.Make<CScanAreaWindowItem>(ConverterWindowInfo());
    CKzoPin* pWindowPin = pWindow->GetInputPinFromType(kPinScanAreaWindowXPositionIn);
    ASSERT_EQ(CKzoItem::ConnectItem(pDAC, pDAC->GetOutputPins().front().get(), pWindow, pWindowPin), 0);
    EXPECT_DOUBLE_EQ(pWindowPin->GetRange(), 10.0);
    EXPECT_DOUBLE_EQ(ConverterGet(*pWindow, 123).GetValue<double>(), 20.0);
    // Another display item is left alone.
    auto* pDisplay =
        model.Make<CConverterTestDisplay>(DescriptorBuilder(kItemMeasureSpec).InPin(kTestPinIn677).Build());
    CKzoPin* pDisplayIn = pDisplay->GetInputPins().front().get();
    pDisplayIn->SetRange(3.0);
    ASSERT_EQ(CKzoItem::ConnectItem(pDAC, pDAC->GetOutputPins().front().get(), pDisplay, pDisplayIn), 0);
    EXPECT_DOUBLE_EQ(pDisplayIn->GetRange(), 3.0);
    // The DAC must not adopt the display's range either; treated like an amplifier, a range of 3
    // would have given 30.
    EXPECT_DOUBLE_EQ(pDAC->GetInputPins().front()->GetRange(), 10.0);
}

// Each conversion is twice the size of the range, whatever its sign: -5 gives 10, 2 gives 4 and
// 0.25 gives 0.5. The pin type decides which of the properties 123 to 125 receives it.
TEST(ScanAreaWindow, ConversionsAreTheFullSpanOfTheScanPins)
{
    CTestModel model;
    auto* pWindow = model.Make<CScanAreaWindowItem>(ConverterWindowInfo());
    EXPECT_TRUE(pWindow->IsDisplayItem());
    pWindow->SetConversions(pWindow->GetInputPinFromType(kPinScanAreaWindowXPositionIn), -5.0);
    pWindow->SetConversions(pWindow->GetInputPinFromType(kPinScanAreaWindowYPositionIn), 2.0);
    pWindow->SetConversions(pWindow->GetInputPinFromType(kPinScanAreaWindowZChannelIn), 0.25);
    // A pin that is not one of the three scan pins, and a null pin, must be ignored. A conversion
    // from 99 would show up as 198 in the checks below.
    pWindow->SetConversions(pWindow->GetInputPinFromType(kTestPinIn30), 99.0);
    pWindow->SetConversions(nullptr, 99.0);
    EXPECT_DOUBLE_EQ(ConverterGet(*pWindow, 123).GetValue<double>(), 10.0);
    EXPECT_DOUBLE_EQ(ConverterGet(*pWindow, 124).GetValue<double>(), 4.0);
    EXPECT_DOUBLE_EQ(ConverterGet(*pWindow, 125).GetValue<double>(), 0.5);
}

namespace {

// Holds what the callback was given, so the test can check it after the notification has returned.
struct SConverterDrift {
    int nCode = 0;
    int nValue = 0;
    double xy[2] = {0.0, 0.0};
    intptr_t nSender = 0;
};

// Expects pContext to be an SConverterDrift and pData to point to two doubles, x first and then y.
// It copies the numbers rather than keeping the pointers, and records a missing sender as 0.
int ConverterDriftCallback(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    auto* pDrift = static_cast<SConverterDrift*>(pContext);
    pDrift->nCode = nCode;
    pDrift->nValue = nValue;
    const auto* pXY = static_cast<const double*>(pData);
    pDrift->xy[0] = pXY[0];
    pDrift->xy[1] = pXY[1];
    pDrift->nSender = pSender != nullptr ? pSender->nSender : 0;
    return 0;
}

} // namespace

// The first argument arrives as the notification value, and the two drifts arrive together through
// the data pointer. The sender must be marked as the item itself.
TEST(ScanAreaWindow, TotalDriftReachesTheCallbacks)
{
    CTestModel model;
    auto* pWindow = model.Make<CScanAreaWindowItem>(ConverterWindowInfo());
    SConverterDrift drift;
    ASSERT_TRUE(pWindow->AddNotifyCallBack(&ConverterDriftCallback, &drift));
    pWindow->OnTotalDriftUpdate(15, 1.5, -2.0);
    EXPECT_EQ(drift.nCode, 1064);
    EXPECT_EQ(drift.nValue, 15);
    EXPECT_DOUBLE_EQ(drift.xy[0], 1.5);
    EXPECT_DOUBLE_EQ(drift.xy[1], -2.0);
    EXPECT_EQ(drift.nSender, KZO_SENDER_SELF);
    // The local drift is declared after the model and so is destroyed before it. The callback has
    // to go while drift still exists, and it is removed with the same function and context it was
    // added with.
    pWindow->RemoveNotifyCallBack(&ConverterDriftCallback, &drift);
}

// Runs the path from the palette file to finished items: load the profile, look up the descriptor
// by type, let the item manager create the item. It needs defaultpalette.xml in the module folder.
TEST(ConverterBlockFactory, BuildsEachTypeAsItsClassFromTheDeliveredPalette)
{
    CItemProfile profile;
    const std::wstring path = CILUtility::GetModuleFolder() + L"defaultpalette.xml";
    ASSERT_EQ(profile.LoadPalette(path.c_str()), 1);
    struct Case {
        EKzoItemType eType;
        // A plain function pointer is enough because the lambdas stored here capture nothing.
        bool (*isClass)(CKzoItem*);
        std::vector<EKzoPinType> inputs;
        std::vector<EKzoPinType> outputs;
        std::vector<int32_t> params;
    };
    // Comparing typeid demands exactly this class; an item of a derived class would not pass, as
    // it would with a dynamic_cast.
    const auto isADC = [](CKzoItem* p) { return typeid(*p) == typeid(CADC); };
    const auto isDAC = [](CKzoItem* p) { return typeid(*p) == typeid(CDAC); };
    const std::vector<int32_t> adcParams{100, 101, 102, 103, 104, 105};
    const Case cases[] = {
        {kItemADC1, isADC, {kPinADC1Input}, {kPinADC1Output}, adcParams},
        {kItemADC2, isADC, {kPinADC2Input}, {kPinADC2Output}, adcParams},
        {kItemDAC1, isDAC, {kPinDAC1Input}, {kPinDAC1Output}, {103, 104}},
        {kItemDAC2, isDAC, {kPinDAC2Input}, {kPinDAC2Output}, {103, 104}},
        {kItemDAC3, isDAC, {kPinDAC3Input}, {kPinDAC3Output}, {103, 104}},
        {kItemDAC4, isDAC, {kPinDAC4Input}, {kPinDAC4Output}, {103, 104}},
        {kItemScanAreaWindow,
         [](CKzoItem* p) { return typeid(*p) == typeid(CScanAreaWindowItem); },
         {kPinScanAreaWindowXPositionIn, kPinScanAreaWindowYPositionIn, kPinScanAreaWindowZChannelIn,
          kPinScanAreaWindowChannelIn},
         {kPinScanAreaWindowScanAreaSettingsOut, kPinScanAreaWindowScanSettingsOut},
         {123, 124, 125}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eType);
        auto pItem = ExpectDeliveredEntry(profile, c.eType, c.inputs, c.outputs, c.params);
        // Stops the test before the item is dereferenced in the checks below.
        ASSERT_TRUE(pItem);
        EXPECT_TRUE(c.isClass(pItem.get()));
        EXPECT_EQ(pItem->GetType(), c.eType);
    }
    // The delivered ADC has channels, and the delivered DAC limits its output by its range.
    auto pADC = CKzoItemManager::Instance()->CreateItem(profile.GetItemInfoFromType(kItemADC1));
    EXPECT_EQ(static_cast<CADC*>(pADC.get())->GetChannelCount(), 4);
    auto pDAC = CKzoItemManager::Instance()->CreateItem(profile.GetItemInfoFromType(kItemDAC1));
    CKzoParam value;
    ASSERT_TRUE(pDAC->GetProperty(200, value, 104));
    EXPECT_DOUBLE_EQ(value.m_vtMax.GetValue<double>(), 10.0);
}

// External hardware is handled differently from an amplifier: its range of 4 becomes the output
// gain and the limit of control 104 directly, without the factor of ten. Its unit goes to the
// output pin and to member 200, and member 201 shows it per second.
TEST(DACBlock, ExternalHardwareOutputSetsGainUnitAndControlRange)
{
    CTestModel model;
    auto* pDAC = model.Make<CDAC>(ConverterDACInfo(kItemDAC2));
    auto* pExternal = model.Make<CKzoItem>(DescriptorBuilder(kItemExternalHWOut).InPin(kTestPinIn11).Build());
    CKzoPin* pExternalIn = pExternal->GetInputPins().front().get();
    pExternalIn->SetRange(4.0);
    pExternalIn->SetUnit(L"mA");
    CKzoPin* pOut = pDAC->GetOutputPins().front().get();
    ASSERT_EQ(CKzoItem::ConnectItem(pDAC, pOut, pExternal, pExternalIn), 0);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 4.0f);
    EXPECT_EQ(pOut->GetUnit(), L"mA");
    CKzoParam value;
    ASSERT_TRUE(pDAC->GetProperty(200, value, 104));
    EXPECT_DOUBLE_EQ(value.m_vtMax.GetValue<double>(), 4.0);
    EXPECT_EQ(value.m_strUnit, L"mA");
    ASSERT_TRUE(pDAC->GetProperty(201, value, 104));
    EXPECT_EQ(value.m_strUnit, L"mA/s");
    // The input range is left to the hardware chain.
    EXPECT_DOUBLE_EQ(pDAC->GetInputPins().front()->GetRange(), 10.0);

    ASSERT_EQ(CKzoItem::RemoveConnection(pDAC, pOut, pExternal, pExternalIn), 0);
    // Removal gives a gain of 10 here, not the 1 seen after an amplifier is removed. The unit
    // returns to V and the control limit to 10.
    EXPECT_FLOAT_EQ(pOut->GetGain(), 10.0f);
    EXPECT_EQ(pOut->GetUnit(), L"V");
    ASSERT_TRUE(pDAC->GetProperty(200, value, 104));
    EXPECT_DOUBLE_EQ(value.m_vtMax.GetValue<double>(), 10.0);
    EXPECT_EQ(value.m_strUnit, L"V");
}
