/*
 * Checks the reference counting of CClassRef and the pointer CClassRefPtr built on it. An object
 * starts at zero references and is deleted when Release brings the count back to zero, unless the
 * caller or the object's flag asks to keep it. CountedRef reports the deletion through an outside
 * counter, since the object itself is gone by then.
 */
#include "kzo/model/ClassRef.h"

#include <gtest/gtest.h>

namespace {

// Counts its own destruction so tests see when Release deletes.
class CountedRef : public CClassRef {
public:
    explicit CountedRef(int& deletions) : m_deletions(deletions) {}
    ~CountedRef() override { ++m_deletions; }

private:
    int& m_deletions;
};

}  // namespace

TEST(ClassRef, StartsWithoutReferencesAndCountsAddRefs)
{
    int deletions = 0;
    auto* ref = new CountedRef(deletions);
    EXPECT_EQ(ref->GetRefCount(), 0);
    EXPECT_EQ(ref->m_bDeleteWhenUnused, 1);
    EXPECT_EQ(ref->AddRef(), 1);
    EXPECT_EQ(ref->AddRef(), 2);
    ref->Release();
    EXPECT_EQ(deletions, 0);
    ref->Release();
    EXPECT_EQ(deletions, 1);
}

TEST(ClassRef, ReleaseWithKeepOnlyDropsTheCount)
{
    int deletions = 0;
    auto* ref = new CountedRef(deletions);
    ref->AddRef();
    // The argument keeps the object at count zero, so it can be referenced again and is deleted by
    // a later plain Release.
    ref->Release(1);
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(ref->GetRefCount(), 0);
    ref->AddRef();
    ref->Release();
    EXPECT_EQ(deletions, 1);
}

TEST(ClassRef, ClearedDeleteFlagKeepsTheObject)
{
    int deletions = 0;
    // A stack object must never be deleted by Release, hence the cleared flag.
    CountedRef ref(deletions);
    ref.m_bDeleteWhenUnused = 0;
    ref.AddRef();
    ref.Release();
    EXPECT_EQ(deletions, 0);
}

TEST(ClassRef, PointerHoldsOneReferenceForItsLifetime)
{
    int deletions = 0;
    auto* ref = new CountedRef(deletions);
    {
        CClassRefPtr<CountedRef> first(ref);
        EXPECT_EQ(ref->GetRefCount(), 1);
        CClassRefPtr<CountedRef> second = first;
        EXPECT_EQ(ref->GetRefCount(), 2);
        CClassRefPtr<CountedRef> third = std::move(second);
        EXPECT_EQ(ref->GetRefCount(), 2);
        EXPECT_FALSE(second);   // NOLINT: the moved-from pointer is empty
        first.reset();
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);
}
