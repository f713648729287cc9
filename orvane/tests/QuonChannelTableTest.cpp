/*
 * Checks how a channel table takes in sets of channel records, keeps them in order and answers
 * lookups by id, position, display index and signal kind. RecordSet owns the records a test passes
 * in and lends them to the table as a span of pointers. A change of set takes two calls with the
 * same span, RemoveMissing and then AppendNew, and the tests follow the display indexes through
 * both. The last test covers the scoped lock for line updates, which needs no table.
 */
#include "orvane/realtime/QuonChannelTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// type ends up in the record's nSignalKind, and tests that do not care about the kind leave it at
// 0.
struct Given {
    int id;
    const wchar_t* label;
    int type = 0;
};

// Owned records and the pointer array the table takes.
struct RecordSet {
    explicit RecordSet(std::initializer_list<Given> given)
    {
        for (const Given& g : given) {
            auto record = std::make_unique<SRealTimeChannelInfo>();
            record->nChannelId = g.id;
            record->strLabel = g.label;
            record->nSignalKind = g.type;
            records.push_back(std::move(record));
        }
        for (const auto& r : records)
            pointers.push_back(r.get());
    }
    // The span views the pointers member, so it is valid only while the RecordSet lives.
    std::span<const SRealTimeChannelInfo* const> span() const { return pointers; }
    std::vector<std::unique_ptr<SRealTimeChannelInfo>> records;
    std::vector<const SRealTimeChannelInfo*> pointers;
};

// Lists the display indexes in table order. They need not ascend, because a channel's place in the
// table and its place in the latest set can differ.
std::vector<int> Indexes(const CQuonChannelTable& table)
{
    std::vector<int> indexes;
    for (int i = 0; i < table.GetCount(); ++i)
        indexes.push_back(table.GetAt(i)->nDisplayIndex);
    return indexes;
}

}  // namespace

TEST(QuonChannelTable, AWholeSetIsSortedByIdAndNumberedInThatOrder)
{
    CQuonChannelTable table;
    RecordSet set({{5, L"E"}, {1, L"A"}, {3, L"C"}});
    table.ReplaceAll(set.span());
    EXPECT_EQ(table.GetIds(), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(Indexes(table), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(table.GetLabels(), (std::vector<std::wstring>{L"A", L"C", L"E"}));
    // records[0] is channel 5, the first one given, although the table has sorted it to the end.
    set.records[0]->strLabel = L"changed";
    EXPECT_EQ(table.Find(5)->strLabel, L"E") << "the table holds copies";
}

TEST(QuonChannelTable, AChannelSetChangeKeepsRemovesAndAppendsByPosition)
{
    CQuonChannelTable table;
    RecordSet first({{1, L"A"}, {2, L"B"}, {3, L"C"}});
    table.ReplaceAll(first.span());
    // Position 2 is channel 3, the only one that also appears in the next set.
    table.GetAt(2)->strText1 = L"kept page label";

    RecordSet next({{4, L"D"}, {3, L"C2"}});
    const CQuonChannelTable::Records removed = table.RemoveMissing(next.span());
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0]->nChannelId, 2) << "highest position first";
    EXPECT_EQ(removed[1]->nChannelId, 1);
    EXPECT_EQ(table.GetIds(), std::vector<int>{3});
    // Channel 3 stands second in {4, 3}, so its display index becomes 1 although it is now alone
    // at table position 0.
    EXPECT_EQ(table.GetAt(0)->nDisplayIndex, 1) << "its position in the new set";

    // Channel 4 is appended behind channel 3 without a new sort, yet gets display index 0 as the
    // first of the new set. The kept record also retains its label "C"; the "C2" in the new set is
    // not taken over.
    table.AppendNew(next.span());
    EXPECT_EQ(table.GetIds(), (std::vector<int>{3, 4}));
    EXPECT_EQ(Indexes(table), (std::vector<int>{1, 0}));
    EXPECT_EQ(table.GetAt(0)->strText1, L"kept page label") << "a kept channel keeps its record";
    EXPECT_EQ(table.GetLabels(), (std::vector<std::wstring>{L"C", L"D"}));
    EXPECT_EQ(table.FindByIndex(0)->nChannelId, 4);
    EXPECT_EQ(table.FindByIndex(7), nullptr);
}

TEST(QuonChannelTable, FullScaleGoesToEveryChannelOfTheRecordsType)
{
    CQuonChannelTable table;
    RecordSet set({{1, L"A", 490}, {2, L"B", 12}, {3, L"C", 490}});
    table.ReplaceAll(set.span());
    // Id 99 is not in the table, so a match can come only from the signal kind 490, which channels
    // 1 and 3 share.
    RecordSet scale({{99, L"", 490}});
    scale.records[0]->strText2 = L"V";
    scale.records[0]->dFactor = 10.0;
    EXPECT_TRUE(table.ApplyFullScale(scale.span()));
    EXPECT_EQ(table.Find(1)->dFactor, 10.0);
    EXPECT_EQ(table.Find(3)->strText2, L"V");
    EXPECT_EQ(table.Find(2)->dFactor, 1.0);
    // Id 1 does exist, but no channel has kind 7, so nothing is applied and the result is false.
    RecordSet none({{1, L"", 7}});
    EXPECT_FALSE(table.ApplyFullScale(none.span()));
}

TEST(QuonChannelTable, PhaseAndAmplitudeAreTheFirstChannelsOfTheirTypes)
{
    struct Case {
        std::vector<int> types;
        int phase;
        int amplitude;
    };
    // In the first row 488 at position 2 is the phase channel and 490 at position 1 the amplitude
    // channel. The 598 behind them also counts as phase, as the third row shows, but loses to the
    // earlier one. Without a matching kind the index is -1.
    const Case cases[] = {
        {{0, 490, 488, 598}, 2, 1},
        {{496, 498}, 0, 1},
        {{598, 596}, 0, 1},
        {{0, 12, 489}, -1, -1},
        {{}, -1, -1},
    };
    for (const Case& c : cases) {
        CQuonChannelTable table;
        std::vector<std::unique_ptr<SRealTimeChannelInfo>> records;
        std::vector<const SRealTimeChannelInfo*> pointers;
        for (size_t i = 0; i < c.types.size(); ++i) {
            records.push_back(std::make_unique<SRealTimeChannelInfo>());
            // The ids follow the order of types, so the table's sort by id leaves the expected
            // positions unchanged.
            records.back()->nChannelId = static_cast<int>(i);
            records.back()->nSignalKind = c.types[i];
            pointers.push_back(records.back().get());
        }
        table.ReplaceAll(pointers);
        EXPECT_EQ(table.GetPhaseChannelIndex(), c.phase);
        EXPECT_EQ(table.GetAmplitudeChannelIndex(), c.amplitude);
    }
}

TEST(QuonChannelTable, TheLineChangeGuardFreesItsLockOnEveryPathOut)
{
    platform::CriticalSection section;
    const auto leaveEarly = [&](bool early) {
        CLockChannelUpdate guard(section);
        if (early)
            return 1;
        return 2;
    };
    for (bool early : {true, false}) {
        leaveEarly(early);
        bool taken = false;
        // The attempt is made from another thread, because a lock that its owner may enter again
        // would let this thread in even if the guard had kept it.
        std::thread other([&] {
            taken = section.TryEnter();
            if (taken)
                section.Leave();
        });
        // taken is written by the other thread and may be read only after the join.
        other.join();
        EXPECT_TRUE(taken);
    }
}
