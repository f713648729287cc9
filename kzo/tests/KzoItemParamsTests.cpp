/*
 * Checks how an item stores, converts, limits and announces its parameter values. The tests share
 * one builder for a sample item, change it through the setters, look at the stored parameter
 * through a helper that copies it out, and compare the notifications collected by a recorder
 * attached to the item. Tests with controller values also register a fake communication layer in
 * the shared hub for their duration. Ids of an item's own parameters and ids inside a composite
 * are separate: 200 names both the composite and one of its sub-parameters.
 */
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Builds the item used by all tests here, with one parameter for each value type they need.
// Expected numbers further down rest on these starting values and ranges, for example a Setpoint
// of 8.0 V within 0 to 10, so a change here ripples through the file.
std::unique_ptr<CKzoItem> MakeParamsItem(int32_t nID = 1)
{
    DescriptorBuilder builder(kItemLockin8101);
    // Range, Unit and Options apply to the parameter added just before them, so moving a line
    // changes which parameter gets them. Limits are given in the parameter's own type.
    builder.GeneralProperties()
        .Param(100, L"Setpoint", KYV_R8, 1, 8.0)
        .Range(0.0, 10.0)
        .Unit(L"V")
        .Param(101, L"Steps", KYV_I4, 1, int32_t{8})
        .Range(int32_t{-10}, int32_t{10})
        .Param(102, L"Scale", KYV_R4, 1, 1.0f)
        .Range(-10.0f, 10.0f)
        .Param(103, L"Mode", KYV_I4, 0, int32_t{0})
        .Options({L"Off", L"On"})
        .Param(104, L"Label", KYV_BSTR, 3, KYVVARIANT(std::wstring(L"a")))
        .Param(105, L"Enabled", KYV_BOOL, 2, false)
        .Param(200, L"Drive", KYV_COMPOSITE, 1)
        .SubParam(200, L"Value", KYV_R8, 1, 0.0)
        .SubParam(201, L"Rate", KYV_R8, 1, 1.0);
    builder.LastParam().m_nDefParamID = 12569;   // a value the controller ramps
    auto info = builder.Build();
    auto item = std::make_unique<CKzoItem>(nID, info.get());
    item->Create(-1, nullptr);
    return item;
}

// Returns a copy of the parameter as stored, so tests can see fields that typed reads do not show
// and edit the copy without touching the item. With a composite id, nID is looked up inside that
// composite. A missing parameter is reported as a failure, but the test goes on with a
// default-constructed value.
CKzoParam Stored(CKzoItem& item, int32_t nID, int32_t nCompositeID = -1)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetOriginalProperty(nID, param, nCompositeID));
    return param;
}

}  // namespace

TEST(KzoItemParams, TypedSettersOnAMissingParameterStoreNothing)
{
    auto item = MakeParamsItem();
    ItemNotifyRecorder recorder(*item);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // The list of ids is compared again at the end, since a setter that created the missing
    // parameter could still return false.
    const auto idsBefore = item->GetPropertyIDs();
    EXPECT_FALSE(item->SetIntPropertyValue(999, 5, &sender));
    EXPECT_FALSE(item->SetDoublePropertyValue(999, 5.0, &sender));
    EXPECT_FALSE(item->SetTextPropertyValue(999, L"x", &sender));
    EXPECT_FALSE(item->SetPropertyUnit(999, L"m", &sender));
    EXPECT_FALSE(item->SetPropertyDefaultUnit(999, &sender));
    EXPECT_FALSE(item->SetPropertyDefaultValue(999, &sender));
    // Composite 200 exists but has no sub-parameter 999, and this has to be refused just like an
    // unknown id on the item.
    EXPECT_FALSE(item->SetIntPropertyValue(999, 5, &sender, false, 200));
    EXPECT_EQ(item->GetPropertyIDs(), idsBefore);
    EXPECT_TRUE(recorder.Records().empty());
}

