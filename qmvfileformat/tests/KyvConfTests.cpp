/*
 * Tests the user interface settings that CKyvConf keeps in one static record for the whole
 * process. They cover the defaults, replacing the record, the flag that guards Init, and reading
 * while another thread writes. Since the record is shared, the fixture resets it after each test,
 * so the tests do not depend on their order.
 */
#include "qmvfileformat/KyvConf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <thread>

namespace {

// Restores the defaults after a test that changes the settings.
class KyvConfTest : public ::testing::Test {
protected:
    void TearDown() override { CKyvConf::InitUserInt(); }
};

TEST_F(KyvConfTest, HoldsTheDefaultsFromLibraryLoad)
{
    const tagSUserInt& settings = CKyvConf::GetUserInt();
    EXPECT_EQ(settings.nAngstrom, 0);
    EXPECT_EQ(settings.nScaleBar, 1);
    EXPECT_EQ(settings.n3DViewMode, 3);
    EXPECT_EQ(settings.nColorScale, 0);
    EXPECT_EQ(settings.nAPIScale, 0);
    for (const COLORREF colour : {settings.clrScaleBar, settings.clrColorScale, settings.clrAPIScale}) {
        EXPECT_EQ(GetRValue(colour), 0);
        EXPECT_EQ(GetGValue(colour), 250);
        EXPECT_EQ(GetBValue(colour), 250);
    }
    EXPECT_EQ(settings.fSpare0, 5.2472e30f);
    EXPECT_EQ(settings.nSpare1, 1);
    EXPECT_EQ(settings.nSpare2, 0);
    EXPECT_EQ(settings.nSpare3, 1243692);
    EXPECT_EQ(settings.nSpare4, 1);
    EXPECT_EQ(settings.nSpare7, 1);
    EXPECT_EQ(settings.fSpare8, 1.8635e-40f);
    // The value lies below the smallest normal float, about 1.18e-38. If such numbers were treated
    // as zero the comparison above could still pass, so the bits are checked as well.
    EXPECT_NE(std::bit_cast<uint32_t>(settings.fSpare8), 0u);   // kept as the denormal, not flushed
    EXPECT_EQ(settings.fSpare9, 2002.1f);
    EXPECT_EQ(settings.nSpare10, 2010397259);
    EXPECT_EQ(settings.fSpare11, 0.0f);
}

TEST_F(KyvConfTest, SetUserIntReplacesTheWholeRecord)
{
    // This must be a copy: GetUserInt returns a reference to the shared record itself, as the
    // address check below shows.
    tagSUserInt settings = CKyvConf::GetUserInt();
    settings.nAngstrom = 1;
    settings.clrAPIScale = RGB(1, 2, 3);
    CKyvConf::SetUserInt(settings);
    EXPECT_EQ(CKyvConf::GetUserInt(), settings);
    EXPECT_EQ(&CKyvConf::GetUserInt(), &CKyvConf::ms_sUserInt);
}

TEST_F(KyvConfTest, InitDoesNothingOnceMarkedInitialised)
{
    tagSUserInt settings = CKyvConf::GetUserInt();
    settings.nScaleBar = 0;
    CKyvConf::SetUserInt(settings);
    CKyvConf::m_bInitialized = 1;
    CKyvConf::Init();
    EXPECT_EQ(CKyvConf::GetUserInt().nScaleBar, 0);
    // Clearing the flag lets Init run again, which overwrites the changed scale bar setting with
    // its default of 1.
    CKyvConf::m_bInitialized = 0;
    CKyvConf::Init();
    EXPECT_EQ(CKyvConf::GetUserInt().nScaleBar, 1);
    EXPECT_EQ(&CKyvConf::GetInstance(), &CKyvConf::GetInstance());
}

TEST_F(KyvConfTest, SnapshotsAreNeverTornByAConcurrentWriter)
{
    tagSUserInt first = CKyvConf::GetUserInt();
    tagSUserInt second = first;
    first.nAngstrom = 0;
    first.nScaleBar = 0;
    first.clrAPIScale = RGB(1, 2, 3);
    second.nAngstrom = 1;
    second.nScaleBar = 1;
    second.clrAPIScale = RGB(4, 5, 6);
    // Stored before the thread starts, so the reader cannot see the defaults, which match neither
    // record and would count as torn.
    CKyvConf::SetUserInt(first);

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i)
            CKyvConf::SetUserInt(i % 2 == 0 ? second : first);
    });
    int torn = 0;
    for (int i = 0; i < 20000; ++i) {
        // A snapshot is taken by value. It must equal one of the two records in full, since a mix
        // of their members matches neither.
        const tagSUserInt seen = CKyvConf::UserIntSnapshot();
        if (!(seen == first) && !(seen == second))
            ++torn;
    }
    stop = true;
    // The thread has to be joined before it goes out of scope, because destroying a running
    // std::thread ends the program.
    writer.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
