/*
 * Tests how parameter and pin descriptors are read from and written to their XML elements.
 * Descriptors come either from literal XML or from DescriptorBuilder; they are written to text,
 * read back into a new object and compared. Much of the checking concerns attributes that are left
 * out: the writer omits defaults, so the reader has to restore the same values, or a round trip
 * would change a descriptor without notice.
 */
#include <gtest/gtest.h>

#include "kzo/model/ItemProfileFile.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/tests/XmlTestHelpers.h"
#include "kzo/tests/support/DescriptorBuilder.h"

using kzo_test::ReaderOnRoot;
using kzo_test::WrittenXml;

namespace {

// A parameter descriptor read from the element text; the result of Read in *pResult.
CClassRefPtr<CKzoParamInfo> ReadItemParam(const std::wstring& xml, int* pResult = nullptr)
{
    // The reader is declared before the file object that works on its raw pointer, so it is
    // destroyed after it. The same order is kept in the pin tests.
    auto reader = ReaderOnRoot(xml);
    CItemProfileFile file(reader.get(), nullptr);
    CClassRefPtr<CKzoParamInfo> info(new CKzoItemParamInfo);
    // The descriptor is returned even when Read fails, so a caller that cares about failure has to
    // pass pResult.
    const int result = info->Read(file);
    if (pResult)
        *pResult = result;
    return info;
}

std::wstring WriteParam(CKzoParamInfo& info)
{
    return WrittenXml([&](CItemProfileFile& file) { info.Write(file); });
}

}  // namespace