TEST(KzoItemParams, TypedSettersKeepTheTagAndStoreTheValue)
{
    auto item = MakeParamsItem();
    int owner = 0;
    EXPECT_TRUE(item->SetIntPropertyValue(101, 4, &owner, true));
    EXPECT_TRUE(item->SetFloatPropertyValue(102, 2.5f, nullptr));
    EXPECT_TRUE(item->SetBoolPropertyValue(105, true, nullptr));
    EXPECT_TRUE(item->SetTextPropertyValue(104, L"text", nullptr));
    EXPECT_TRUE(item->SetPropertyUnit(100, L"mV", nullptr));

    EXPECT_EQ(Stored(*item, 101).m_vtValue.lVal, 4);
    EXPECT_TRUE(Stored(*item, 101).m_bModified);
    // The tag is checked before fltVal is read, because a variant's payload member has meaning
    // only under the matching tag. It also shows that the setter kept the parameter's type.
    EXPECT_EQ(Stored(*item, 102).m_vtValue.vt, KYV_R4);
    EXPECT_FLOAT_EQ(Stored(*item, 102).m_vtValue.fltVal, 2.5f);
    EXPECT_EQ(Stored(*item, 105).m_vtValue.boolVal, 1);
    EXPECT_EQ(Stored(*item, 104).m_vtValue.GetString(), L"text");
    EXPECT_EQ(Stored(*item, 100).m_strUnit, L"mV");

    EXPECT_TRUE(item->SetPropertyDefaultUnit(100, nullptr));
    EXPECT_EQ(Stored(*item, 100).m_strUnit, L"V");
    // The value is moved away from 8.0 first; otherwise restoring the default of 8.0 would prove
    // nothing.
    item->SetDoublePropertyValue(100, 3.0, nullptr);
    EXPECT_TRUE(item->SetPropertyDefaultValue(100, nullptr));
    EXPECT_DOUBLE_EQ(Stored(*item, 100).m_vtValue.dblVal, 8.0);
}

// Expected results of reading one parameter as four different types. Every row is checked against
// all four, so conversions that yield false, zero or an empty text are pinned down as well.
struct STypedReadCase {
    int32_t nID;
    bool bValue;
    int32_t nValue;
    double dValue;
    std::wstring strValue;
};

TEST(KzoItemParams, TypedReadsConvertEveryKindOfValueAsTheVariantDoes)
{
    auto item = MakeParamsItem();
    ASSERT_TRUE(item->SetDoublePropertyValue(100, 2.5, nullptr));
    ASSERT_TRUE(item->SetIntPropertyValue(101, -4, nullptr));
    ASSERT_TRUE(item->SetFloatPropertyValue(102, -2.75f, nullptr));
    ASSERT_TRUE(item->SetTextPropertyValue(104, L"text", nullptr));
    ASSERT_TRUE(item->SetBoolPropertyValue(105, true, nullptr));
    const STypedReadCase cases[] = {
        {100, false, 3, 2.5, L""},         // a double rounds half up and is never true
        {101, true, -4, -4.0, L""},        // an integer is true when not zero
        {102, false, -2, -2.75, L""},      // x + 0.5 truncated toward zero
        {104, false, 0, 0.0, L"text"},     // a text gives only its text
        {105, true, 1, 1.0, L""},
        {200, false, 0, 0.0, L""},         // a composite has no value of its own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nID);
        // The read returns an optional, which equals a plain value only when it holds one. A row
        // that expects false or 0 therefore also proves that the parameter was found.
        EXPECT_EQ(item->GetPropertyValue<bool>(c.nID), c.bValue);
        // Floating values get 0.5 added and are then cut toward zero: 2.5 becomes 3.0 and gives 3,
        // while -2.75 becomes -2.25 and gives -2.
        EXPECT_EQ(item->GetPropertyValue<int32_t>(c.nID), c.nValue);
        EXPECT_EQ(item->GetPropertyValue<double>(c.nID), c.dValue);
        EXPECT_EQ(item->GetPropertyValue<std::wstring>(c.nID), c.strValue);
    }
}

