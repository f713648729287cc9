/*
 * Exercises pins through items built from small descriptors: which setters notify, what each
 * stores, and what survives a trip through the "Pin" element. MakePinItem gives each test that
 * calls it a fresh item, so no pin state carries over between tests. An ItemNotifyRecorder
 * attached to an item collects what the setters send, while WritePin and ReadPin carry a single
 * pin out to XML and back. Inputs are fetched by 0 and 1 and outputs by 1000 and 1001, but the
 * item's property calls name a pin by its type.
 */
#include "kzo/items/Signal.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"
#include "kzo/tests/support/ItemXmlIO.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>

namespace {

// An item of two inputs (types 1 and 3) and two outputs (60, not range-modifiable, and 22),
// each with pin properties "Name" (1), a numeric property 100 and an integer property 101.
std::unique_ptr<CKzoItem> MakePinItem()
{
    DescriptorBuilder builder(kItemLockin8101);
    // The lambda works on the pin added last, so its place between the InPin and OutPin calls
    // decides who gets the properties. It runs after "In A" and after "Out A"; "In B" and "Out B"
    // stay without any, which the HasProperty checks rely on.
    auto pinParams = [](DescriptorBuilder& b) {
        b.PinParam(1, L"Name", KYV_BSTR, 4, KYVVARIANT(std::wstring(L"pin")))
            .PinParam(100, L"Range", KYV_R8, 1, 1.0)
            .PinParam(101, L"Steps", KYV_I4, 1, int32_t{2});
        // Each limit is given in the type of its parameter, double for 100 and int32_t for 101,
        // because the min/max test later reads dblVal from the one and lVal from the other.
        b.LastPin().GetParamInfo(100)->m_vtMinValue = KYVVARIANT(0.0);
        b.LastPin().GetParamInfo(100)->m_vtMaxValue = KYVVARIANT(10.0);
        b.LastPin().GetParamInfo(101)->m_vtMinValue = KYVVARIANT(int32_t{0});
        b.LastPin().GetParamInfo(101)->m_vtMaxValue = KYVVARIANT(int32_t{10});
    };
    builder.InPin(kTestPinIn1, L"In A");
    pinParams(builder);
    builder.InPin(kTestPinIn3, L"In B").OutPin(kTestPinOut60, L"Out A");
    pinParams(builder);
    builder.OutPin(kTestPinOut22, L"Out B");
    auto info = builder.Build();
    auto item = std::make_unique<CKzoItem>(1, info.get());
    item->Create(-1, nullptr);
    return item;
}

}  // namespace

TEST(KzoPin, TakesItsLabelAndPropertiesFromTheDescriptor)
{
    auto item = MakePinItem();
    CKzoPin* pIn = item->GetInputPin(0);
    EXPECT_EQ(pIn->GetLabel(), L"In A");   // the descriptor's name wins over property 1's default
    EXPECT_EQ(item->GetInputPin(1)->GetLabel(), L"In B");
    EXPECT_TRUE(pIn->HasProperty());
    EXPECT_FALSE(item->GetInputPin(1)->HasProperty());
    EXPECT_TRUE(pIn->IsInputPin());
    EXPECT_TRUE(item->GetOutputPin(1000)->IsOutputPin());
    EXPECT_FLOAT_EQ(pIn->GetGain(), 1.0f);
    // The pin's own range is not property 100, although that is labelled "Range": the property's
    // value here is 1.0.
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 10.0);
    EXPECT_EQ(pIn->IsSelected(), 1);
    EXPECT_FLOAT_EQ(pIn->GetSamplingFrequency(), 0.0f);
}

TEST(KzoPin, NegativeOddTypesAreInputs)
{
    // In C++ -3 % 2 is -1, so a check for oddness written as "== 1" would take this input for an
    // output.
    EXPECT_TRUE(CKzoPin::IsInputPinType(-3));
    EXPECT_FALSE(CKzoPin::IsInputPinType(-4));
    EXPECT_FALSE(CKzoPin::IsInputPinType(0));
}

