/*
 * Checks the ownership rules of a tagged value: vt says which member holds the payload, and text
 * and composite payloads belong to the value that carries them. Copies and assignments must
 * therefore duplicate such payloads, while a move hands the payload on and leaves the source
 * empty. CompositeOf builds the nested values that the copy and assignment tests then change or
 * replace to see that nothing is shared.
 */
#include "kzo/model/KyvVariant.h"
#include "kzo/model/KzoParam.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

// Each id serves as both map key and m_nID. A repeated id would keep its first value, since
// emplace does not overwrite, and an empty list still gives a composite, with an empty map.
KYVVARIANT CompositeOf(std::initializer_list<std::pair<int32_t, KYVVARIANT>> values)
{
    KzoParamMap map;
    for (const auto& [id, value] : values) {
        CKzoParam sub;
        sub.m_nID = id;
        sub.m_vtValue = value;
        map.emplace(id, sub);
    }
    return KYVVARIANT(map);
}

}  // namespace

TEST(KyvVariant, ConstructorsSetTheTagOfTheirType)
{
    struct Case {
        const char* what;
        KYVVARIANT value;
        uint16_t vt;
    };
    int pointee = 0;
    // The tags are spelled as numbers, so a renumbered constant fails here instead of changing
    // along with the test.
    const Case cases[] = {
        {"default", KYVVARIANT(), 0},
        {"bool", KYVVARIANT(true), 2},
        {"byte", KYVVARIANT(uint8_t(1)), 3},
        {"short", KYVVARIANT(int16_t(1)), 4},
        {"int", KYVVARIANT(int32_t(1)), 5},
        {"float", KYVVARIANT(1.0f), 6},
        {"double", KYVVARIANT(1.0), 7},
        {"text object", KYVVARIANT(std::wstring(L"x")), 8},
        {"text pointer", KYVVARIANT(L"x"), 8},
        {"null text pointer", KYVVARIANT(static_cast<const wchar_t*>(nullptr)), 8},
        {"pointer", KYVVARIANT(static_cast<void*>(&pointee)), 21},
        {"composite", CompositeOf({}), 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.vt, c.vt);
    }
    EXPECT_EQ(KYVVARIANT(static_cast<const wchar_t*>(nullptr)).GetString(), L"");
    EXPECT_EQ(KYVVARIANT(static_cast<void*>(&pointee)).byref, &pointee);
}

TEST(KyvVariant, CopyOfAStringOutlivesTheSource)
{
    auto source = std::make_unique<KYVVARIANT>(L"scan speed");
    KYVVARIANT copy(*source);
    KYVVARIANT assigned;
    assigned = *source;
    // Two values sharing one buffer would read freed memory once the source is gone.
    EXPECT_NE(copy.bstrVal, source->bstrVal);
    source.reset();
    EXPECT_EQ(copy.GetString(), L"scan speed");
    EXPECT_EQ(assigned.GetString(), L"scan speed");
}

TEST(KyvVariant, CompositeCopiesAreDeep)
{
    KYVVARIANT source = CompositeOf({{200, KYVVARIANT(1.5)}, {201, KYVVARIANT(L"nm/s")}});
    KYVVARIANT copy(source);
    ASSERT_NE(copy.pCompParam, nullptr);
    ASSERT_NE(copy.pCompParam, source.pCompParam);
    (*source.pCompParam)[200].m_vtValue = KYVVARIANT(9.0);
    source.pCompParam->erase(201);
    ASSERT_EQ(copy.pCompParam->size(), 2u);
    EXPECT_EQ(copy.pCompParam->at(200).m_vtValue.dblVal, 1.5);
    EXPECT_EQ(copy.pCompParam->at(201).GetStringValue(), L"nm/s");

    // A composite tag with no map behind it must be copied as it is, without following the null
    // pointer.
    KYVVARIANT nullComposite;
    nullComposite.vt = KYV_COMPOSITE;
    nullComposite.pCompParam = nullptr;
    KYVVARIANT nullCopy(nullComposite);
    EXPECT_EQ(nullCopy.vt, KYV_COMPOSITE);
    EXPECT_EQ(nullCopy.pCompParam, nullptr);
}

TEST(KyvVariant, AssignmentReplacesOwnedPayloadsAndSurvivesSelfAssignment)
{
    KYVVARIANT value(L"first");
    KYVVARIANT& alias = value;
    value = alias;
    EXPECT_EQ(value.GetString(), L"first");

    value = CompositeOf({{1, KYVVARIANT(L"inner")}});
    // Freeing the old payload before copying would destroy the very map being read.
    value = value;
    ASSERT_EQ(value.vt, KYV_COMPOSITE);
    EXPECT_EQ(value.pCompParam->at(1).GetStringValue(), L"inner");

    // A value assigned from a part of what it owns.
    value = value.pCompParam->at(1).m_vtValue;
    EXPECT_EQ(value.GetString(), L"inner");

    value = KYVVARIANT(int32_t(3));
    EXPECT_EQ(value.vt, KYV_I4);
    EXPECT_EQ(value.lVal, 3);

    KYVVARIANT moved(std::move(value));
    EXPECT_EQ(moved.lVal, 3);
    EXPECT_EQ(value.vt, KYV_EMPTY);   // NOLINT: the moved-from state is defined
}
