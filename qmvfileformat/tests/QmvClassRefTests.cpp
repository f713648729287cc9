/*
 * Checks reference counting on two types: a base class whose objects may delete themselves in
 * Release, and a data holder that owns a byte blob. Deletion is observed through a subclass whose
 * destructor sets a flag in the test, so the flag must outlive the object. The threaded tests
 * release their workers together from a latch and read the count only after the threads have been
 * joined.
 */
#include "qmvfileformat/QmvClassRef.h"

#include <gtest/gtest.h>

#include <latch>
#include <string_view>
#include <thread>
#include <vector>

namespace {

class Probe : public CQmvClassRef {
public:
    explicit Probe(bool& deleted) : m_deleted(deleted) {}
    // Reached even when the base class deletes the object, because the overridden destructor is
    // virtual.
    ~Probe() override { m_deleted = true; }

private:
    bool& m_deleted;
};

// A sequence of "A" (AddRef), "R0" and "R1" (Release with bKeep 0 or 1).
struct Case {
    const char* sequence;
    int autoDelete;
    bool deleted;
    // A deleted probe can no longer be asked, so the count is compared only for cases that end
    // alive.
    int32_t count;   // when alive
};

TEST(QmvClassRef, ReferenceSequencesDeleteOnlyWhenTheCountRunsOut)
{
    // The cases expect "A A R0 R0" to count 1, 2, 1, 0 and delete at the last step, while a final
    // R1 leaves the object alive at 0.
    const Case cases[] = {
        {"R0", 1, true, 0},            // never referenced: 0 to -1 deletes
        {"A R1", 1, false, 0},
        {"A R1 R0", 1, true, 0},
        {"R1", 1, false, -1},          // keep never deletes, even on count 0
        {"A A R0", 1, false, 1},
        {"A A R0 R0", 1, true, 0},
        {"A R0", 1, true, 0},          // one holder letting go of a page nobody else keeps
        {"A R1 R1", 1, false, -1},
        {"R0 R0", 0, false, -2},       // without auto-delete nothing deletes
        {"A A R0 R0 R0", 0, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sequence);
        bool deleted = false;
        auto* probe = new Probe(deleted);
        probe->m_nAutoDelete = c.autoDelete;
        std::string_view ops(c.sequence);
        // Stops once the flag is set, since another operation would touch freed memory.
        while (!ops.empty() && !deleted) {
            const auto end = ops.find(' ');
            const auto op = ops.substr(0, end);
            if (op == "A")
                probe->AddRef();
            else
                probe->Release(op == "R1" ? 1 : 0);
            // Without the npos test, npos + 1 would wrap to 0 and the last operation would repeat
            // forever.
            ops = end == std::string_view::npos ? std::string_view() : ops.substr(end + 1);
        }
        EXPECT_TRUE(ops.empty()) << "deleted before the sequence ended";
        EXPECT_EQ(deleted, c.deleted);
        if (!deleted) {
            EXPECT_EQ(probe->GetRefCount(), c.count);
            delete probe;
        }
    }
}

TEST(QmvClassRef, AddRefReturnsTheNewCount)
{
    bool deleted = false;
    Probe probe(deleted);
    EXPECT_EQ(probe.GetRefCount(), 0);
    EXPECT_EQ(probe.AddRef(), 1);
    EXPECT_EQ(probe.AddRef(), 2);
    // The probe is on the stack and must not delete itself, so both releases pass bKeep 1.
    probe.Release(1);
    probe.Release(1);
    EXPECT_FALSE(deleted);
}

TEST(QmvClassRef, ConcurrentAddRefAndReleaseKeepTheCountExact)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    bool deleted = false;
    auto* probe = new Probe(deleted);
    probe->AddRef();   // the test's own reference keeps it alive throughout
    {
        // Declared before the threads, so it is destroyed only after their destructors have joined
        // them.
        std::latch start(kThreads);
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                start.arrive_and_wait();
                for (int i = 0; i < kRounds; ++i) {
                    probe->AddRef();
                    probe->Release();
                }
            });
        }
    }
    ASSERT_FALSE(deleted);
    // 8 x 20000 pairs cancel out, so one lost update would leave something other than 1.
    EXPECT_EQ(probe->GetRefCount(), 1);
    probe->Release();
    EXPECT_TRUE(deleted);
}

TEST(KyvPRMDataHolder, StartsWithOneReferenceAndNoBlob)
{
    CKyvPRMDataHolder* holder = CKyvPRMDataHolder::CreateInstance();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetRefCount(), 1u);
    EXPECT_EQ(holder->GetDataBuffer(), nullptr);
    EXPECT_EQ(holder->GetDataSize(), 0u);
    EXPECT_EQ(holder->ReadPRMFile(), 0);
    EXPECT_EQ(holder->AddRef(), 2u);
    // The return value is not the remaining count: it is 0 here while one reference is left.
    EXPECT_EQ(holder->Release(), 0u);
    EXPECT_EQ(holder->GetRefCount(), 1u);
    holder->SetDataBuffer({1, 2, 3});
    holder->SetDataSize(3);
    holder->Release();   // frees the holder and its blob (the leak checker would tell)
}

TEST(KyvPRMDataHolder, ReplacingTheBlobHandsTheOldOneBack)
{
    CKyvPRMDataHolder* holder = CKyvPRMDataHolder::CreateInstance();
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(holder->SetDataBuffer({1, 2, 3}).empty());
    const auto old = holder->SetDataBuffer({4, 5});
    EXPECT_EQ(old, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(holder->GetDataBuffer()[0], 4);
    holder->Release();
}

TEST(KyvPRMDataHolder, SizeNeverExceedsTheBlob)
{
    CKyvPRMDataHolder* holder = CKyvPRMDataHolder::CreateInstance();
    ASSERT_NE(holder, nullptr);
    holder->SetDataSize(100);
    EXPECT_EQ(holder->GetDataSize(), 0u);
    // The earlier request for 100 bytes does not show through: a blob of 10 reports 10.
    holder->SetDataBuffer(std::vector<uint8_t>(10));
    EXPECT_EQ(holder->GetDataSize(), 10u);
    holder->SetDataSize(4);
    EXPECT_EQ(holder->GetDataSize(), 4u);
    holder->Release();
}

TEST(KyvPRMDataHolder, ConcurrentReferencesFromSeveralThreadsAreCounted)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    CKyvPRMDataHolder* holder = CKyvPRMDataHolder::CreateInstance();
    ASSERT_NE(holder, nullptr);
    {
        std::latch start(kThreads);
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                start.arrive_and_wait();
                for (int i = 0; i < kRounds; ++i) {
                    holder->AddRef();
                    holder->Release();
                }
            });
        }
    }
    // CreateInstance gave the one reference that remains, and the next Release ends it.
    EXPECT_EQ(holder->GetRefCount(), 1u);
    holder->Release();
}

}  // namespace