TEST(KzoItemParams, TypedReadsOfAMissingParameterAreEmpty)
{
    auto item = MakeParamsItem();
    // A missing parameter gives an empty optional instead of zero, so a caller can tell it from a
    // stored 0 and choose its own fallback, as with the -1 below.
    EXPECT_EQ(item->GetPropertyValue<double>(999), std::nullopt);
    EXPECT_EQ(item->GetPropertyValue<std::wstring>(999), std::nullopt);
    EXPECT_EQ(item->GetPropertyValue<int32_t>(999).value_or(-1), -1);
    EXPECT_EQ(item->GetSubPropertyValue<double>(200, 999), std::nullopt);   // no such sub-parameter
    EXPECT_EQ(item->GetSubPropertyValue<double>(100, 200), std::nullopt);   // not a composite
    EXPECT_EQ(item->GetSubPropertyValue<double>(999, 200), std::nullopt);   // no such composite
}

TEST(KzoItemParams, TypedReadsOfASubParameterReadInsideItsComposite)
{
    auto item = MakeParamsItem();
    // The last argument names the composite, so 201 is looked up inside 200 and not among the
    // item's own parameters.
    ASSERT_TRUE(item->SetDoublePropertyValue(201, 4.5, nullptr, false, 200));
    EXPECT_EQ(item->GetSubPropertyValue<double>(200, 201), 4.5);
    // Sub-parameters follow the same rounding: 4.5 plus 0.5 is cut to 5.
    EXPECT_EQ(item->GetSubPropertyValue<int32_t>(200, 201), 5);
    EXPECT_EQ(item->GetSubPropertyValue<double>(200, 200), 0.0);
    // The item's own parameter of the same id is another value.
    EXPECT_EQ(item->GetPropertyValue<double>(200), 0.0);
    // Id 201 exists only inside the composite, so asking the item itself for it finds nothing.
    EXPECT_EQ(item->GetPropertyValue<double>(201), std::nullopt);
}

TEST(KzoItemParams, TypedReadsFollowAReferenceAndAreEmptyWhenItCannotBeResolved)
{
    auto item = MakeParamsItem(1);
    auto other = MakeParamsItem(2);
    ASSERT_TRUE(other->SetDoublePropertyValue(100, 7.5, nullptr));
    // Turns parameter 100 of one item into a reference to parameter 100 of the other. The stored
    // parameter is copied, changed and put back whole, so storage kind, target item and target id
    // take effect together.
    auto refer = [](CKzoItem& from, CKzoItem& to) {
        CKzoParam param = Stored(from, 100);
        param.m_nStorageKind = KZO_PARAM_REFERENCE;
        param.m_pRefItem = &to;
        param.m_nRefParamID = 100;
        from.SetProperty(100, param, nullptr);
    };
    refer(*item, *other);
    EXPECT_EQ(item->GetPropertyValue<double>(100), 7.5);
    // Each item now refers to the other. The read has to notice this and end with an empty
    // optional instead of following the references forever.
    refer(*other, *item);   // a cycle resolves to nothing
    EXPECT_EQ(item->GetPropertyValue<double>(100), std::nullopt);
}

TEST(KzoItemParams, SettingTheStoredLimitsChangesNothingEvenWithValidate)
{
    auto item = MakeParamsItem();
    ItemNotifyRecorder recorder(*item);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // These are the limits the parameter already has, and 8.0 lies within them, so there is
    // nothing to store and nothing to clamp. The result is false and no notification is sent.
    EXPECT_FALSE(item->SetMinMaxValue(100, KYVVARIANT(0.0), KYVVARIANT(10.0), &sender, -1, true, true));
    EXPECT_TRUE(recorder.Records().empty());
    EXPECT_FALSE(item->SetMinMaxValue(999, KYVVARIANT(0.0), KYVVARIANT(1.0), &sender));
}