TEST(KzoPin, SettingTheSameValueTwiceNotifiesOnce)
{
    auto item = MakePinItem();
    CKzoPin* pPin = item->GetOutputPin(1001);
    ItemNotifyRecorder recorder(*item);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    struct Case {
        const char* name;
        int nWhat;
        std::function<void()> set;
    };
    // Each new value has to differ from the one the pin holds, or the first call would send
    // nothing either. Selection therefore goes to 0, as a pin starts out selected.
    const Case cases[] = {
        {"gain", KZO_PIN_CHANGED_GAIN, [&] { pPin->SetGain(2.0f, true, true, &sender); }},
        {"range", KZO_PIN_CHANGED_RANGE, [&] { pPin->SetRange(5.0, true, true, &sender); }},
        {"label", KZO_PIN_CHANGED_LABEL, [&] { pPin->SetLabel(L"Z", true, true, &sender); }},
        {"unit", KZO_PIN_CHANGED_UNIT, [&] { pPin->SetUnit(L"nm", true, true, &sender); }},
        {"select", KZO_PIN_CHANGED_SELECT, [&] { pPin->SetSelect(0, true, &sender); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is emptied for each case, so the single record expected below comes from
        // the first of the two calls; the second finds the value already in place.
        recorder.Clear();
        c.set();
        c.set();
        const auto records = recorder.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].nCode, KZO_NOTIFY_PIN_PROPERTY);
        EXPECT_EQ(records[0].nValue, c.nWhat);
        EXPECT_EQ(records[0].pData, pPin);
    }
    EXPECT_FLOAT_EQ(pPin->GetGain(), 2.0f);
    EXPECT_DOUBLE_EQ(pPin->GetRange(), 5.0);
    EXPECT_EQ(pPin->GetLabel(), L"Z");
    EXPECT_EQ(pPin->GetUnit(), L"nm");
    EXPECT_EQ(pPin->IsSelected(), 0);
}

TEST(KzoPin, ShortFormsOfLabelAndUnitDoNotNotifyTheDisplay)
{
    auto item = MakePinItem();
    ItemNotifyRecorder recorder(*item);
    // Called with the value alone, SetLabel and SetUnit store in silence, whereas SetGain in its
    // short form still notifies. Code that wants a new label shown has to pass the flags, as the
    // test above does.
    item->GetInputPin(1)->SetLabel(L"X");
    item->GetInputPin(1)->SetUnit(L"V");
    EXPECT_TRUE(recorder.Records().empty());
    item->GetInputPin(1)->SetGain(3.0f);
    EXPECT_EQ(recorder.Count(KZO_NOTIFY_PIN_PROPERTY), 1u);
}

TEST(KzoPin, RangeOfAnOutputThatCannotCarryItIsStillStoredAndShown)
{
    auto item = MakePinItem();
    CKzoPin* pPin = item->GetOutputPin(1000);   // type 60
    EXPECT_FALSE(pPin->IsRangeModifiable());
    EXPECT_TRUE(item->GetOutputPin(1001)->IsRangeModifiable());   // type 22
    EXPECT_TRUE(item->GetInputPin(1)->IsRangeModifiable());
    ItemNotifyRecorder recorder(*item);
    // IsRangeModifiable does not guard SetRange: the value is stored and one notification goes out
    // even for type 60. A caller to whom the difference matters has to ask first.
    pPin->SetRange(2.0);
    EXPECT_DOUBLE_EQ(pPin->GetRange(), 2.0);
    EXPECT_EQ(recorder.Count(KZO_NOTIFY_PIN_PROPERTY), 1u);
}

TEST(KzoPin, Gain2IsTheRangeOfAnInputAndTheGainOfAnOutput)
{
    auto item = MakePinItem();
    CKzoPin* pIn = item->GetInputPin(0);
    CKzoPin* pOut = item->GetOutputPin(1000);
    // The direction of the pin picks the target. On the input 4.0 goes to the range and the gain
    // stays 1.0; on the output 0.5 goes to the gain and the range stays 10.0. GetGain2 reads from
    // the same place, so it returns what was set in both cases.
    pIn->SetGain2(4.0);
    pOut->SetGain2(0.5);
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 4.0);
    EXPECT_FLOAT_EQ(pIn->GetGain(), 1.0f);
    EXPECT_DOUBLE_EQ(pIn->GetGain2(), 4.0);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 0.5f);
    EXPECT_DOUBLE_EQ(pOut->GetRange(), 10.0);
    EXPECT_DOUBLE_EQ(pOut->GetGain2(), 0.5);
}

