/*
 * Exercises a parameter object that holds a value with its limits, a map of sub-parameters, or a
 * reference to a parameter of another item. Small builders make integer, float, double and nested
 * composite parameters. The tests then follow limits through conversion, range checks and
 * clamping, and follow composites through reading, writing, marking and copying. References are
 * tested by address alone, except where real items are built so that a read can fetch the referred
 * value. Each test builds its own parameters and shares no state with the others.
 */
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/tests/support/DescriptorBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The type of the limits given here is the type that later limits are converted to, so this
// builder and the two after it select integer, float or double conversion for a test.
CKzoParam IntParam(int32_t value, int32_t min, int32_t max)
{
    return CKzoParam(100, L"Gain", KYVVARIANT(value), KYVVARIANT(min), KYVVARIANT(max), L"V");
}

CKzoParam FloatParam(float value, float min, float max)
{
    return CKzoParam(101, L"Rate", KYVVARIANT(value), KYVVARIANT(min), KYVVARIANT(max), L"Hz");
}

CKzoParam DoubleParam(double value, double min, double max)
{
    return CKzoParam(102, L"Set Point", KYVVARIANT(value), KYVVARIANT(min), KYVVARIANT(max), L"A");
}

// A sub-parameter carries its id twice, as m_nID and as its key in the parent's map; the tests
// pass the same number for both.
CKzoParam Sub(int32_t id, int32_t value)
{
    CKzoParam sub = IntParam(value, 0, 10);
    sub.m_nID = id;
    return sub;
}

// A composite of sub-parameters 200, 203 and a nested composite 205 holding 203 and 206.
CKzoParam NestedComposite()
{
    // Id 203 is placed at both levels with different values, 1 here and 4 in the outer map, so a
    // rule about 203 can be checked at each depth.
    CKzoParam inner;
    inner.m_nID = 205;
    inner.m_vtValue = KYVVARIANT(KzoParamMap{{203, Sub(203, 1)}, {206, Sub(206, 2)}});
    CKzoParam outer;
    outer.m_nID = 150;
    outer.m_vtValue = KYVVARIANT(KzoParamMap{{200, Sub(200, 3)}, {203, Sub(203, 4)}, {205, inner}});
    return outer;
}

}  // namespace

TEST(KzoParam, DefaultsMatchAFreshParameter)
{
    CKzoParam param;
    EXPECT_EQ(param.m_nID, 0);
    EXPECT_EQ(param.m_bVisible, 1);
    EXPECT_EQ(param.m_nRefCompParamID, -1);
    EXPECT_EQ(param.m_nStorageKind, KZO_PARAM_VALUE);
    EXPECT_EQ(param.m_vtValue.vt, KYV_EMPTY);
    EXPECT_EQ(param.m_pParamInfo, nullptr);
    EXPECT_FALSE(param.m_bIncludeRange);
    EXPECT_FALSE(param.m_bExcludeRange);
}

TEST(KzoParam, FullConstructorSeedsTheRangesFromTheLimits)
{
    const CKzoParam param(7, L"Bias", KYVVARIANT(0.5), KYVVARIANT(-10.0), KYVVARIANT(10.0), L"V", 99, 1, 0, 0, 5);
    EXPECT_EQ(param.m_nID, 7);
    EXPECT_EQ(param.m_strName, L"Bias");
    EXPECT_EQ(param.m_strUnit, L"V");
    EXPECT_EQ(param.m_ullReserved, 99u);
    EXPECT_EQ(param.m_bModified, 1);
    EXPECT_EQ(param.m_bVisible, 0);
    EXPECT_EQ(param.m_nReserved, 5);
    EXPECT_EQ(param.m_nStorageKind, KZO_PARAM_VALUE);
    EXPECT_EQ(param.m_vtIncludeLimit1.dblVal, -10.0);
    EXPECT_EQ(param.m_vtIncludeLimit2.dblVal, 10.0);
    // The include range starts as the full -10 to 10, while the exclude limits start as two zeros
    // of the limit type. Only values strictly between the exclude ends are rejected, so 0 to 0
    // would exclude nothing even when switched on.
    EXPECT_EQ(param.m_vtExcludeLimit1.vt, KYV_R8);
    EXPECT_EQ(param.m_vtExcludeLimit1.dblVal, 0.0);
    EXPECT_EQ(param.m_vtExcludeLimit2.vt, KYV_R8);
    EXPECT_EQ(param.m_vtExcludeLimit2.dblVal, 0.0);
}