TEST(KzoItemParams, NarrowerLimitsWithValidateClampTheValue)
{
    auto item = MakeParamsItem();
    ItemNotifyRecorder recorder(*item);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // The stored 8.0 lies above the new maximum of 5.0 and is pulled down to it. Two notifications
    // follow in this order: the limits first, then the value.
    EXPECT_TRUE(item->SetMinMaxValue(100, KYVVARIANT(0.0), KYVVARIANT(5.0), &sender, -1, false, true));
    EXPECT_EQ(recorder.Codes(), (std::vector<int>{KZO_NOTIFY_PROPERTY_MINMAX, KZO_NOTIFY_PROPERTY_CHANGED}));
    // pData carries the parameter id as a number in a pointer-sized field. It is not an address,
    // so listeners must cast it and not dereference it.
    EXPECT_EQ(reinterpret_cast<intptr_t>(recorder.Records()[0].pData), 100);
    const CKzoParam param = Stored(*item, 100);
    EXPECT_DOUBLE_EQ(param.m_vtValue.dblVal, 5.0);
    EXPECT_DOUBLE_EQ(param.m_vtMax.dblVal, 5.0);

    // Without validate the value stays where it was.
    recorder.Clear();
    // Validation is off unless asked for, so 5.0 remains stored although the maximum is now 4.0. A
    // caller that omits the flag has to expect values outside their limits.
    EXPECT_TRUE(item->SetMinMaxValue(100, KYVVARIANT(0.0), KYVVARIANT(4.0), &sender));
    EXPECT_EQ(recorder.Codes(), (std::vector<int>{KZO_NOTIFY_PROPERTY_MINMAX}));
    EXPECT_DOUBLE_EQ(Stored(*item, 100).m_vtValue.dblVal, 5.0);
}

TEST(KzoItemParams, RangeSwitchesAndLimitsReportOnlyChanges)
{
    auto item = MakeParamsItem();
    ItemNotifyRecorder recorder(*item);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // The switch starts out false, so setting it to false is no change: it returns false and sends
    // nothing.
    EXPECT_FALSE(item->SetIncludeRange(100, false, &sender));
    EXPECT_TRUE(item->SetIncludeRange(100, true, &sender));
    EXPECT_FALSE(item->SetIncludeRange(100, true, &sender));
    EXPECT_TRUE(item->SetExcludeRange(100, true, &sender));
    EXPECT_TRUE(item->SetIncludeLimits(101, 2.5, -2.5, &sender));
    // Steps is an integer parameter, so its limits were stored converted. Repeating the call must
    // still count as no change, though comparing the raw 2.5 with the stored number would suggest
    // one.
    EXPECT_FALSE(item->SetIncludeLimits(101, 2.5, -2.5, &sender));
    EXPECT_TRUE(item->SetExcludeLimits(100, 3.0, 8.0, &sender));
    // Seven calls were made and four of them changed something, so exactly four notifications
    // arrive, in the order of the calls.
    EXPECT_EQ(recorder.Codes(), (std::vector<int>{KZO_NOTIFY_INCLUDE_RANGE, KZO_NOTIFY_EXCLUDE_RANGE,
                                                  KZO_NOTIFY_INCLUDE_LIMITS, KZO_NOTIFY_EXCLUDE_LIMITS}));
    const CKzoParam steps = Stored(*item, 101);
    // The conversion adds 0.5 and cuts: 2.5 gives 3 and -2.5 gives -2. The two limits stay in the
    // order they were passed and are not sorted.
    EXPECT_EQ(steps.m_vtIncludeLimit1.lVal, 3);
    EXPECT_EQ(steps.m_vtIncludeLimit2.lVal, -2);
}

