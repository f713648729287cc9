/*
 * Checks the file base class through a fake: how version texts become integers, how the version
 * queries judge them, and when a reader or writer is made. A last test covers the scoped lock on a
 * critical section.
 */
#include <gtest/gtest.h>

#include "kzo/model/IHLFile.h"
#include "kzo/model/KyvCriticalSection.h"
#include "kzo/tests/support/FakeIHLFile.h"

TEST(IHLFile, IntegerVersionOfVersionTexts)
{
    // A version is major times 1000 plus minor, so 2.12 gives 2 * 1000 + 12 = 2012 and a third
    // part is ignored; blank text gives 0.
    const struct {
        const wchar_t* text;
        int32_t version;
    } cases[] = {{L"2.12", 2012}, {L" 2.12 ", 2012}, {L"1.2", 1002}, {L"", 0}, {L"   ", 0},
                 {L"abc", 1001}, {L"2.x", 2000}, {L"3.0.1", 3000}};
    for (const auto& c : cases) {
        EXPECT_EQ(CIHLFile::GetVersionFromVersionString(c.text), c.version) << c.text;
        EXPECT_EQ(CIHLFile::GetIntegerVersion(c.text), c.version) << c.text;
    }
}

TEST(IHLFile, DefaultsAndVersionQueries)
{
    FakeIHLFile file;
    EXPECT_EQ(file.GetVersion(), 2012);
    EXPECT_FALSE(file.IsOldVersion());
    EXPECT_FALSE(file.IsVersionLessthan_1_2());
    file.SetVersion(0);
    EXPECT_TRUE(file.IsOldVersion());
    EXPECT_TRUE(file.IsVersionLessthan_1_2());
    file.SetVersion(1002);
    EXPECT_FALSE(file.IsVersionLessthan_1_2());
    EXPECT_EQ(file.GetReader(), nullptr);
    // The create calls return 1 when they make the object and 0 when one exists already, which
    // then stays in place.
    EXPECT_EQ(file.CreateReader(), 1);
    EXPECT_EQ(file.CreateReader(), 0);
    EXPECT_EQ(file.CreateWriter(), 1);
    CTXmlWriter* writer = file.GetWriter();
    EXPECT_EQ(file.CreateWriter(), 0);
    EXPECT_EQ(file.GetWriter(), writer);
    EXPECT_EQ(writer->GetLineSize(), -1);
    EXPECT_EQ(file.GetActivatableItemFromId(5, 0, false, -1), nullptr);
}

TEST(KyvCriticalSection, HoldsTheSectionForItsScope)
{
    platform::CriticalSection section;
    {
        CKyvCriticalSection lock(&section);
        EXPECT_TRUE(section.TryEnter());   // re-entrant on the owning thread
        section.Leave();
    }
    EXPECT_TRUE(section.TryEnter());
    section.Leave();
}
