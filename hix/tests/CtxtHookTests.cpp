/*
 * Checks the context hook as a plain object, with no controller involved: the free token that lets
 * in one user at a time, and the list of entries that records who uses the hook. Entries are kept
 * in the order they were added, and a search reports the position from the end, so the oldest
 * entry has the highest number.
 */
#include "hix/forth/CtxtHook.h"

#include <gtest/gtest.h>

#include "kzo/model/KzoItem.h"

namespace hix_ctxt_hook_test {
namespace {

// Only compared, never dereferenced.
CKzoItem* Item(uintptr_t n)
{
    return reinterpret_cast<CKzoItem*>(n * 64);
}

TEST(CtxtHook, StartsFreeAndEmptyAndHandsItselfToOneUserAtATime)
{
    CCtxtHook hook(L"bgptghook");
    EXPECT_EQ(hook.GetName(), L"bgptghook");
    EXPECT_TRUE(hook.m_lstEntries.empty());
    EXPECT_EQ(hook.m_bClearOnCompile, 0);
    EXPECT_FALSE(hook.m_bInUse);
    // Created signalled, auto-reset: the first waiter takes it, the second finds it taken.
    EXPECT_TRUE(hook.m_hFree.Wait(0));
    EXPECT_FALSE(hook.m_hFree.Wait(0));
    hook.m_hFree.Set();
    EXPECT_TRUE(hook.m_hFree.Wait(0));
}

TEST(CtxtHook, FindEntryCountsFromTheEndAndMatchesOwnerKeyAndDataOnly)
{
    CCtxtHook hook(L"ptghook");
    hook.AddEntry(10, 3, 0, Item(1), L"ctxt_3_1_0");
    hook.AddEntry(11, 3, 1, Item(2), L"ctxt_3_1_1");
    hook.AddEntry(12, -1, 0, Item(3), L"");

    // Three entries give positions 2, 1 and 0 from oldest to newest, with -1 for no match. The
    // value and the name are not arguments of the search.
    EXPECT_EQ(hook.FindEntry(10, 3, Item(1)), 2);
    EXPECT_EQ(hook.FindEntry(11, 3, Item(2)), 1);
    EXPECT_EQ(hook.FindEntry(12, -1, Item(3)), 0);
    // One field off is no match.
    EXPECT_EQ(hook.FindEntry(10, 3, Item(2)), -1);
    EXPECT_EQ(hook.FindEntry(10, -1, Item(1)), -1);
    EXPECT_EQ(hook.FindEntry(99, 3, Item(1)), -1);

    EXPECT_EQ(hook.GetEntryName(11, 3, Item(2)), L"ctxt_3_1_1");
    EXPECT_EQ(hook.GetEntryName(11, 3, Item(1)), L"");
}

TEST(CtxtHook, RemoveEntryTakesOnlyTheFirstOfTwoMatches)
{
    CCtxtHook hook(L"ptghook");
    hook.AddEntry(10, 3, 0, Item(1), L"first");
    hook.AddEntry(20, 3, 0, Item(2), L"other");
    hook.AddEntry(10, 3, 1, Item(1), L"second");

    // The older of the two matches goes. The list is then other, second, so the match that is left
    // sits at the end, at position 0.
    hook.RemoveEntry(10, 3, Item(1));
    ASSERT_EQ(hook.m_lstEntries.size(), 2u);
    EXPECT_EQ(hook.m_lstEntries.front().m_strName, L"other");
    EXPECT_EQ(hook.m_lstEntries.back().m_strName, L"second");
    EXPECT_EQ(hook.FindEntry(10, 3, Item(1)), 0);

    hook.RemoveEntry(10, 4, Item(1));   // no match: nothing changes
    EXPECT_EQ(hook.m_lstEntries.size(), 2u);
}

TEST(CtxtHook, GetFirstEntryCopiesTheOldestUserOrLeavesTheOutputAlone)
{
    CCtxtHook hook(L"driftbghook");
    // Filled with other values beforehand, so that a write from the empty hook would show.
    SCtxtHookEntry entry{7, 8, 1, Item(9), L"untouched"};
    EXPECT_EQ(hook.GetFirstEntry(entry), 0);
    EXPECT_EQ(entry.m_nOwnerID, 7);
    EXPECT_EQ(entry.m_strName, L"untouched");

    hook.AddEntry(1, -1, 1, Item(4), L"");
    hook.AddEntry(2, 5, 0, Item(5), L"ctxt_5_2_0");
    EXPECT_EQ(hook.GetFirstEntry(entry), 1);
    EXPECT_EQ(entry.m_nOwnerID, 1);
    EXPECT_EQ(entry.m_nKey, -1);
    EXPECT_EQ(entry.m_nValue, 1);
    EXPECT_EQ(entry.m_pData, Item(4));
    EXPECT_EQ(entry.m_strName, L"");
    // A copy: the hook keeps its entry.
    EXPECT_EQ(hook.m_lstEntries.size(), 2u);
}

}  // namespace
}  // namespace hix_ctxt_hook_test