TEST(KzoItemParams, UpdateMinMaxNarrowsInsideTheReferenceInTheLimitsOwnType)
{
    struct Case {
        const char* name;
        int32_t nID;
        float fRange;
        double dMin;
        double dMax;
    };
    // The reference allows -10 to 10. A range of 5 gives -5 to 5, which fits and is taken over,
    // even though Setpoint's own minimum was 0. A range of 20 would reach beyond the reference, so
    // the stored 0 to 10 remain.
    const Case cases[] = {
        {"double narrowed", 100, 5.0f, -5.0, 5.0},
        {"double kept", 100, 20.0f, 0.0, 10.0},
        {"integer narrowed", 101, 5.0f, -5.0, 5.0},
        {"float narrowed", 102, 2.5f, -2.5, 2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new item because the call overwrites the stored limits.
        auto item = MakeParamsItem();
        ItemNotifyRecorder recorder(*item);
        CKzoParam reference(0, L"ref", KYVVARIANT(0.0), KYVVARIANT(-10.0), KYVVARIANT(10.0), L"");
        item->UpdateMinMax(c.nID, c.fRange, reference, nullptr);
        // One notification is sent even in the "kept" case, where the limits end up as before, so
        // a listener cannot take it as proof of a change.
        EXPECT_EQ(recorder.Count(KZO_NOTIFY_PROPERTY_MINMAX), 1u);
        const CKzoParam param = Stored(*item, c.nID);
        // The tags stay, and the payload is a number of that tag.
        EXPECT_EQ(param.m_vtMin.vt, param.m_vtValue.vt);
        EXPECT_EQ(param.m_vtMax.vt, param.m_vtValue.vt);
        EXPECT_DOUBLE_EQ(param.m_vtMax.GetValue<double>(), c.dMax);
        EXPECT_DOUBLE_EQ(param.m_vtMin.GetValue<double>(), c.dMin);
        // GetValue converts between types, so the integer parameter is also checked through lVal,
        // the member that belongs to its tag.
        if (c.nID == 101) {
            EXPECT_EQ(param.m_vtMin.lVal, -5);
            EXPECT_EQ(param.m_vtMax.lVal, 5);
        }
    }
}

TEST(KzoItemParams, ControlStateIsStoredSilentlyAndAnnouncedOnce)
{
    auto item = MakeParamsItem();
    ItemNotifyRecorder recorder(*item);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // The argument means enabled, while the stored bit means disabled: false sets
    // KZO_PARAM_DISABLED and true clears it.
    item->UpdateParamControlState(100, false, &sender);
    EXPECT_EQ(Stored(*item, 100).m_dwControlState & KZO_PARAM_DISABLED, KZO_PARAM_DISABLED);
    auto records = recorder.Records();
    // Just one record may arrive. Storing the new state sends no property-changed notification of
    // its own, and the record names no sender although one was passed.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].nCode, KZO_NOTIFY_PARAM_CONTROL);
    EXPECT_EQ(records[0].nValue, 100);
    EXPECT_EQ(records[0].control.nKind, SParamControlChange::STATE);
    EXPECT_EQ(records[0].control.nSubID, -1);
    EXPECT_FALSE(records[0].sender.has_value());

    recorder.Clear();
    item->UpdateParamControlState(100, true, &sender);
    EXPECT_EQ(Stored(*item, 100).m_dwControlState & KZO_PARAM_DISABLED, 0u);

    recorder.Clear();
    item->UpdateParamControlName(201, L"Ramp rate", &sender, 200);
    records = recorder.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].nCode, KZO_NOTIFY_PARAM_CONTROL_NAME);
    // For a sub-parameter the record's value holds the composite's id and nSubID the
    // sub-parameter's. For a parameter of the item itself, as above, the value is its own id and
    // nSubID is -1.
    EXPECT_EQ(records[0].nValue, 200);
    EXPECT_EQ(records[0].control.nKind, SParamControlChange::NAME);
    EXPECT_EQ(records[0].control.nSubID, 201);
    EXPECT_EQ(Stored(*item, 201, 200).m_strName, L"Ramp rate");
}

TEST(KzoItemParams, HighlightAndVisibilityChangeOnlyExistingParameters)
{
    auto item = MakeParamsItem();
    ItemNotifyRecorder recorder(*item);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    item->HighlightParamControlState(100, true, &sender);
    EXPECT_EQ(Stored(*item, 100).m_dwControlState & KZO_PARAM_HIGHLIGHTED, KZO_PARAM_HIGHLIGHTED);
    // The sweep notification works on the same bit as the highlight call, so passing false here
    // clears what the call above has set.
    item->OnBackGroundSweepNotification(100, false, &sender, -1);
    EXPECT_EQ(Stored(*item, 100).m_dwControlState & KZO_PARAM_HIGHLIGHTED, 0u);
    EXPECT_TRUE(item->SetPropertyVisibleFlag(101, false, &sender));
    EXPECT_EQ(Stored(*item, 101).m_bVisible, 0);

    item->HighlightParamControlState(999, true, &sender);
    EXPECT_FALSE(item->SetPropertyVisibleFlag(999, false, &sender));

    const auto records = recorder.Records();
    // Three calls had an effect and the two on id 999 add no record. ASSERT guards the access to
    // index 2 below.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].control.nKind, SParamControlChange::HIGHLIGHT);
    // Highlight changes pass the sender on, whereas the visibility change arrives without one.
    EXPECT_TRUE(records[0].sender.has_value());
    EXPECT_EQ(records[2].control.nKind, SParamControlChange::VISIBILITY);
    EXPECT_FALSE(records[2].sender.has_value());
}