TEST(KzoPin, PropertiesOneAndTwoSetLabelAndUnit)
{
    auto item = MakePinItem();
    CKzoPin* pPin = item->GetInputPin(0);
    CKzoParam name;
    ASSERT_TRUE(pPin->GetProperty(1, name));
    name.m_vtValue = KYVVARIANT(std::wstring(L"Topography"));
    // The first argument is the pin's type, not its index: type 1 is input 0, while index 1 would
    // be "In B", which has no properties.
    EXPECT_TRUE(item->SetPinProperty(1, 1, name, nullptr, true));
    EXPECT_EQ(pPin->GetLabel(), L"Topography");
    ASSERT_TRUE(item->GetPinProperty(1, 1, name));
    EXPECT_TRUE(name.m_bModified);   // marked for the hardware

    // The descriptor declares only properties 1, 100 and 101, yet id 2 still reaches the unit, so
    // label and unit are handled apart from the declared list.
    CKzoParam unit(2, L"Unit", KYVVARIANT(std::wstring(L"nm")), {}, {}, L"");
    pPin->SetProperty(2, unit, nullptr, false);
    EXPECT_EQ(pPin->GetUnit(), L"nm");
    EXPECT_FALSE(item->SetPinProperty(99, 1, name, nullptr, false));
    EXPECT_FALSE(item->GetPinProperty(99, 1, name));
}

TEST(KzoPin, PinMinMaxKeepsEachLimitInItsOwnType)
{
    auto item = MakePinItem();
    ItemNotifyRecorder recorder(*item);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    CKzoParam unused;
    // One number sets both limits: its magnitude becomes the maximum and the negated magnitude the
    // minimum. For the integer property -4.6 turns into 4.6, is rounded to 5 and gives -5 to 5;
    // cutting off the fraction would give 4. The double property keeps its fraction and gets -2.5
    // to 2.5.
    item->UpdatePinMinMax(1, 101, -4.6f, unused, &sender);
    item->UpdatePinMinMax(1, 100, 2.5f, unused, &sender);

    CKzoParam steps;
    ASSERT_TRUE(item->GetPinProperty(1, 101, steps));
    EXPECT_EQ(steps.m_vtMax.vt, KYV_I4);
    EXPECT_EQ(steps.m_vtMax.lVal, 5);
    EXPECT_EQ(steps.m_vtMin.lVal, -5);
    CKzoParam range;
    ASSERT_TRUE(item->GetPinProperty(1, 100, range));
    EXPECT_DOUBLE_EQ(range.m_vtMax.dblVal, 2.5);
    EXPECT_DOUBLE_EQ(range.m_vtMin.dblVal, -2.5);

    const auto records = recorder.Records();
    // There is one record per call, not one per limit. pData carries the property id itself, cast
    // to a pointer, so a receiver of this code must not dereference it.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].nCode, KZO_NOTIFY_PIN_MINMAX);
    EXPECT_EQ(records[0].nValue, 1);
    EXPECT_EQ(reinterpret_cast<intptr_t>(records[0].pData), 101);
}

TEST(KzoPin, DataIsClearedByRuntimeInit)
{
    auto item = MakePinItem();
    CKzoPin* pPin = item->GetOutputPin(1000);
    const int32_t samples[] = {1, 2};
    auto pSignal = std::make_shared<tagSSignal>(0, 2, SIGNAL_DATA_INT32, samples, 1.0f, L"V", L"Z");
    pPin->SetData(pSignal);
    // Comparing two shared_ptrs compares addresses, so this asks for the very signal that was set
    // and not for an equal copy.
    EXPECT_EQ(pPin->GetData(), pSignal);
    item->RuntimeInit();
    EXPECT_EQ(pPin->GetData(), nullptr);
    // One signal added after RuntimeInit makes a list of exactly one, which also shows that
    // nothing set earlier was left in it.
    pPin->AddSignal(pSignal);
    EXPECT_EQ(pPin->GetSignalList().size(), 1u);
}

// --- The "Pin" element ---

namespace {

// Returns the XML of one pin without the item around it. The writer is created and opened before
// the pin writes, and its text is taken out before the local file goes away.
std::wstring WritePin(CKzoPin& pin)
{
    FakeIHLFile file;
    file.CreateWriter();
    file.GetWriter()->Open();
    pin.Write(file);
    return file.GetWriter()->GetXml();
}

// Reads into a pin that already has values, and what the XML leaves out, such as the unit, stays.
// To prove that a value was read, the pin must hold a different one beforehand.
void ReadPin(CKzoPin& pin, std::wstring xml)
{
    FakeIHLFile file;
    ReadItemXml(pin, std::move(xml), file);
}

}  // namespace

