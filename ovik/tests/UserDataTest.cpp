/*
 * Covers two pieces that identify things by the address of a wide string and not by its text.
 * CTUserDataHolder maps such keys to untyped pointers and calls a virtual hook when an entry is
 * removed; RecordingHolder logs these calls and can remove a further entry from inside one. The
 * class type tests build a two-level hierarchy below CTClassType, where a class answers for its
 * own constant and passes other questions to its base.
 */
#include "ovik/ClassType.h"
#include "ovik/UserDataHolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each key is one named pointer because the holder compares addresses; writing the literal again
// elsewhere need not give the same address.
const wchar_t* const kFirstKey = L"First";
const wchar_t* const kSecondKey = L"Second";
const wchar_t* const kThirdKey = L"Third";

// Records every entry its hook is told about.
class RecordingHolder : public CTUserDataHolder {
public:
    std::vector<std::pair<const wchar_t*, void*>> removed;
    const wchar_t* alsoRemove = nullptr;   // another entry the hook takes off

protected:
    void OnRemoveUserData(const wchar_t* key, void* data) override
    {
        removed.emplace_back(key, data);
        if (alsoRemove && alsoRemove != key) {
            // Cleared before the nested call: RemoveUserData runs this hook again, and a key still
            // set there could start another removal.
            const wchar_t* other = std::exchange(alsoRemove, nullptr);
            RemoveUserData(other);
        }
    }
};

}  // namespace

// Two separate strings with the same text have different addresses. The second one finds nothing,
// and removing by it leaves the entry of the first alone.
TEST(UserDataHolder, KeysWithEqualTextAtDifferentAddressesAreDifferentKeys)
{
    const std::wstring one = L"Key";
    const std::wstring two = L"Key";
    int data = 0;
    CTUserDataHolder holder;
    EXPECT_EQ(holder.SetUserData(one.c_str(), &data), nullptr);
    EXPECT_EQ(holder.GetUserData(one.c_str()), &data);
    EXPECT_EQ(holder.GetUserData(two.c_str()), nullptr);
    EXPECT_EQ(holder.RemoveUserData(two.c_str()), nullptr);
    EXPECT_EQ(holder.GetUserData(one.c_str()), &data);
}

// The caller gets the old pointer back, so whoever owns the data can still dispose of it; null
// says the key was new.
TEST(UserDataHolder, SetReturnsTheDataItReplaces)
{
    int first = 0;
    int second = 0;
    CTUserDataHolder holder;
    EXPECT_EQ(holder.SetUserData(kFirstKey, &first), nullptr);
    EXPECT_EQ(holder.SetUserData(kFirstKey, &second), &first);
    EXPECT_EQ(holder.GetUserData(kFirstKey), &second);
}

TEST(UserDataHolder, RemoveCallsHookOnceAndReturnsTheData)
{
    int data = 0;
    RecordingHolder holder;
    holder.SetUserData(kFirstKey, &data);

    EXPECT_EQ(holder.RemoveUserData(kFirstKey), &data);
    EXPECT_EQ(holder.removed, (std::vector<std::pair<const wchar_t*, void*>>{{kFirstKey, &data}}));
    EXPECT_EQ(holder.GetUserData(kFirstKey), nullptr);

    // Nothing is stored under the key any more, so the result is null and the hook stays quiet.
    EXPECT_EQ(holder.RemoveUserData(kFirstKey), nullptr);
    EXPECT_EQ(holder.removed.size(), 1u);
}

// Removing the first entry calls the hook, which removes the second, which calls the hook again.
// The outer call must still return the first entry's data although the table changed underneath
// it.
TEST(UserDataHolder, HookThatRemovesAnotherEntryLeavesHolderConsistent)
{
    int first = 1;
    int second = 2;
    RecordingHolder holder;
    holder.SetUserData(kFirstKey, &first);
    holder.SetUserData(kSecondKey, &second);
    holder.alsoRemove = kSecondKey;

    EXPECT_EQ(holder.RemoveUserData(kFirstKey), &first);
    EXPECT_EQ(holder.GetUserData(kFirstKey), nullptr);
    EXPECT_EQ(holder.GetUserData(kSecondKey), nullptr);
    EXPECT_EQ(holder.removed.size(), 2u);
}