TEST(KzoItemParams, OptionsChangeOnlyOnOptionsParameters)
{
    auto item = MakeParamsItem();
    ItemNotifyRecorder recorder(*item);
    const std::map<int32_t, std::wstring> options{{0, L"Low"}, {1, L"High"}};
    item->SetParamOptions(103, options, nullptr);
    item->SetParamOptions(100, options, nullptr);   // a "Variable" parameter has no options
    EXPECT_EQ(Stored(*item, 103).m_mapOptions, options);
    EXPECT_TRUE(Stored(*item, 100).m_mapOptions.empty());
    // Two calls were made, but the refused one must not announce anything.
    EXPECT_EQ(recorder.Count(KZO_NOTIFY_PARAM_OPTIONS), 1u);

    CKzoParam source = Stored(*item, 103);
    source.m_mapOptions = {{0, L"A"}};
    item->SetParamOptionStrings(103, source);
    EXPECT_EQ(Stored(*item, 103).m_mapOptions.at(0), L"A");
    // An unknown id is ignored. The lookup that follows makes sure that no parameter was created
    // under it.
    item->SetParamOptionStrings(998, source);
    EXPECT_FALSE(item->GetOriginalProperty(998, source));
}

TEST(KzoItemParams, ModifiedFlagCanBeSetDirectly)
{
    auto item = MakeParamsItem();
    // The flag can be raised without setting a value; for an unknown id the call reports false.
    EXPECT_TRUE(item->SetPropertyModifiedFlag(100, true, nullptr));
    EXPECT_TRUE(Stored(*item, 100).m_bModified);
    EXPECT_FALSE(item->SetPropertyModifiedFlag(999, true, nullptr));
}

// Puts the fake communication layer into the shared hub before each test and takes it out
// afterwards. The hub outlives the fixture and would otherwise be left with the address of a
// destroyed m_hix.
class KzoItemFromController : public ::testing::Test {
protected:
    void SetUp() override { KzoInterface::GetInstance()->RegisterHixInterface(&m_hix); }
    void TearDown() override { KzoInterface::GetInstance()->RegisterHixInterface(nullptr); }
    FakeHix m_hix;
};

TEST_F(KzoItemFromController, TextFromTheControllerIsReadInTheParametersType)
{
    auto item = MakeParamsItem();
    CKzoParam steps = Stored(*item, 101);
    EXPECT_TRUE(item->SetPropertyFromHW(steps, L"3.5"));
    // Text for an integer parameter is cut to 3. This differs from reading a stored double as an
    // integer, where 3.5 would be rounded to 4.
    EXPECT_EQ(Stored(*item, 101).m_vtValue.lVal, 3);
    CKzoParam setpoint = Stored(*item, 100);
    EXPECT_TRUE(item->SetPropertyFromHW(setpoint, L"3.5"));
    EXPECT_DOUBLE_EQ(Stored(*item, 100).m_vtValue.dblVal, 3.5);
    CKzoParam enabled = Stored(*item, 105);
    item->SetPropertyFromHW(enabled, L"2");
    // Text "2" is stored as 1, so a boolean parameter holds a plain 0 or 1 whatever number the
    // controller sends.
    EXPECT_EQ(Stored(*item, 105).m_vtValue.boolVal, 1);
}