TEST(KzoPinXml, ARoundTripKeepsRangeGainUnitSelectionAndProperties)
{
    for (bool bInput : {true, false}) {
        SCOPED_TRACE(bInput ? "input" : "output");
        auto source = MakePinItem();
        CKzoPin* pPin = bInput ? source->GetInputPin(0) : source->GetOutputPin(1000);
        pPin->SetRange(3.25);
        pPin->SetGain(0.5f);
        pPin->SetUnit(L"pA");
        pPin->SetSelect(0, false, nullptr);
        CKzoParam steps;
        pPin->GetProperty(101, steps);
        steps.m_vtValue.lVal = 7;
        steps.m_bIncludeRange = true;
        // The limits are passed as doubles to an integer property and come back as integers: 9.0
        // is read below as lVal 9.
        steps.SetIncludeLimits(1.0, 9.0);
        pPin->SetProperty(101, steps, nullptr, false);
        const std::wstring xml = WritePin(*pPin);
        // For an input "Gain" carries the range, 3.25, and its gain of 0.5 is not written; this is
        // why the gain is compared for the output alone. The output's 0.5 is written with an
        // exponent and so begins with "5.0".
        EXPECT_NE(xml.find(bInput ? L"Gain=\"3.25" : L"Gain=\"5.0"), std::wstring::npos) << xml;

        // A fresh item has range 10, gain 1 and its pins selected, so 3.25, 0.5 and 0 can only
        // have come from the XML.
        auto target = MakePinItem();
        CKzoPin* pRead = bInput ? target->GetInputPin(0) : target->GetOutputPin(1000);
        ReadPin(*pRead, xml);
        EXPECT_DOUBLE_EQ(pRead->GetRange(), 3.25);
        if (!bInput) {
            EXPECT_FLOAT_EQ(pRead->GetGain(), 0.5f);
        }
        EXPECT_EQ(pRead->GetUnit(), L"pA");
        EXPECT_EQ(pRead->IsSelected(), 0);
        CKzoParam readSteps;
        ASSERT_TRUE(pRead->GetProperty(101, readSteps));
        EXPECT_EQ(readSteps.m_vtValue.lVal, 7);
        EXPECT_TRUE(readSteps.m_bIncludeRange);
        EXPECT_EQ(readSteps.m_vtIncludeLimit2.lVal, 9);
    }
}

TEST(KzoPinXml, RangesGainsAndParameterValuesOfOneItemAreWrittenInOneExactForm)
{
    DescriptorBuilder builder(kItemLockin8101);
    builder.GeneralProperties().Param(100, L"Setpoint", KYV_R8, 1, 0.1).Range(0.0, 1.0);
    builder.InPin(kTestPinIn1, L"In").OutPin(kTestPinOut22, L"Out");
    auto info = builder.Build();
    CKzoItem item(1, info.get());
    item.Create(-1, nullptr);
    item.GetInputPin(0)->SetRange(0.1);
    item.GetOutputPin(1000)->SetRange(0.1);
    item.GetOutputPin(1000)->SetGain(0.5f);

    FakeIHLFile file;
    const std::wstring xml = WriteItemXml(item, file);
    // The double nearest to 0.1 is 0.100000000000000005551..., and twenty decimals make that
    // visible. Seventeen significant digits are enough to get the same double back, so this form
    // loses nothing. The exponent has three digits.
    const std::wstring exact = L"1.00000000000000005551e-001";
    EXPECT_NE(xml.find(L"Value=\"" + exact + L"\""), std::wstring::npos) << xml;
    EXPECT_NE(xml.find(L"Name=\"In\" TypeID=\"1\" Range=\"" + exact + L"\" Gain=\"" + exact + L"\""),
              std::wstring::npos)
        << xml;
    EXPECT_NE(xml.find(L"Range=\"" + exact + L"\" Gain=\"5.00000000000000000000e-001\""), std::wstring::npos)
        << xml;

    // A container pin's "Gain" of an input is its range, in the same form.
    auto compInfo = DescriptorBuilder(kItemActionComposite).InPin(kTestPinIn1, L"Exposed").Build();
    CKzoContPin pin(4, compInfo->GetInPinInfo().front().get());
    pin.SetRange(0.1);
    EXPECT_NE(WritePin(pin).find(L"Gain=\"" + exact + L"\""), std::wstring::npos) << WritePin(pin);
}