// An empty Variable element gives no limits, so the range becomes 0 to 50. The attributes left out
// read as visible, active and range modifiable, with 3 decimal places.
TEST(ParameterElement, VariableWithoutLimitsReadsZeroToFiftyAndModifiable)
{
    int result = 0;
    auto info = ReadItemParam(L"<Parameter Name=\"Gain\" DataType=\"double\" ID=\"100\" ParameterType=\"Variable\" "
                              L"DefaultValue=\"2.5\"><Variable/></Parameter>",
                              &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(info->m_nDataType, KYV_R8);
    EXPECT_EQ(info->m_nParameterType, 1);
    EXPECT_DOUBLE_EQ(info->m_vtMinValue.GetValue<double>(), 0.0);
    EXPECT_DOUBLE_EQ(info->m_vtMaxValue.GetValue<double>(), 50.0);
    EXPECT_DOUBLE_EQ(info->m_vtDefaultValue.GetValue<double>(), 2.5);
    EXPECT_EQ(info->m_bRangeModifiable, 1);
    EXPECT_EQ(info->m_bVisible, 1);
    EXPECT_EQ(info->m_bActivate, 1);
    EXPECT_EQ(info->m_nDecimalPoint, 3);
}

// The child element is checked against ParameterType only where Options and Variable are mixed up.
// A string parameter accepts a Variable child, and a Variable parameter with no child at all still
// reads as 1.
TEST(ParameterElement, WrongFirstChildMakesReadFail)
{
    const struct {
        const wchar_t* xml;
        int expected;
    } cases[] = {
        {L"<Parameter Name=\"M\" DataType=\"int\" ID=\"100\" ParameterType=\"Options\"><Variable/></Parameter>", 0},
        {L"<Parameter Name=\"V\" DataType=\"int\" ID=\"100\" ParameterType=\"Variable\"><Options/></Parameter>", 0},
        {L"<Parameter Name=\"M\" DataType=\"int\" ID=\"100\" ParameterType=\"Options\"><Options/></Parameter>", 1},
        {L"<Parameter Name=\"S\" DataType=\"string\" ID=\"100\" ParameterType=\"String\"><Variable/></Parameter>", 1},
        {L"<Parameter Name=\"V\" DataType=\"int\" ID=\"100\" ParameterType=\"Variable\"/>", 1},
    };
    for (const auto& c : cases) {
        // Starts at -1, a value no row expects, so a result that was not filled in cannot pass for
        // success or failure.
        int result = -1;
        ReadItemParam(c.xml, &result);
        EXPECT_EQ(result, c.expected) << c.xml;
    }
}

// Members are set away from their defaults, for example 5 decimal places instead of 3, so that a
// lost attribute shows after reading. Visible and Activate keep their defaults and must not appear
// in the text.
TEST(ParameterElement, RoundTripKeepsEveryMemberAndOmitsDefaults)
{
    auto built = DescriptorBuilder(kTestKindOne)
                     .Param(100, L"Gain", KYV_R8, 1, 1.5)
                     .Range(-2.0, 8.0, false)
                     .Unit(L"V")
                     .Location(6)
                     .Referencing(true, true)
                     .Build();
    CKzoParamInfo& gain = *built->GetParamInfo(100);
    gain.m_nDecimalPoint = 5;
    gain.m_bResetToPrevValueOnValidation = 1;
    const std::wstring xml = WriteParam(gain);
    EXPECT_EQ(xml.find(L"Activate"), std::wstring::npos) << xml;
    EXPECT_EQ(xml.find(L"Visible"), std::wstring::npos) << xml;
    EXPECT_NE(xml.find(L"RangeModifiable=\"FALSE\""), std::wstring::npos) << xml;
    EXPECT_NE(xml.find(L"DecimalPoint=\"5\""), std::wstring::npos) << xml;

    auto read = ReadItemParam(xml);
    EXPECT_EQ(read->m_strName, L"Gain");
    EXPECT_EQ(read->m_nID, 100);
    EXPECT_EQ(read->m_strUnit, L"V");
    EXPECT_EQ(read->m_nDisplayLocation, 6);
    EXPECT_EQ(read->m_bRangeModifiable, 0);
    EXPECT_EQ(read->m_bResetToPrevValueOnValidation, 1);
    EXPECT_EQ(read->m_nDecimalPoint, 5);
    EXPECT_EQ(read->m_bReferenceAble, 1);
    EXPECT_EQ(read->m_bCanReference, 1);
    EXPECT_DOUBLE_EQ(read->m_vtMinValue.GetValue<double>(), -2.0);
    EXPECT_DOUBLE_EQ(read->m_vtMaxValue.GetValue<double>(), 8.0);
    // Writing the descriptor just read must give the same text again, which also covers attributes
    // not compared one by one above.
    EXPECT_EQ(WriteParam(*read), xml);
}

// A missing Activate takes the value of Visible. With both at 0 nothing is written for it, and it
// still reads back as 0; with 0 and 1 it has to be written, or it would come back as 0.
TEST(ParameterElement, ActivateIsWrittenOnlyWhenItDiffersFromVisible)
{
    const struct {
        int visible;
        int activate;
        bool written;
    } cases[] = {{1, 1, false}, {0, 0, false}, {0, 1, true}, {1, 0, true}};
    for (const auto& c : cases) {
        auto built = DescriptorBuilder(kTestKindOne).Param(100, L"P", KYV_BSTR, 4, L"x").Build();
        CKzoParamInfo& info = *built->GetParamInfo(100);
        info.m_bVisible = c.visible;
        info.m_bActivate = c.activate;
        const std::wstring xml = WriteParam(info);
        EXPECT_EQ(xml.find(L"Activate=") != std::wstring::npos, c.written) << xml;
        auto read = ReadItemParam(xml);
        EXPECT_EQ(read->m_bVisible, c.visible);
        EXPECT_EQ(read->m_bActivate, c.activate);
    }
}

// Options are keyed by their position: Off is 0, Slow is 1 and Fast is 2. The default is stored as
// such a number, so reordering options would change what a stored 1 selects.
TEST(ParameterElement, OptionsAreNumberedFromZeroInFileOrder)
{
    auto built = DescriptorBuilder(kTestKindOne)
                     .Param(100, L"Mode", KYV_I4, 0, int32_t{1})
                     .Options({L"Off", L"Slow", L"Fast"})
                     .Build();
    const std::wstring xml = WriteParam(*built->GetParamInfo(100));
    auto read = ReadItemParam(xml);
    ASSERT_EQ(read->m_mapOptions.size(), 3u);
    EXPECT_EQ(read->m_mapOptions.at(0), L"Off");
    EXPECT_EQ(read->m_mapOptions.at(2), L"Fast");
    EXPECT_EQ(read->m_vtDefaultValue.GetValue<int32_t>(), 1);
}

// A flag on the composite element is handed down to sub-parameter 200 alone. The written text is
// edited to add the flag, then read.
TEST(ParameterElement, CompositeReadsSubParametersAndMarksParameter200)
{
    auto built = DescriptorBuilder(kTestKindOne)
                     .Param(150, L"Controller", KYV_COMPOSITE, 1)
                     .SubParam(200, L"Setpoint", KYV_R8, 1, 0.5)
                     .SubParam(201, L"Gain", KYV_R8, 1, 1.0)
                     .Build();
    const std::wstring xml = WriteParam(*built->GetParamInfo(150));

    std::wstring withFlags = xml;
    // The first '>' closes the composite's opening tag, so the attribute lands on the composite
    // and not on one of its sub-parameters.
    withFlags.insert(withFlags.find(L'>'), L" ResetToPrevValueOnValidation=\"TRUE\"");
    auto read = ReadItemParam(withFlags);
    ASSERT_TRUE(read->m_pSubParamInfos);
    ASSERT_EQ(read->m_pSubParamInfos->size(), 2u);
    EXPECT_EQ(read->m_nParameterType, 1);
    const CKzoParamInfo& setpoint = *read->m_pSubParamInfos->at(200);
    EXPECT_EQ(setpoint.m_bRangeModifiable, 1);   // the composite's missing flag reads true
    EXPECT_EQ(setpoint.m_bResetToPrevValueOnValidation, 1);
    EXPECT_EQ(read->m_pSubParamInfos->at(201)->m_bResetToPrevValueOnValidation, 0);
}

// The id is 100 in all four rows, so it is the name that decides: the three general names drop
// both attributes though Referencing was set, and "Other" shows that they are written otherwise.
TEST(ParameterElement, GeneralPropertiesNeverCarryReferencing)
{
    for (const wchar_t* name : {L"Name", L"Description", L"Show in Dashboard", L"Other"}) {
        auto built = DescriptorBuilder(kTestKindOne).Param(100, name, KYV_BSTR, 4, L"").Referencing(true, true).Build();
        const std::wstring xml = WriteParam(*built->GetParamInfo(100));
        const bool general = std::wstring(name) != L"Other";
        EXPECT_EQ(xml.find(L"ReferenceAble") == std::wstring::npos, general) << xml;
        EXPECT_EQ(xml.find(L"CanReference") == std::wstring::npos, general) << xml;
    }
}

// The first write leaves the selection and link at their defaults and expects neither attribute.
// The second sets both, so they must be written and survive the reading. The negative Y checks
// that the sign is kept.
TEST(PinElement, RoundTripAndAttributeRules)
{
    auto built = DescriptorBuilder(kTestKindOne)
                     .InPin(kTestPinIn713, L"Signal", 3)
                     .PinParam(5, L"Scale", KYV_R8, 1, 2.0)
                     .Build();
    CKzoPinInfo& pin = *built->GetInPinInfo().front();
    pin.m_nX = 10;
    pin.m_nY = -20;
    std::wstring xml = WrittenXml([&](CItemProfileFile& file) { pin.Write(file); });
    EXPECT_EQ(xml.find(L"Selected"), std::wstring::npos) << xml;
    EXPECT_EQ(xml.find(L"LinkParamID"), std::wstring::npos) << xml;
    EXPECT_NE(xml.find(L"<Parameters>"), std::wstring::npos) << xml;

    pin.m_bSelected = 0;
    pin.m_nLinkParamID = 104;
    xml = WrittenXml([&](CItemProfileFile& file) { pin.Write(file); });
    auto reader = ReaderOnRoot(xml);
    CItemProfileFile file(reader.get(), nullptr);
    CClassRefPtr<CKzoPinInfo> read(new CKzoPinInfo);
    EXPECT_EQ(read->Read(file), 1);
    EXPECT_EQ(read->m_ePinType, kTestPinIn713);
    EXPECT_EQ(read->m_strName, L"Signal");
    EXPECT_EQ(read->m_eDataType, 3);
    EXPECT_EQ(read->m_nX, 10);
    EXPECT_EQ(read->m_nY, -20);
    EXPECT_EQ(read->m_bSelected, 0);
    EXPECT_EQ(read->GetLinkedParamID(), 104);
    ASSERT_NE(read->GetParamInfo(5), nullptr);
    EXPECT_DOUBLE_EQ(read->GetParamInfo(5)->m_vtDefaultValue.GetValue<double>(), 2.0);
}

// The comparison is exact and case-sensitive: only "false" in lower case clears the selection,
// while "False", "0" and a missing attribute leave it at 1. The elements also lack a pin data
// type, which then reads as 1.
TEST(PinElement, SelectedIsFalseOnlyForExactlyFalseAndPinTypeDefaultsToOne)
{
    const struct {
        const wchar_t* selected;
        int expected;
    } cases[] = {{L" Selected=\"false\"", 0}, {L" Selected=\"False\"", 1}, {L" Selected=\"0\"", 1}, {L"", 1}};
    for (const auto& c : cases) {
        auto reader = ReaderOnRoot(std::wstring(L"<Pin Name=\"A\" ID=\"7\"") + c.selected + L"/>");
        CItemProfileFile file(reader.get(), nullptr);
        CKzoPinInfo pin;
        pin.Read(file);
        EXPECT_EQ(pin.m_bSelected, c.expected) << c.selected;
        EXPECT_EQ(pin.m_eDataType, 1);
    }
}

// Both parameters use id 3. The later one is dropped and does not overwrite the first, so their
// order in the file matters.
TEST(PinElement, RepeatedPinParameterIdKeepsTheFirst)
{
    auto reader = ReaderOnRoot(L"<Pin Name=\"A\" ID=\"7\"><Parameters>"
                               L"<Parameter Name=\"First\" DataType=\"int\" ID=\"3\" ParameterType=\"String\"/>"
                               L"<Parameter Name=\"Second\" DataType=\"int\" ID=\"3\" ParameterType=\"String\"/>"
                               L"</Parameters></Pin>");
    CItemProfileFile file(reader.get(), nullptr);
    CKzoPinInfo pin;
    pin.Read(file);
    ASSERT_NE(pin.GetParamInfo(3), nullptr);
    EXPECT_EQ(pin.GetParamInfo(3)->m_strName, L"First");
}

// The two ways to duplicate differ: the copy constructor resets the position to -1, while Clone
// keeps position and direction. Both drop the link and the parameters.
TEST(PinElement, CopyAndCloneTakeWhatTheirRulesSay)
{
    CKzoPinInfo pin(9, L"P", L"D", CKzoPinInfo::E_OUTPUT, 2, nullptr);
    pin.m_nX = 4;
    pin.m_nY = 5;
    pin.m_nLinkParamID = 6;
    pin.m_bSelected = 0;
    // Adds parameter 1 with the pin's name as its default. It is checked here first, so that its
    // absence in the duplicates below means something.
    pin.AddGeneralProperties();
    ASSERT_NE(pin.GetParamInfo(1), nullptr);
    EXPECT_EQ(pin.GetParamInfo(1)->m_vtDefaultValue.GetString(), L"P");

    const CKzoPinInfo copy(pin);
    EXPECT_EQ(copy.m_nX, -1);
    EXPECT_EQ(copy.m_nLinkParamID, 0);
    EXPECT_EQ(copy.m_bSelected, 0);
    EXPECT_EQ(copy.GetParamInfo(1), nullptr);

    CClassRefPtr<CKzoPinInfo> clone(pin.Clone());
    EXPECT_EQ(clone->m_nX, 4);
    EXPECT_EQ(clone->m_nY, 5);
    EXPECT_EQ(clone->m_eDirection, CKzoPinInfo::E_OUTPUT);
    EXPECT_EQ(clone->m_nLinkParamID, 0);
    EXPECT_EQ(clone->GetParamInfo(1), nullptr);
}
