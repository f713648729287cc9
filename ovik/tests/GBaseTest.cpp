/*
 * Exercises how CGBase ties an object's lifetime to its reference count and to the place it was
 * created. An object works out its kind while it is constructed, and Release later uses that kind
 * to choose between deleting the object and just counting down. The small subclasses make this
 * visible: one sets a flag on destruction, one holds another CGBase object, one overrides the kind
 * and one throws while being built. Several tests also read the pending allocation count, static
 * state shared by the tests, which has to be back at 0 once a new expression has finished or
 * failed.
 */
#include "ovik/GBase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

// Tells when it dies.
class Tracked : public CGBase {
public:
    // The flag belongs to the caller and has to outlive the object, because the destructor writes
    // through the pointer. Null means nobody is watching.
    explicit Tracked(bool* destroyed = nullptr) : m_pDestroyed(destroyed) {}
    // Elements of new Tracked[n] are default constructed and so start without a flag; this
    // attaches one afterwards.
    void Watch(bool* destroyed) { m_pDestroyed = destroyed; }
    ~Tracked() override
    {
        if (m_pDestroyed)
            *m_pDestroyed = true;
    }

private:
    bool* m_pDestroyed;
};

// A heap object that holds a CGBase object inside it.
class Holder : public CGBase {
public:
    Tracked member;
    int padding[3] = {};
};

class Permanent : public CGBase {
public:
    // The base constructor has already chosen a kind when this body runs, so the assignment
    // replaces that choice.
    Permanent() { m_nAllocKind = kPermanent; }
};

class ThrowingOnConstruction : public CGBase {
public:
    // By now the CGBase part is complete, so the throw runs its destructor, and the new expression
    // then gives the memory back.
    ThrowingOnConstruction() { throw std::runtime_error("no"); }
};

}  // namespace

// The argument of Release picks the rule. Starting from 1, Release(0) gives 0, a second Release(0)
// still leaves 0, and Release(1) goes on to -1.
TEST(GBase, StackObjectSurvivesItsLastRelease)
{
    Tracked object;
    EXPECT_EQ(object.GetAllocKind(), CGBase::kNotFromHeap);
    EXPECT_EQ(object.AddRef(), 1);
    object.Release(0);
    EXPECT_EQ(object.GetRefCount(), 0);
    object.Release(0);   // never stays below 0 after a plain Release
    EXPECT_EQ(object.GetRefCount(), 0);
    object.Release(1);   // keep: only decrements
    EXPECT_EQ(object.GetRefCount(), -1);
}

TEST(GBase, HeapObjectIsDeletedByItsLastRelease)
{
    bool destroyed = false;
    auto* object = new Tracked(&destroyed);
    EXPECT_EQ(object->GetAllocKind(), CGBase::kHeap);
    // Construction has used up the record made for this allocation; a leftover could be matched
    // with a later object.
    EXPECT_EQ(CGBase::GetPendingAllocationCount(), 0u);
    object->AddRef();
    object->AddRef();
    object->Release(0);
    EXPECT_FALSE(destroyed);
    // After this call the object is gone, so the outcome can be read just from the flag on the
    // stack.
    object->Release(0);
    EXPECT_TRUE(destroyed);
}

TEST(GBase, ReleaseWithKeepLeavesHeapObjectAlive)
{
    bool destroyed = false;
    // The unique_ptr has to own the object: Release(1) brings the count to 0 without deleting, so
    // something else must free it.
    std::unique_ptr<Tracked> object(new Tracked(&destroyed));
    object->AddRef();
    object->Release(1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(object->GetRefCount(), 0);
}

TEST(GBase, MemberOfHeapObjectIsNotFromHeap)
{
    auto* holder = new Holder;
    EXPECT_EQ(holder->GetAllocKind(), CGBase::kHeap);
    EXPECT_EQ(holder->member.GetAllocKind(), CGBase::kNotFromHeap);
    holder->member.AddRef();
    holder->member.Release(0);   // must not free the inside of the holder
    holder->AddRef();
    holder->Release(0);
}

// The elements share one block, which delete[] alone may free, so a count falling from 1 to 0 must
// not delete an element as it would a single heap object.
TEST(GBase, ArrayElementsAreFromHeapButNeverDeletedOnTheirOwn)
{
    bool destroyed[3] = {};
    auto* elements = new Tracked[3];
    EXPECT_EQ(CGBase::GetPendingAllocationCount(), 0u);   // record gone after the third element
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i].GetAllocKind(), CGBase::kHeap);
        elements[i].Watch(&destroyed[i]);
        elements[i].AddRef();
        elements[i].Release(0);
        EXPECT_FALSE(destroyed[i]);
        EXPECT_EQ(elements[i].GetRefCount(), 0);
    }
    delete[] elements;
}

// Constructors run as element 0, its member, element 1, its member. The members' addresses lie
// inside the same block, so being within the block is not enough to count as a heap object.
TEST(GBase, ArrayElementMembersAreNotFromHeap)
{
    auto* holders = new Holder[2];
    EXPECT_EQ(CGBase::GetPendingAllocationCount(), 0u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(holders[i].GetAllocKind(), CGBase::kHeap);
        EXPECT_EQ(holders[i].member.GetAllocKind(), CGBase::kNotFromHeap);
    }
    delete[] holders;
}