TEST(UserDataHolder, RemoveAllCallsHookInKeyAddressOrder)
{
    int a = 0, b = 0, c = 0;
    RecordingHolder holder;
    holder.SetUserData(kThirdKey, &c);
    holder.SetUserData(kFirstKey, &a);
    holder.SetUserData(kSecondKey, &b);

    holder.RemoveAllUserData();
    std::vector<std::pair<const wchar_t*, void*>> expected{{kFirstKey, &a}, {kSecondKey, &b}, {kThirdKey, &c}};
    // The literals' addresses are up to the compiler and linker, so the expected order is sorted
    // at run time. std::less is used because it orders unrelated pointers consistently, which the
    // plain operator does not promise.
    std::sort(expected.begin(), expected.end(), [](const auto& l, const auto& r) { return std::less<>()(l.first, r.first); });
    EXPECT_EQ(holder.removed, expected);
    EXPECT_EQ(holder.GetUserData(kFirstKey), nullptr);
}

// Entries are replaced, not merged: the target loses its own key and gains the source's. The data
// itself is not duplicated, as both holders return the same pointer.
TEST(UserDataHolder, AssignmentReplacesEntriesWithoutCallingHook)
{
    int mine = 0;
    int theirs = 0;
    RecordingHolder target;
    target.SetUserData(kFirstKey, &mine);
    RecordingHolder source;
    source.SetUserData(kSecondKey, &theirs);

    target = source;
    EXPECT_TRUE(target.removed.empty());
    EXPECT_EQ(target.GetUserData(kFirstKey), nullptr);
    EXPECT_EQ(target.GetUserData(kSecondKey), &theirs);

    const RecordingHolder copy(source);
    EXPECT_EQ(copy.GetUserData(kSecondKey), &theirs);
}

namespace {

// GetClassType answers for the class and GetInstanceType, being virtual, for the object. IsTypeOf
// compares with the class's own constant first and hands anything else to the base, so the
// question climbs the hierarchy.
class CTypeA : public CTClassType {
public:
    static const wchar_t* GetClassType() { return CLASS_TYPE; }
    const wchar_t* GetInstanceType() const override { return CLASS_TYPE; }
    int IsTypeOf(const wchar_t* type) const override { return type == CLASS_TYPE ? 1 : CTClassType::IsTypeOf(type); }

protected:
    static const wchar_t* const CLASS_TYPE;
};
// This one definition gives the class a single address, the identity the comparisons rest on.
const wchar_t* const CTypeA::CLASS_TYPE = L"CTypeA";

// Its CLASS_TYPE hides the one in CTypeA, so the base version of IsTypeOf still compares with the
// constant of CTypeA.
class CTypeB : public CTypeA {
public:
    static const wchar_t* GetClassType() { return CLASS_TYPE; }
    const wchar_t* GetInstanceType() const override { return CLASS_TYPE; }
    int IsTypeOf(const wchar_t* type) const override { return type == CLASS_TYPE ? 1 : CTypeA::IsTypeOf(type); }

protected:
    static const wchar_t* const CLASS_TYPE;
};
const wchar_t* const CTypeB::CLASS_TYPE = L"CTypeB";

}  // namespace

// IsTypeOf accepts the object's class and its bases, IsInstanceOf the exact class: a CTypeB asked
// for CTypeA gives 1 and 0. A string with the same text but another address gives 0 for both, and
// so does null.
TEST(ClassType, AnswersForOwnClassAndBasesByConstantAddress)
{
    const std::wstring sameText = L"CTypeA";
    const CTypeB b;
    const CTypeA a;
    const CTClassType base;

    struct Case { const CTClassType* object; const wchar_t* type; int isTypeOf; int isInstanceOf; };
    const Case cases[] = {
        {&b, CTypeB::GetClassType(), 1, 1},
        {&b, CTypeA::GetClassType(), 1, 0},
        {&b, CTClassType::GetClassType(), 1, 0},
        {&b, sameText.c_str(), 0, 0},
        {&a, CTypeB::GetClassType(), 0, 0},
        {&a, CTypeA::GetClassType(), 1, 1},
        {&base, CTClassType::GetClassType(), 1, 1},
        {&base, CTypeA::GetClassType(), 0, 0},
        {&base, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        // Adding a null pointer to a string is undefined, so the null case gets a word of its own
        // in the trace.
        SCOPED_TRACE(std::wstring(c.object->GetInstanceType()) + L" asked " + (c.type ? c.type : L"null"));
        EXPECT_EQ(c.object->IsTypeOf(c.type), c.isTypeOf);
        EXPECT_EQ(c.object->IsInstanceOf(c.type), c.isInstanceOf);
    }
    EXPECT_EQ(std::wstring(CTClassType::GetClassType()), L"CTClassType");
}