TEST(KzoParam, SetMinMaxValueReportsWhetherTheLimitsChanged)
{
    CKzoParam param = IntParam(5, 0, 10);
    EXPECT_FALSE(param.SetMinMaxValue(KYVVARIANT(int32_t(0)), KYVVARIANT(int32_t(10))));
    EXPECT_TRUE(param.SetMinMaxValue(KYVVARIANT(int32_t(0)), KYVVARIANT(int32_t(20))));
    EXPECT_EQ(param.m_vtMin.lVal, 0);
    EXPECT_EQ(param.m_vtMax.lVal, 20);
    EXPECT_EQ(param.m_vtMax.vt, KYV_I4);

    // Text limits are left alone when numbers are offered. The call returns false just as it does
    // for unchanged limits, so the result does not tell the two cases apart.
    CKzoParam text(1, L"Name", KYVVARIANT(L"x"), KYVVARIANT(L"a"), KYVVARIANT(L"b"), L"");
    EXPECT_FALSE(text.SetMinMaxValue(KYVVARIANT(1.0), KYVVARIANT(2.0)));
    EXPECT_EQ(text.m_vtMax.GetString(), L"b");
}

TEST(KzoParam, SetMinMaxValueConvertsNumbersToTheLimitType)
{
    CKzoParam integer = IntParam(5, 0, 10);
    // For integer limits -2.5 plus 0.5 is -2.0 and gives -2, and 5.0 plus 0.5 is 5.5 and gives 5.
    EXPECT_TRUE(integer.SetMinMaxValue(KYVVARIANT(-2.5), KYVVARIANT(5.0)));
    EXPECT_EQ(integer.m_vtMin.vt, KYV_I4);
    EXPECT_EQ(integer.m_vtMin.lVal, -2);
    EXPECT_EQ(integer.m_vtMax.vt, KYV_I4);
    EXPECT_EQ(integer.m_vtMax.lVal, 5);
    // The comparison is made after conversion: -2.5 becomes -2 again, which is already stored, so
    // no change is reported.
    EXPECT_FALSE(integer.SetMinMaxValue(KYVVARIANT(-2.5), KYVVARIANT(int32_t(5))));
    // Half added, then truncated toward zero, as every limit conversion does: -2.0 becomes -1.
    EXPECT_TRUE(integer.SetMinMaxValue(KYVVARIANT(-2.0), KYVVARIANT(int32_t(5))));
    EXPECT_EQ(integer.m_vtMin.lVal, -1);

    CKzoParam real = FloatParam(1.0f, 0.0f, 1.0f);
    EXPECT_TRUE(real.SetMinMaxValue(KYVVARIANT(int32_t(-1)), KYVVARIANT(2.5)));
    EXPECT_EQ(real.m_vtMin.fltVal, -1.0f);
    EXPECT_EQ(real.m_vtMax.vt, KYV_R4);
    EXPECT_EQ(real.m_vtMax.fltVal, 2.5f);

    CKzoParam precise = DoubleParam(1.0, 0.0, 1.0);
    EXPECT_TRUE(precise.SetMinMaxValue(KYVVARIANT(0.25f), KYVVARIANT(int32_t(3))));
    EXPECT_EQ(precise.m_vtMin.dblVal, 0.25);
    EXPECT_EQ(precise.m_vtMax.dblVal, 3.0);

    // Something that is not a number is no limit.
    EXPECT_FALSE(precise.SetMinMaxValue(KYVVARIANT(L"1"), KYVVARIANT(4.0)));
    // One unusable limit refuses the pair: 4.0 would have been a valid maximum, yet 3.0 stays.
    EXPECT_EQ(precise.m_vtMax.dblVal, 3.0);
}