// The sources carry counts of 1, 2 and 1, yet each copy starts at 0, and its kind follows from
// where the copy itself lives.
TEST(GBase, CopyDecidesItsOwnKindWithCountZero)
{
    Tracked onStack;
    onStack.AddRef();
    std::unique_ptr<Tracked> onHeap(new Tracked);
    onHeap->AddRef();
    onHeap->AddRef();
    std::unique_ptr<Tracked[]> inArray(new Tracked[2]);
    inArray[0].AddRef();

    struct Case { const char* what; const Tracked* source; };
    const Case cases[] = {{"stack", &onStack}, {"heap", onHeap.get()}, {"array element", &inArray[0]}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Tracked stackCopy(*c.source);
        EXPECT_EQ(stackCopy.GetAllocKind(), CGBase::kNotFromHeap);
        EXPECT_EQ(stackCopy.GetRefCount(), 0);

        bool destroyed = false;
        auto* heapCopy = new Tracked(*c.source);
        EXPECT_EQ(heapCopy->GetAllocKind(), CGBase::kHeap);
        EXPECT_EQ(heapCopy->GetRefCount(), 0);
        // The copy took over the source's null flag pointer, so its own flag has to be attached
        // before the last Release.
        heapCopy->Watch(&destroyed);
        heapCopy->AddRef();
        heapCopy->Release(0);
        EXPECT_TRUE(destroyed);
    }
}

TEST(GBase, AssignmentKeepsTargetKindAndCount)
{
    Tracked onStack;
    onStack.AddRef();
    onStack.AddRef();
    std::unique_ptr<Tracked> onHeap(new Tracked);

    *onHeap = onStack;
    // Had the target taken over kNotFromHeap, its last Release would no longer delete it; had it
    // taken the count of 2, two references would be counted that nobody holds.
    EXPECT_EQ(onHeap->GetAllocKind(), CGBase::kHeap);
    EXPECT_EQ(onHeap->GetRefCount(), 0);
    onStack = *onHeap;
    EXPECT_EQ(onStack.GetAllocKind(), CGBase::kNotFromHeap);
    EXPECT_EQ(onStack.GetRefCount(), 2);
}

// The count is held at 1 from below: Release(0) on a new object gives 1, and so does Release(1),
// which takes an ordinary object from 0 to -1.
TEST(GBase, PermanentObjectKeepsCountOfAtLeastOne)
{
    Permanent object;
    object.Release(0);
    EXPECT_EQ(object.GetRefCount(), 1);
    object.AddRef();
    object.Release(0);
    EXPECT_EQ(object.GetRefCount(), 1);
    object.Release(1);
    EXPECT_EQ(object.GetRefCount(), 1);
}

TEST(GBase, ConstructorThatThrowsLeavesNoRecordBehind)
{
    EXPECT_THROW(new ThrowingOnConstruction, std::runtime_error);
    // The first element throws and the second is never built, so the record has to go with the
    // failed allocation instead of waiting for a second constructor.
    EXPECT_THROW(new ThrowingOnConstruction[2], std::runtime_error);
    EXPECT_EQ(CGBase::GetPendingAllocationCount(), 0u);
}

TEST(GBase, PlacementNewRecordsNothing)
{
    // The buffer needs the alignment of Tracked as well as its size, and the object in it is ended
    // by an explicit destructor call since no memory is to be freed.
    alignas(Tracked) unsigned char storage[sizeof(Tracked)];
    auto* object = new (storage) Tracked;
    EXPECT_EQ(object->GetAllocKind(), CGBase::kNotFromHeap);
    EXPECT_EQ(CGBase::GetPendingAllocationCount(), 0u);
    object->~Tracked();
}

namespace {

// Alignment 64 rounds the size up to a multiple of 64 and, where it exceeds the default for new,
// makes the new expression pass the alignment to the allocation function.
class alignas(64) Aligned : public CGBase {
public:
    Tracked member;
};

// Holds a reference for as long as the process runs.
struct StaticReference {
    CGBase* object = nullptr;
    ~StaticReference()
    {
        if (object)
            object->Release();
    }
};

}  // namespace

TEST(GBase, OverAlignedArrayElementsAreFromHeapAndTheirMembersAreNot)
{
    auto array = std::unique_ptr<Aligned[]>(new Aligned[3]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(array[i].GetAllocKind(), CGBase::kHeap) << i;
        EXPECT_EQ(array[i].member.GetAllocKind(), CGBase::kNotFromHeap) << i;
    }
    EXPECT_EQ(CGBase::GetPendingAllocationCount(), 0u);
}

TEST(GBaseDeathTest, ObjectReleasedByAStaticDestructorAtExitIsFreedCleanly)
{
    // In this style the child process runs the test binary afresh, so the static below is built in
    // the child. Statics die in reverse order of construction: whatever the first heap object
    // causes to be built later is destroyed before this reference calls Release.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static StaticReference reference;   // made before the first heap object
            reference.object = new Tracked;
            reference.object->AddRef();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
