/*
 * Checks when reference counting deletes a CClassBase object and how CClassFactory keeps its
 * creators. CCounted raises an outside counter in its destructor, which tells a count that merely
 * reached 0 from a real deletion. The heap flag is compared for heap, stack, member, array and
 * placement storage, and GetNewAllocData must be empty once a construction is complete. The
 * factory test goes through Made, which turns the untyped result back into the string that
 * MakeFirst or MakeSecond allocated.
 */
#include "orvane/foundation/ClassBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "orvane/foundation/ClassFactory.h"

namespace {

// Counts its destructions, so a test sees what a release deleted.
class CCounted : public CClassBase {
public:
    explicit CCounted(int* destroyed = nullptr) : m_pDestroyed(destroyed) {}
    ~CCounted() override
    {
        if (m_pDestroyed != nullptr)
            ++*m_pDestroyed;
    }

private:
    // Not owned; null switches counting off. A copy takes the pointer along, so the original and
    // its copies add to one counter.
    int* m_pDestroyed;
};

// Holds its CCounted by value, so the member lies inside a heap block without being an allocation
// of its own.
class COuter : public CClassBase {
public:
    explicit COuter(int* destroyed) : m_member(destroyed) {}
    CCounted m_member;
};

}  // namespace

TEST(ClassBase, HeapObjectIsDeletedAtItsLastReleaseAndNothingStaysPending)
{
    int destroyed = 0;
    auto* object = new CCounted(&destroyed);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(NClassBase::GetNewAllocData().empty());
    EXPECT_EQ(object->GetHeapFlag(), 1);
    EXPECT_EQ(object->GetRefCount(), 0);
    EXPECT_EQ(object->AddRef(), 1);
    EXPECT_EQ(object->AddRef(), 2);
    object->Release(0);
    EXPECT_EQ(destroyed, 0);
    // The count went from 2 to 1 above and goes from 1 to 0 here, which deletes; object dangles
    // from now on.
    object->Release(0);
    EXPECT_EQ(destroyed, 1);
}

TEST(ClassBase, EmbeddedObjectsAreNeverDeletedByARelease)
{
    int destroyed = 0;
    {
        CCounted onStack(&destroyed);
        EXPECT_EQ(onStack.GetHeapFlag(), 0);
        onStack.AddRef();
        onStack.Release(0);
        onStack.Release2(0);
        EXPECT_EQ(onStack.GetRefCount(), 0) << "never below 0 with keep 0";
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);

    destroyed = 0;
    auto* outer = new COuter(&destroyed);
    EXPECT_EQ(outer->GetHeapFlag(), 1);
    EXPECT_EQ(outer->m_member.GetHeapFlag(), 0);
    EXPECT_TRUE(NClassBase::GetNewAllocData().empty());
    outer->m_member.AddRef();
    outer->m_member.Release(0);
    EXPECT_EQ(destroyed, 0);
    outer->AddRef();
    outer->Release(0);
    EXPECT_EQ(destroyed, 1) << "the member goes with its object";
}

TEST(ClassBase, ArrayElementsAreHeapOwnedButGoOnlyWithTheirArray)
{
    CCounted* array = new CCounted[3];
    ASSERT_NE(array, nullptr);
    EXPECT_TRUE(NClassBase::GetNewAllocData().empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(array[i].GetHeapFlag(), 1) << i;
    // Releasing one element to 0 alone would free the middle of the block.
    array[1].AddRef();
    // The heap flag is 1 and the count falls to 0, yet the element must survive: it is read next
    // and destroyed by delete[].
    array[1].Release(0);
    EXPECT_EQ(array[1].GetRefCount(), 0);
    delete[] array;
}

TEST(ClassBase, KeepLeavesTheObjectAliveAndCopiesDecideForThemselves)
{
    int destroyed = 0;
    auto* object = new CCounted(&destroyed);
    object->AddRef();
    // With a keep of 1 the count still drops from 1 to 0, but the deletion that Release(0) would
    // bring does not happen.
    object->Release(1);
    EXPECT_EQ(object->GetRefCount(), 0);
    EXPECT_EQ(destroyed, 0);

    CCounted copy(*object);
    EXPECT_EQ(copy.GetHeapFlag(), 0) << "a copy on the stack is embedded";
    EXPECT_EQ(copy.GetRefCount(), 0);
    // Gives the source a count of 1, so an assignment that carried the count over would show as 1
    // in the target.
    copy.AddRef();
    *object = copy;
    EXPECT_EQ(object->GetHeapFlag(), 1) << "assignment keeps the target's flag";
    EXPECT_EQ(object->GetRefCount(), 0) << "and its count";

    auto* heapCopy = new CCounted(copy);
    EXPECT_EQ(heapCopy->GetHeapFlag(), 1);
    EXPECT_EQ(heapCopy->GetRefCount(), 0);
    heapCopy->AddRef();
    heapCopy->Release(0);
    object->AddRef();
    object->Release(0);
    // The two heap objects share the counter; the stack copy is still alive and adds its own
    // destruction only at the end of the scope.
    EXPECT_EQ(destroyed, 2);
}

TEST(ClassBase, PlacementNewRecordsNothing)
{
    alignas(CCounted) unsigned char storage[sizeof(CCounted)];
    auto* object = new (storage) CCounted();
    EXPECT_TRUE(NClassBase::GetNewAllocData().empty());
    EXPECT_EQ(object->GetHeapFlag(), 0);
    object->AddRef();
    object->Release(0);
    // The storage is a local array, so only the destructor may run; delete would free memory that
    // the heap never handed out.
    object->~CCounted();
}

namespace {

void* MakeFirst(const wchar_t*, void* parent)
{
    return new std::wstring(L"first:" + *static_cast<std::wstring*>(parent));
}

void* MakeSecond(const wchar_t*, void*)
{
    return new std::wstring(L"second");
}

std::wstring Made(CClassFactory& factory, const wchar_t* name, std::wstring parent = L"p")
{
    // Takes over the result. The cast holds because both creators return a std::wstring made with
    // new, and the delete matches that.
    std::unique_ptr<std::wstring> made(static_cast<std::wstring*>(factory.CreateClassObject(name, &parent)));
    return made ? *made : L"(null)";
}

}  // namespace

TEST(ClassFactory, FirstCreatorWinsUntilRemovedAndNamesAreCaseSensitive)
{
    CClassFactory factory;
    EXPECT_EQ(factory.AddCreator(L"CChartAxis", &MakeFirst), 1);
    EXPECT_EQ(factory.AddCreator(L"CChartAxis", &MakeSecond), 0);
    EXPECT_EQ(Made(factory, L"CChartAxis"), L"first:p");
    EXPECT_EQ(Made(factory, L"cchartaxis"), L"(null)");
    EXPECT_EQ(Made(factory, L"CChartTitle"), L"(null)");
    EXPECT_EQ(factory.CreateClassObject(nullptr, nullptr), nullptr);

    EXPECT_EQ(factory.RemoveCreator(L"CChartAxis"), 1);
    EXPECT_EQ(factory.RemoveCreator(L"CChartAxis"), 0);
    EXPECT_EQ(factory.AddCreator(L"CChartAxis", &MakeSecond), 1);
    EXPECT_EQ(Made(factory, L"CChartAxis"), L"second");
}