TEST(KzoParam, IncludeAndExcludeLimitsTakeTheLimitType)
{
    CKzoParam param = IntParam(5, -10, 10);
    // 2.5 becomes 3 and -2.5 becomes -2. The limits are stored in the order given, the larger one
    // first here; sorting is left to the getters.
    EXPECT_TRUE(param.SetIncludeLimits(2.5, -2.5));
    EXPECT_EQ(param.m_vtIncludeLimit1.lVal, 3);
    EXPECT_EQ(param.m_vtIncludeLimit2.lVal, -2);
    EXPECT_FALSE(param.SetIncludeLimits(3.0, -2.5));

    EXPECT_TRUE(param.SetExcludeLimits(8, 3));
    // 8.2 plus 0.5 truncates to 8 and 3.4 plus 0.5 to 3, the limits already stored, so this is no
    // change.
    EXPECT_FALSE(param.SetExcludeLimits(8.2, 3.4));

    CKzoParam real = FloatParam(1.0f, 0.0f, 1.0f);
    EXPECT_TRUE(real.SetIncludeLimits(0.1, 0.2));
    // The double 0.1 differs from 0.1f, so exact equality shows that the limit was narrowed to
    // float when stored.
    EXPECT_EQ(real.m_vtIncludeLimit1.fltVal, 0.1f);
    EXPECT_EQ(real.m_vtIncludeLimit2.fltVal, 0.2f);
}

TEST(KzoParam, RangeGettersOrderTheEnds)
{
    CKzoParam param = IntParam(5, 0, 20);
    // Both pairs are set with the larger end first, so the getters have to pick the smaller and
    // the larger end themselves: 5 and 10, then 3 and 8.
    param.SetIncludeLimits(10, 5);
    param.SetExcludeLimits(8, 3);
    KYVVARIANT lo;
    KYVVARIANT hi;
    param.GetIncludeRangeMin(lo);
    param.GetIncludeRangeMax(hi);
    EXPECT_EQ(lo.lVal, 5);
    EXPECT_EQ(hi.lVal, 10);
    param.GetExcludeRangeLimit1(lo);
    param.GetExcludeRangeLimit2(hi);
    EXPECT_EQ(lo.lVal, 3);
    EXPECT_EQ(hi.lVal, 8);

    // With a text value the getter writes nothing, even though the limits are integers. A caller
    // has to give the out argument a sensible value beforehand.
    CKzoParam text(1, L"Name", KYVVARIANT(L"x"), KYVVARIANT(int32_t(1)), KYVVARIANT(int32_t(2)), L"");
    KYVVARIANT untouched(L"keep");
    text.GetIncludeRangeMin(untouched);
    EXPECT_EQ(untouched.GetString(), L"keep");
}