TEST(KzoPinXml, UnknownPropertiesAreSkippedAndAMissingUnitKeepsTheUnit)
{
    auto item = MakePinItem();
    CKzoPin* pPin = item->GetInputPin(0);
    pPin->SetUnit(L"V");
    // An empty "Range" sets nothing, so the range follows "Gain" and becomes 2. Of the properties
    // only 100 is taken: 55 is not in the descriptor and the last one has no id. Neither stops the
    // reading of the others.
    ReadPin(*pPin, L"<Pin Name=\"x\" TypeID=\"1\" Range=\"\" Gain=\"2.0\">"
                   L"<Properties>"
                   L"<Property Name=\"Other\" Id=\"55\" Value=\"1\"/>"
                   L"<Property Name=\"Range\" Id=\"100\" Value=\"4.5\"/>"
                   L"<Property Name=\"Broken\" Id=\"\" Value=\"4.5\"/>"
                   L"</Properties></Pin>");
    EXPECT_EQ(pPin->GetUnit(), L"V");
    EXPECT_DOUBLE_EQ(pPin->GetRange(), 2.0);   // an input's "Gain" is its range
    CKzoParam param;
    EXPECT_FALSE(pPin->GetProperty(55, param));
    ASSERT_TRUE(pPin->GetProperty(100, param));
    EXPECT_DOUBLE_EQ(param.m_vtValue.dblVal, 4.5);
}

TEST(KzoPinXml, AContainerPinWritesItsIdInsteadOfRangeAndUnit)
{
    auto info = DescriptorBuilder(kItemActionComposite).OutPin(kTestPinOut22, L"Exposed").Build();
    CKzoContPin pin(1004, info->GetOutPinInfo().front().get());
    pin.SetLabel(L"Exposed");
    const std::wstring xml = WritePin(pin);
    EXPECT_NE(xml.find(L"ID=\"1004\""), std::wstring::npos) << xml;
    EXPECT_EQ(xml.find(L"Range="), std::wstring::npos) << xml;
    EXPECT_EQ(xml.find(L"ShowInHWSpace"), std::wstring::npos) << xml;
    EXPECT_EQ(pin.IsContainerPin(), 1);
}

TEST(KzoContPin, ChildConnectionsDescendThroughNestedComposites)
{
    auto outerInfo = DescriptorBuilder(kItemActionComposite).OutPin(kTestPinOut22).Build();
    auto innerInfo = DescriptorBuilder(kItemActionComposite).OutPin(kTestPinOut22).Build();
    CKzoItem inner(11, innerInfo.get());
    auto leafItem =
        std::make_unique<CKzoItem>(12, DescriptorBuilder(kItemLockin8101).OutPin(kTestPinOut22).Build().get());
    leafItem->Create(-1, nullptr);
    CKzoPin* pLeafPin = leafItem->GetOutputPin(1000);

    CKzoContPin innerPin(1000, innerInfo->GetOutPinInfo().front().get());
    innerPin.SetChildConnection(leafItem.get(), pLeafPin);
    CKzoContPin outerPin(1000, outerInfo->GetOutPinInfo().front().get());
    outerPin.SetChildConnection(&inner, &innerPin);

    CKzoItem* pItem = nullptr;
    CKzoPin* pPin = nullptr;
    // GetFirstChildConnection takes a single step, to the pin of item 11. GetChildConnection goes
    // on until it meets a pin that is no container, the leaf in item 12. The id list names the
    // items passed on the way, outermost first.
    outerPin.GetFirstChildConnection(pItem, pPin);
    EXPECT_EQ(pItem, &inner);
    EXPECT_EQ(pPin, &innerPin);
    outerPin.GetChildConnection(pItem, pPin);
    EXPECT_EQ(pItem, leafItem.get());
    EXPECT_EQ(pPin, pLeafPin);
    std::list<int> ids;
    outerPin.GetChildConnectionItemIDs(ids);
    EXPECT_EQ(ids, (std::list<int>{11, 12}));
}

TEST(KzoPinXml, ARangeOrGainThatIsNoFiniteNumberKeepsThePinsOwn)
{
    auto item = MakePinItem();
    CKzoPin* pOut = item->GetOutputPin(1000);
    pOut->SetGain(0.5f);
    pOut->SetRange(3.0);
    // 1e300 is a finite double but lies beyond the largest float, about 3.4e38, and the gain is a
    // float. It would turn into infinity there, so it is refused just like "nan".
    ReadPin(*pOut, L"<Pin TypeID=\"60\" Range=\"nan\" Gain=\"1e300\"/>");
    EXPECT_DOUBLE_EQ(pOut->GetRange(), 3.0);
    EXPECT_FLOAT_EQ(pOut->GetGain(), 0.5f);
    CKzoPin* pIn = item->GetInputPin(0);
    // Both attributes could change an input's range, so both are given a value that must be
    // refused; the range stays at 10.
    ReadPin(*pIn, L"<Pin TypeID=\"1\" Range=\"inf\" Gain=\"-inf\"/>");
    EXPECT_DOUBLE_EQ(pIn->GetRange(), 10.0);
}