TEST_F(KzoItemFromController, AControllerControlTakesTheValueIntoItsSubParameter)
{
    auto item = MakeParamsItem();
    ItemNotifyRecorder recorder(*item);
    CKzoParam drive = Stored(*item, 200);
    ASSERT_TRUE(drive.IsLmqControl());
    EXPECT_TRUE(item->SetPropertyFromHW(drive, L"3.5"));
    // A composite has no value of its own, so the 3.5 goes to its sub-parameter with id 200.
    EXPECT_DOUBLE_EQ(Stored(*item, 200, 200).m_vtValue.dblVal, 3.5);
    // The change is passed on to the communication layer in a single call that names only this
    // item.
    ASSERT_EQ(m_hix.Count("SetHardwarespaceVariablesParam"), 1u);
    const auto call = m_hix.Last("SetHardwarespaceVariablesParam");
    ASSERT_EQ(call.items.size(), 1u);
    EXPECT_EQ(call.items[0], item.get());
    const auto records = recorder.Records();
    ASSERT_EQ(records.size(), 1u);
    // Both fields read 200 because the composite and the sub-parameter that took the value share
    // that id.
    EXPECT_EQ(reinterpret_cast<intptr_t>(records[0].pData), 200);
    EXPECT_EQ(records[0].nIndex, 200);
    EXPECT_EQ(records[0].sender, KZO_SENDER_SELF);
}

TEST_F(KzoItemFromController, ValuesAreReadBackThroughTheCommunicationLayer)
{
    auto item = MakeParamsItem();
    // The fake is given an answer for parameter 100 only, so the update shows both outcomes: 100
    // takes the new value and 101 keeps its 8.
    m_hix.SetPropertyValueFromHW(item.get(), 100, L"6.25");
    item->UpdateParamValuesFromHW();
    EXPECT_DOUBLE_EQ(Stored(*item, 100).m_vtValue.dblVal, 6.25);
    EXPECT_EQ(Stored(*item, 101).m_vtValue.lVal, 8);   // no answer, no change

    std::wstring strValue;
    CKzoParam steps = Stored(*item, 101);
    EXPECT_FALSE(item->GetCurrentPropertyValueFromHW(steps, strValue));
}

// This test stays outside the fixture, so no communication layer is registered, and the query has
// to return false instead of calling into a missing one.
TEST(KzoItemParams, WithoutACommunicationLayerNoValueIsRead)
{
    auto item = MakeParamsItem();
    std::wstring strValue = L"kept";
    CKzoParam setpoint = Stored(*item, 100);
    EXPECT_FALSE(item->GetCurrentPropertyValueFromHW(setpoint, strValue));
}

TEST(KzoItemParams, CompilingIsRequiredForReferencesAndSomeSubParameters)
{
    auto item = MakeParamsItem();
    CKzoParam value;
    CKzoParam reference;
    reference.m_nStorageKind = KZO_PARAM_REFERENCE;
    EXPECT_FALSE(item->IsCompilingRequired(202, value, -1));
    // The same id gives different answers: 202 as the item's own parameter needs no compiling, but
    // inside composite 200 it does. A reference needs it even for id 100, which as a plain
    // sub-parameter does not.
    EXPECT_TRUE(item->IsCompilingRequired(202, value, 200));
    EXPECT_TRUE(item->IsCompilingRequired(100, reference, -1));
    // The item has no sub-parameter 202 or 204, so the answer does not depend on the sub-parameter
    // being present.
    for (int32_t nID : {101, 103, 202, 204, 205, 206})
        EXPECT_TRUE(item->IsCompilingRequired(nID, value, 200)) << nID;
    for (int32_t nID : {100, 102, 200, 201, 203})
        EXPECT_FALSE(item->IsCompilingRequired(nID, value, 200)) << nID;
}

TEST(KzoItemParams, ValidationClampsACopyIntoTheLimits)
{
    auto item = MakeParamsItem();
    CKzoParam param = Stored(*item, 100);
    // Only the local copy is changed; the item keeps its stored 8.0.
    param.m_vtValue.dblVal = 12.0;
    CKzoParam out;
    // True means that the value had to be corrected, not that it was valid: 12.0 is over the
    // maximum and comes out as 10.0.
    EXPECT_TRUE(item->ValidatePropertyValue(param, out));
    EXPECT_DOUBLE_EQ(out.m_vtValue.dblVal, 10.0);
    EXPECT_TRUE(item->IsParamValueOutofRange(param));
    param.m_vtValue.dblVal = 10.0;
    // The limit itself belongs to the range, so exactly 10.0 needs no correction and both calls
    // return false.
    EXPECT_FALSE(item->ValidatePropertyValue(param, out));
    EXPECT_FALSE(item->IsParamValueOutofRange(param));
}