TEST(KzoParam, RangeCheckAppliesExcludeIncludeAndLimitsInOrder)
{
    struct Case {
        const char* what;
        int32_t value;
        bool excludeOn;
        bool includeOn;
        bool out;
    };
    // The ends of a range belong to the allowed side: with 3 to 8 excluded, 5 is out but 3 and 8
    // are not, and with 2 to 10 included, 2 is still in. The value 1 fails the include range
    // although the limits 0 to 10 would accept it.
    const Case cases[] = {
        {"inside the exclude range", 5, true, false, true},
        {"exclude low end", 3, true, false, false},
        {"exclude high end", 8, true, false, false},
        {"exclude range off", 5, false, false, false},
        {"below the include range", 1, false, true, true},
        {"include low end", 2, false, true, false},
        {"above the limits", 11, false, false, true},
        {"below the limits", -1, false, false, true},
        {"limits themselves", 10, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CKzoParam param = IntParam(c.value, 0, 10);
        // Both ranges are filled in for every case, so the two switches alone decide whether they
        // count: 5 passes once the exclude range is off.
        param.SetExcludeLimits(3, 8);
        param.SetIncludeLimits(2, 10);
        param.m_bExcludeRange = c.excludeOn;
        param.m_bIncludeRange = c.includeOn;
        EXPECT_EQ(param.IsValueOutofRange(), c.out);
    }
}

TEST(KzoParam, OptionsExemptOnlyIntegerValues)
{
    CKzoItemParamInfo options;
    // A new descriptor has -1 here. With 0, an integer of 50 passes limits of 0 to 10, while a
    // float of 50 with the same descriptor is still out of range.
    options.m_nParameterType = 0;
    CKzoParam integer = IntParam(50, 0, 10);
    integer.m_pParamInfo = &options;
    EXPECT_FALSE(integer.IsValueOutofRange());
    CKzoParam real = FloatParam(50.0f, 0.0f, 10.0f);
    real.m_pParamInfo = &options;
    EXPECT_TRUE(real.IsValueOutofRange());
    // Any ordering comparison with NaN is false, so it is neither below the minimum nor above the
    // maximum and counts as in range. Code that needs a finite number must test for that itself.
    CKzoParam nan = DoubleParam(std::nan(""), 0.0, 10.0);
    EXPECT_FALSE(nan.IsValueOutofRange());
    CKzoParam text(1, L"Name", KYVVARIANT(L"x"), KYVVARIANT(int32_t(1)), KYVVARIANT(int32_t(2)), L"");
    EXPECT_FALSE(text.IsValueOutofRange());
}

TEST(KzoParam, ValidationsWriteOnlyTheOutValue)
{
    struct Case {
        int32_t value;
        int32_t clamped;
        int32_t excluded;   // after the exclude validation with limits 3 and 8
    };
    // The two validations do not do each other's work: 12 is clamped to the maximum 10, but the
    // exclude validation leaves it at 12. A value strictly inside 3 to 8 moves to an end, and 5
    // goes to 8 although 3 is nearer; 3 and 8 themselves stay.
    const Case cases[] = {{12, 10, 12}, {-1, 0, -1}, {10, 10, 10}, {5, 5, 8}, {3, 3, 3}, {8, 8, 8}, {9, 9, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CKzoParam param = IntParam(c.value, 0, 10);
        param.SetExcludeLimits(8, 3);
        param.m_bExcludeRange = true;
        CKzoParam out = param;
        // A different name in the out parameter shows that the validation writes the value and
        // does not copy the whole parameter over.
        out.m_strName = L"copy";
        param.ValidateCurValue(out);
        EXPECT_EQ(out.m_vtValue.lVal, c.clamped);
        EXPECT_EQ(out.m_strName, L"copy");
        EXPECT_EQ(param.m_vtValue.lVal, c.value);

        CKzoParam excluded = param;
        param.ValidateCurValueOnExcludeMinMaxChange(excluded);
        EXPECT_EQ(excluded.m_vtValue.lVal, c.excluded);
    }

    // The exclude switch is off here, so 5 stays although it lies between 3 and 8.
    CKzoParam off = IntParam(5, 0, 10);
    off.SetExcludeLimits(3, 8);
    CKzoParam out = off;
    off.ValidateCurValueOnExcludeMinMaxChange(out);
    EXPECT_EQ(out.m_vtValue.lVal, 5);

    CKzoParam include = DoubleParam(7.5, 0.0, 10.0);
    // Given in reverse, the limits still mean 2.0 to 5.0: 7.5 is pulled down to 5.0, and 1.0 below
    // is raised to 2.0.
    include.SetIncludeLimits(5.0, 2.0);
    include.m_bIncludeRange = true;
    CKzoParam clamped = include;
    include.ValidateCurValueOnIncludeMinMaxChange(clamped);
    EXPECT_EQ(clamped.m_vtValue.dblVal, 5.0);
    // clamped still holds 5.0 from the first call. Getting 2.0 next proves that the result comes
    // from the value of include, not from what the out parameter held.
    include.m_vtValue = KYVVARIANT(1.0);
    include.ValidateCurValueOnIncludeMinMaxChange(clamped);
    EXPECT_EQ(clamped.m_vtValue.dblVal, 2.0);

    // Validating into itself is allowed.
    CKzoParam self = IntParam(12, 0, 10);
    self.ValidateCurValue(self);
    EXPECT_EQ(self.m_vtValue.lVal, 10);
}

TEST(KzoParam, EqualComparesWhatAChangeCanAlter)
{
    const CKzoParam base = IntParam(5, 0, 10);
    EXPECT_TRUE(base.Equal(IntParam(5, 0, 10)));

    // Equal passes over these fields, so it cannot be used to notice a change of id, visibility or
    // reference permission.
    CKzoParam ignored = base;
    ignored.m_nID = 9;
    ignored.m_bVisible = 0;
    ignored.m_bReferable = 1;
    ignored.m_bMayReference = 1;
    ignored.m_nRefCompParamID = 4;
    EXPECT_TRUE(base.Equal(ignored));

    struct Case {
        const char* what;
        void (*change)(CKzoParam&);
    };
    // Each entry alters one aspect of a fresh copy of base, so a failure points at the comparison
    // that was lost. A new field that a change can alter needs an entry here.
    const Case cases[] = {
        {"value", [](CKzoParam& p) { p.m_vtValue = KYVVARIANT(int32_t(6)); }},
        {"extra value", [](CKzoParam& p) { p.m_vtValueEx = KYVVARIANT(int32_t(1)); }},
        {"maximum", [](CKzoParam& p) { p.m_vtMax = KYVVARIANT(int32_t(11)); }},
        {"exclude limit", [](CKzoParam& p) { p.SetExcludeLimits(1, 2); }},
        {"include switch", [](CKzoParam& p) { p.m_bIncludeRange = true; }},
        {"modified", [](CKzoParam& p) { p.m_bModified = 1; }},
        {"control state", [](CKzoParam& p) { p.m_dwControlState = KZO_PARAM_DISABLED; }},
        {"reserved", [](CKzoParam& p) { p.m_ullReserved = 1; }},
        {"unit", [](CKzoParam& p) { p.m_strUnit = L"mV"; }},
        {"options", [](CKzoParam& p) { p.m_mapOptions[0] = L"Off"; }},
        {"unknown storage kind", [](CKzoParam& p) { p.m_nStorageKind = 2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CKzoParam changed = base;
        c.change(changed);
        EXPECT_FALSE(base.Equal(changed));
    }

    // A storage kind that Equal does not know is unequal even to itself, so such a parameter is
    // always reported as changed.
    CKzoParam unknown = base;
    unknown.m_nStorageKind = 2;
    EXPECT_FALSE(unknown.Equal(unknown));

    const CKzoParam composite = NestedComposite();
    const CKzoParam copy = composite;
    // An exact copy of a composite is still unequal. Code that uses Equal to skip unchanged
    // parameters will therefore not skip composites.
    EXPECT_FALSE(composite.Equal(copy));

    CKzoParam reference = base;
    reference.m_nStorageKind = KZO_PARAM_REFERENCE;
    // A made-up address that must never be dereferenced: Equal may only compare it. References are
    // equal when they name the same target, so the differing values 5 and 99 do not count, while
    // parameter 105 instead of 104 does.
    reference.m_pRefItem = reinterpret_cast<CKzoItem*>(0x1000);
    reference.m_nRefParamID = 104;
    CKzoParam sameTarget = reference;
    sameTarget.m_vtValue = KYVVARIANT(int32_t(99));
    EXPECT_TRUE(reference.Equal(sameTarget));
    sameTarget.m_nRefParamID = 105;
    EXPECT_FALSE(reference.Equal(sameTarget));
}

TEST(KzoParam, SetModifiedSkipsSubParameter203AtEveryDepth)
{
    CKzoParam composite = NestedComposite();
    // Marking goes down through nested composites and leaves out 203 at both levels, while 205 is
    // marked along with its sub-parameter 206.
    composite.SetModified(1);
    const KzoParamMap& outer = *composite.m_vtValue.pCompParam;
    EXPECT_EQ(composite.m_bModified, 1);
    EXPECT_EQ(outer.at(200).m_bModified, 1);
    EXPECT_EQ(outer.at(203).m_bModified, 0);
    EXPECT_EQ(outer.at(205).m_bModified, 1);
    const KzoParamMap& inner = *outer.at(205).m_vtValue.pCompParam;
    EXPECT_EQ(inner.at(203).m_bModified, 0);
    EXPECT_EQ(inner.at(206).m_bModified, 1);
}

TEST(KzoParam, SubParametersAreReadAndWrittenThroughTheComposite)
{
    CKzoParam composite = NestedComposite();
    CKzoParam out;
    ASSERT_TRUE(composite.GetParameter(200, out));
    EXPECT_EQ(out.m_vtValue.lVal, 3);

    // Reading an id that is absent succeeds and adds an empty sub-parameter under it. A read can
    // thus enlarge the composite, and the result does not tell whether the id was there before.
    ASSERT_TRUE(composite.GetParameter(777, out));
    EXPECT_EQ(out.m_vtValue.vt, KYV_EMPTY);
    EXPECT_EQ(composite.m_vtValue.pCompParam->count(777), 1u);

    composite.SetParameter(300, Sub(300, 8));
    ASSERT_TRUE(composite.GetParameter(300, out));
    EXPECT_EQ(out.m_vtValue.lVal, 8);

    // The composite reads a sub-parameter into itself.
    ASSERT_TRUE(composite.GetParameter(205, composite));
    // The composite has now become its former sub-parameter 205, so 206 is found directly in it.
    // The read has to copy 205 out before the old map, which contains it, is destroyed.
    EXPECT_EQ(composite.m_nID, 205);
    ASSERT_TRUE(composite.GetParameter(206, out));
    EXPECT_EQ(out.m_vtValue.lVal, 2);

    CKzoParam plain = IntParam(1, 0, 2);
    // A parameter without a map refuses the read, and the write after it is ignored: the value
    // keeps its integer type instead of turning into a composite.
    EXPECT_FALSE(plain.GetParameter(200, out));
    plain.SetParameter(200, Sub(200, 1));
    EXPECT_EQ(plain.m_vtValue.vt, KYV_I4);

    CKzoParam released = NestedComposite();
    // Releasing drops the map but keeps the composite type, so the type alone does not prove that
    // a map exists; the pointer has to be tested too.
    CKzoParam::ReleaseComposite(released);
    EXPECT_EQ(released.m_vtValue.vt, KYV_COMPOSITE);
    EXPECT_EQ(released.m_vtValue.pCompParam, nullptr);
    EXPECT_FALSE(released.GetParameter(200, out));
}

namespace {

// A sub-parameter 200 that refers to parameter nRefID of the item, holding 1.0 in -1..1 itself.
CKzoParam CompositeReferringTo(CKzoItem* pItem, int32_t nRefID)
{
    // The sub-parameter's own value and limits differ from those of the parameter it refers to,
    // 8.0 in 0 to 10, so the tests can tell which side a read came from.
    CKzoParam sub = DoubleParam(1.0, -1.0, 1.0);
    sub.m_nID = 200;
    sub.m_nStorageKind = KZO_PARAM_REFERENCE;
    sub.m_pRefItem = pItem;
    sub.m_nRefParamID = nRefID;
    CKzoParam composite;
    composite.m_nID = 150;
    composite.m_vtValue = KYVVARIANT(KzoParamMap{{200, sub}});
    return composite;
}

}  // namespace

TEST(KzoParam, AReferringSubParameterShowsTheReferredValueLimitsAndExtraValue)
{
    DescriptorBuilder builder(kItemLockin8101);
    builder.GeneralProperties().Param(100, L"Setpoint", KYV_R8, 1, 8.0).Range(0.0, 10.0);
    auto info = builder.Build();
    CKzoItem source(1, info.get());
    source.Create(-1, nullptr);
    // The descriptor supplies the value and limits; the extra value and the include range are
    // added by reading the parameter, changing the copy and writing it back to the item.
    CKzoParam referred;
    ASSERT_TRUE(source.GetProperty(100, referred));
    referred.m_vtValueEx = KYVVARIANT(int32_t(7));
    referred.m_bIncludeRange = true;
    referred.SetIncludeLimits(2.0, 6.0);
    ASSERT_TRUE(source.SetProperty(100, referred, nullptr, false, -1, true));

    CKzoParam composite = CompositeReferringTo(&source, 100);
    CKzoParam out;
    // The reference is followed at the time of reading. The result is still marked as a reference
    // but shows the value, limits, include range and extra value of the item's parameter.
    ASSERT_TRUE(composite.GetParameter(200, out));
    EXPECT_EQ(out.m_nStorageKind, KZO_PARAM_REFERENCE);
    EXPECT_EQ(out.m_vtValue.dblVal, 8.0);
    EXPECT_EQ(out.m_vtMin.dblVal, 0.0);
    EXPECT_EQ(out.m_vtMax.dblVal, 10.0);
    EXPECT_TRUE(out.m_bIncludeRange);
    EXPECT_EQ(out.m_vtIncludeLimit1.dblVal, 2.0);
    EXPECT_EQ(out.m_vtIncludeLimit2.dblVal, 6.0);
    EXPECT_EQ(out.m_vtValueEx.vt, KYV_I4);
    EXPECT_EQ(out.m_vtValueEx.lVal, 7);
    // The composite keeps its own copy as it was.
    EXPECT_EQ(composite.m_vtValue.pCompParam->at(200).m_vtValue.dblVal, 1.0);
    EXPECT_EQ(composite.m_vtValue.pCompParam->at(200).m_vtMax.dblVal, 1.0);
}

TEST(KzoParam, AnUnansweredReferenceReadsTheSubParameterAsStored)
{
    DescriptorBuilder builder(kItemLockin8101);
    builder.GeneralProperties().Param(100, L"Setpoint", KYV_R8, 1, 8.0).Range(0.0, 10.0);
    auto info = builder.Build();
    CKzoItem source(1, info.get());
    source.Create(-1, nullptr);

    struct Case { const char* name; CKzoItem* pItem; int32_t nRefID; };
    // Two ways a reference can go unanswered: the item has no parameter 555, or there is no item
    // to ask. Either way the read succeeds and returns the stored 1.0 in -1 to 1.
    const Case cases[] = {
        {"no such parameter", &source, 555},
        {"no referred item", nullptr, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKzoParam composite = CompositeReferringTo(c.pItem, c.nRefID);
        CKzoParam out;
        ASSERT_TRUE(composite.GetParameter(200, out));
        // For references Equal compares just the target, so the value and limits are checked
        // separately below.
        EXPECT_TRUE(out.Equal(composite.m_vtValue.pCompParam->at(200)));
        EXPECT_EQ(out.m_vtValue.dblVal, 1.0);
        EXPECT_EQ(out.m_vtMin.dblVal, -1.0);
        EXPECT_EQ(out.m_vtValueEx.vt, KYV_EMPTY);
        // A failed lookup must not add anything to the composite.
        EXPECT_EQ(composite.m_vtValue.pCompParam->size(), 1u);
    }
}

TEST(KzoParam, ResetParamReferenceTurnsAReferenceIntoTheDefaultValue)
{
    CKzoItemParamInfo info;
    info.m_vtDefaultValue = KYVVARIANT(int32_t(42));
    // Two invented addresses that serve only to be compared. Resetting must decide by address and
    // never look into the item.
    auto* item = reinterpret_cast<CKzoItem*>(0x1000);
    auto* other = reinterpret_cast<CKzoItem*>(0x2000);

    CKzoParam reference = IntParam(5, 0, 100);
    reference.m_pParamInfo = &info;
    reference.m_nStorageKind = KZO_PARAM_REFERENCE;
    reference.m_pRefItem = item;
    reference.m_nRefParamID = 104;

    CKzoParam composite = NestedComposite();
    // Stored while the parameter is still a reference, so the composite keeps an entry of its own
    // to reset later.
    composite.SetParameter(210, reference);

    // Resetting for an item the parameter does not refer to changes nothing. For the matching item
    // the value becomes the descriptor's default 42, not the 5 it held before.
    reference.ResetParamReference(other);
    EXPECT_EQ(reference.m_nStorageKind, KZO_PARAM_REFERENCE);
    reference.ResetParamReference(item);
    EXPECT_EQ(reference.m_nStorageKind, KZO_PARAM_VALUE);
    EXPECT_EQ(reference.m_pRefItem, nullptr);
    EXPECT_EQ(reference.m_nRefParamID, 0);
    EXPECT_EQ(reference.m_vtValue.lVal, 42);

    // A composite passes the reset on to its sub-parameters, where 210 still refers to this item.
    composite.ResetParamReference(item);
    CKzoParam sub;
    ASSERT_TRUE(composite.GetParameter(210, sub));
    EXPECT_EQ(sub.m_nStorageKind, KZO_PARAM_VALUE);
    EXPECT_EQ(sub.m_vtValue.lVal, 42);
}

TEST(KzoParam, QueriesReadStringsOptionsAndDescriptors)
{
    CKzoParam text(1, L"Name", KYVVARIANT(L"Tip A"), KYVVARIANT(), KYVVARIANT(), L"");
    EXPECT_EQ(text.GetStringValue(), L"Tip A");
    // A number is not formatted: a value that is not text gives an empty string.
    EXPECT_EQ(IntParam(1, 0, 2).GetStringValue(), L"");

    CKzoParam option = IntParam(1, 0, 2);
    option.m_mapOptions = {{0, L"Off"}, {1, L"On"}};
    EXPECT_EQ(option.GetOptionParamAsString(), L"On");
    // 5 has no entry in the option map, so the text is empty and no neighbouring option is used.
    option.m_vtValue = KYVVARIANT(int32_t(5));
    EXPECT_EQ(option.GetOptionParamAsString(), L"");

    CKzoItemParamInfo info;
    CKzoParam composite = NestedComposite();
    // Without a descriptor the answer is false. Afterwards the descriptor's m_nDefParamID decides,
    // so changing info in the loops changes the answer while the composite itself stays the same.
    EXPECT_FALSE(composite.IsLmqControl());
    composite.m_pParamInfo = &info;
    for (int32_t id : {12569, 12570, 12571, 12577, 12583, 12589}) {
        info.m_nDefParamID = id;
        EXPECT_TRUE(composite.IsLmqControl()) << id;
        EXPECT_FALSE(composite.IsReferableCompositeParam()) << id;
    }
    for (int32_t id : {12585, 12586}) {
        info.m_nDefParamID = id;
        EXPECT_FALSE(composite.IsLmqControl()) << id;
        EXPECT_TRUE(composite.IsReferableCompositeParam()) << id;
    }
    // info still holds 12586 from the last pass of the loop, an id that made the composite
    // referable, so the integer value is what makes the answer false here.
    CKzoParam notComposite = IntParam(1, 0, 2);
    notComposite.m_pParamInfo = &info;
    EXPECT_FALSE(notComposite.IsReferableCompositeParam());
}

TEST(KzoParam, CopiesAreDeepAndSelfAssignmentKeepsTheParameter)
{
    // Kept on the heap so that it can be destroyed before its copies are read. A copy that shared
    // the map, at either level, would then point to freed memory.
    auto source = std::make_unique<CKzoParam>(NestedComposite());
    CKzoParam copy = *source;
    CKzoParam assigned;
    assigned = *source;
    source.reset();
    ASSERT_NE(copy.m_vtValue.pCompParam, nullptr);
    EXPECT_EQ(copy.m_vtValue.pCompParam->at(205).m_vtValue.pCompParam->at(206).m_vtValue.lVal, 2);
    EXPECT_EQ(assigned.m_vtValue.pCompParam->size(), 3u);

    // Assigning through the alias is a self-assignment at run time. An assignment that released
    // its own map before copying would have nothing left to copy; all three sub-parameters have to
    // survive.
    CKzoParam& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.m_vtValue.pCompParam->size(), 3u);
    const CKzoParam integer = IntParam(4, 0, 9);
    CKzoParam integerCopy = integer;
    EXPECT_TRUE(integer.Equal(integerCopy));
}
