/*
 * Checks how CTBase objects learn where they live and what that means for reference counting. The
 * kind (AllocNone, AllocNew or AllocPermanent) decides whether the Release that drops the last
 * reference also deletes the object. CCounted and CAligned report their destruction through an int
 * that the test owns, so a deletion shows up as a number. The cases go through stack, static,
 * heap, array, member and copied objects, then the CTRefPtr holder, and end with a release during
 * process exit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "zam/TBase.h"
#include "zam/TChartElements.h"
#include "zam/TEvent.h"

namespace {

// Counts its destructions, so a test can tell whether Release deleted it.
class CCounted : public CTBase {
public:
    explicit CCounted(int* deaths = nullptr) : m_pDeaths(deaths) {}
    ~CCounted() override
    {
        if (m_pDeaths)
            ++*m_pDeaths;
    }
    CTBase m_member;   // a part of a heap object is not a heap object of its own

private:
    int* m_pDeaths;
};

// Becomes permanent inside its own constructor, so the object is already AllocPermanent with a
// count of 1 when new returns.
class CPermanent : public CTBase {
public:
    CPermanent() { SetPermanent(); }
};

// Searches a snapshot of the allocation records for one that starts exactly at block. An address
// inside a block does not match.
bool RegistryHolds(const void* block)
{
    const auto records = NTClassBase::GetNewAllocRecords();
    return std::any_of(records.begin(), records.end(), [block](const auto& r) { return r.pAddress == block; });
}

TEST(CTBase, ObjectsGetTheirKindsFromWhereTheyLive)
{
    CTBase onStack;
    EXPECT_EQ(onStack.GetAllocKind(), CTBase::AllocNone);
    EXPECT_EQ(onStack.GetRefCount(), 0);

    auto* heap = new CCounted;
    EXPECT_EQ(heap->GetAllocKind(), CTBase::AllocNew);
    EXPECT_EQ(heap->m_member.GetAllocKind(), CTBase::AllocNone);
    // The record only serves construction: once the object knows its kind, its block is no longer
    // listed.
    EXPECT_FALSE(RegistryHolds(heap));
    delete heap;

    auto array = std::unique_ptr<CCounted[]>(new CCounted[3]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(array[i].GetAllocKind(), CTBase::AllocNew) << i;
    // The record goes once the third element is constructed.
    EXPECT_TRUE(NTClassBase::GetNewAllocRecords().empty());

    static CTBase inStaticStorage;
    EXPECT_EQ(inStaticStorage.GetAllocKind(), CTBase::AllocNone);
}

TEST(CTBase, ReleaseDeletesOnlyHeapObjects)
{
    int deaths = 0;
    auto* heap = new CCounted(&deaths);
    heap->AddRef();
    heap->Release(0);
    EXPECT_EQ(deaths, 1);

    CCounted onStack(&deaths);
    EXPECT_EQ(onStack.AddRef(), 1);
    onStack.Release(0);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(onStack.GetRefCount(), 0);
    onStack.Release(0);   // a stack object's count never stays below 0
    EXPECT_EQ(onStack.GetRefCount(), 0);

    // Keep only decrements.
    auto* kept = new CCounted(&deaths);
    // Release(1) takes the count from 1 to 0 and leaves the object alive, so it can be referenced
    // again. The next Release(0) is the one that deletes it and moves deaths from 1 to 2.
    kept->AddRef();
    kept->Release(1);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(kept->GetRefCount(), 0);
    kept->AddRef();
    kept->Release(0);
    EXPECT_EQ(deaths, 2);
}

TEST(CTBase, ArrayElementsAreNeverFreedOneByOne)
{
    int deaths = 0;
    auto array = std::unique_ptr<CCounted[]>(new CCounted[2]{CCounted(&deaths), CCounted(&deaths)});
    deaths = 0;   // the temporaries of the initialiser
    // The element is AllocNew and its count goes 0, 1, 0, yet it must survive: only delete[] on
    // the whole block may end it, which array.reset() does for both elements.
    array[1].AddRef();
    array[1].Release(0);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(array[1].GetRefCount(), 0);
    array.reset();
    EXPECT_EQ(deaths, 2);
}

TEST(CTBase, PermanentObjectKeepsACountOfOneAndIsNeverDeleted)
{
    auto* permanent = new CPermanent;
    EXPECT_EQ(permanent->GetAllocKind(), CTBase::AllocPermanent);
    EXPECT_EQ(permanent->GetRefCount(), 1);
    permanent->Release(0);
    permanent->Release(0);
    EXPECT_EQ(permanent->GetRefCount(), 1);
    // Release never frees a permanent object, so the test has to delete it itself.
    delete permanent;
}

TEST(CTBase, CopyIsANewObjectAndAssignmentKeepsTheTargetsBookkeeping)
{
    // Copies take over m_pDeaths too, so they count here as well. At the end deaths is 2: the
    // stack copy and heap itself. heapCopy and target are still alive at that check.
    int deaths = 0;
    auto* heap = new CCounted(&deaths);
    heap->AddRef();
    heap->AddRef();
    {
        // A stack copy of a heap object must not believe it is on the heap.
        CCounted copy(*heap);
        EXPECT_EQ(copy.GetAllocKind(), CTBase::AllocNone);
        EXPECT_EQ(copy.GetRefCount(), 0);
        copy.AddRef();
        copy.Release(0);   // would free stack memory if the kind had been copied
    }
    EXPECT_EQ(deaths, 1);   // the copy itself

    std::unique_ptr<CCounted> heapCopy(new CCounted(*heap));
    EXPECT_EQ(heapCopy->GetAllocKind(), CTBase::AllocNew);
    EXPECT_EQ(heapCopy->GetRefCount(), 0);

    // target holds a count of 1 and heap a count of 2. The count still being 1 after the
    // assignment shows that only the derived data moved across.
    CCounted target(&deaths);
    target.AddRef();
    target = *heap;
    EXPECT_EQ(target.GetAllocKind(), CTBase::AllocNone);
    EXPECT_EQ(target.GetRefCount(), 1);
    *heapCopy = target;
    EXPECT_EQ(heapCopy->GetAllocKind(), CTBase::AllocNew);
    EXPECT_EQ(heapCopy->GetRefCount(), 0);

    // Two AddRef calls need two releases; the second brings the count to 0 and deletes the object.
    heap->Release(0);
    heap->Release(0);
    EXPECT_EQ(deaths, 2);
}

TEST(CTBase, EventMadeByNameDiesWithItsLastRelease)
{
    CTClass* made = CTMouseEvent::CreateObject();
    auto* event = dynamic_cast<CTMouseEvent*>(made);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetAllocKind(), CTBase::AllocNew);
    event->AddRef();
    event->Release(0);   // freed; the sanitizers report a leak otherwise

    CTMouseEvent onStack;
    onStack.AddRef();
    onStack.Release(0);
    EXPECT_EQ(onStack.GetRefCount(), 0);
}

TEST(CTBase, ChartStylesAreCountedObjects)
{
    CTCCurveStyle curve;
    EXPECT_EQ(curve.GetAllocKind(), CTBase::AllocNone);
    auto* marker = new CTCMarkerStyle;
    EXPECT_EQ(marker->GetAllocKind(), CTBase::AllocNew);
    CTCMarkerStyle copy(*marker);
    EXPECT_EQ(copy.GetAllocKind(), CTBase::AllocNone);
    marker->AddRef();
    marker->Release(0);
}

TEST(CTRefPtr, HoldsOneReferenceForItsLifetime)
{
    int deaths = 0;
    {
        CTRefPtr<CCounted> first(new CCounted(&deaths));
        EXPECT_EQ(first->GetRefCount(), 1);
        CTRefPtr<CCounted> second = first;
        EXPECT_EQ(first->GetRefCount(), 2);
        // Assigning an empty pointer gives up second's reference at once, so first is again the
        // only holder and its end deletes the object.
        second = CTRefPtr<CCounted>();
        EXPECT_EQ(first->GetRefCount(), 1);
    }
    EXPECT_EQ(deaths, 1);
}

}  // namespace

namespace {

// An alignment of 64 is above the usual default of new, so the array comes from the aligned
// allocation functions and its first element may lie further from the start of the block than in a
// plain array.
class alignas(64) CAligned : public CTBase {
public:
    explicit CAligned(int* deaths = nullptr) : m_pDeaths(deaths) {}
    ~CAligned() override
    {
        if (m_pDeaths)
            ++*m_pDeaths;
    }
    int* m_pDeaths;
};

}  // namespace

TEST(CTBase, OverAlignedArrayElementsAreHeapElements)
{
    int deaths = 0;
    auto array = std::unique_ptr<CAligned[]>(new CAligned[3]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(array[i].GetAllocKind(), CTBase::AllocNew) << i;
        // new CAligned[3] runs the default constructor, which leaves the pointer null, so the
        // counter is attached afterwards.
        array[i].m_pDeaths = &deaths;
    }
    EXPECT_TRUE(NTClassBase::GetNewAllocRecords().empty());
    array[2].AddRef();
    array[2].Release(0);
    EXPECT_EQ(deaths, 0);
    array.reset();
    EXPECT_EQ(deaths, 3);
}

TEST(CTBaseDeathTest, ObjectReleasedByAStaticDestructorAtExitIsFreedCleanly)
{
    // The threadsafe style runs the test binary afresh for the child, so the static holder is
    // first built there and its destructor runs in the child's std::exit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Made before the first heap object, so destroyed after anything built later.
            static CTRefPtr<CCounted> holder;
            holder = CTRefPtr<CCounted>(new CCounted);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
