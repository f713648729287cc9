/*
 * Checks that numeric ids resolve to wide texts through a catalogue parsed from lines of id, tab
 * and text. The fixture fills its own catalogue and hands CLoadString a pointer to it, so a
 * CLoadString built afterwards looks its id up there. The remaining tests use the catalogue
 * directly, for malformed input, a missing file and the default file beside the program.
 */
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/ResourceCatalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Files.h"

namespace {

// Points CLoadString at a catalogue of the test's own and back at the default afterwards.
class LoadStringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_catalogue.LoadText("# texts of the test\n"
                             "30151\tValue out of range\\nTry again\r\n"
                             "\n"
                             "6026\tC:\\\\data\tx\n");
        CLoadString::SetResourceInstance(&m_catalogue);
    }
    // The pointer is shared by all CLoadString objects and must not outlast m_catalogue, which is
    // destroyed with the fixture.
    void TearDown() override { CLoadString::SetResourceInstance(nullptr); }

    CResourceCatalogue m_catalogue;
};

TEST_F(LoadStringTest, LoadsATextFromTheCatalogue)
{
    const CLoadString text(30151);
    EXPECT_STREQ(text.GetResourceString(), L"Value out of range\nTry again");
    EXPECT_STREQ(CLoadString(6026).GetResourceString(), L"C:\\data\tx");
}

TEST_F(LoadStringTest, MissingIdGivesAnEmptyText)
{
    EXPECT_STREQ(CLoadString(12345).GetResourceString(), L"");
}

TEST_F(LoadStringTest, LongTextIsCutTo1023Characters)
{
    // LoadText adds to what SetUp loaded, which is why 30151 can still be found below.
    m_catalogue.LoadText("7\t" + std::string(2000, 'a') + "\n");
    const CLoadString text(7);
    EXPECT_EQ(std::wstring(text.GetResourceString()), std::wstring(1023, L'a'));
    CLoadString copy = text;
    copy = CLoadString(30151);
    EXPECT_STREQ(copy.GetResourceString(), L"Value out of range\nTry again");
}

TEST(ResourceCatalogue, SkipsMalformedLinesAndKeepsTheRest)
{
    CResourceCatalogue catalogue;
    // The byte order mark is a separate literal because a hex escape would otherwise swallow the
    // digit 1 after it. The last line has no line end and still counts.
    const int added = catalogue.LoadText("\xEF\xBB\xBF" "1\tone\n"
                                         "x\tnot a number\n"
                                         "2 missing tab\n"
                                         "3\tbad escape \\q\n"
                                         "4\t\xC3\xA5ngstr\xC3\xB6m\n"
                                         "1\tuno",
                                         L"test");
    // Ids 1, 4 and 1 again are accepted, giving 3, but the repeated id replaces its text, so two
    // entries remain.
    EXPECT_EQ(added, 3);
    EXPECT_EQ(catalogue.GetCount(), 2u);
    ASSERT_NE(catalogue.Find(1), nullptr);
    EXPECT_EQ(*catalogue.Find(1), L"uno");
    EXPECT_EQ(*catalogue.Find(4), L"\u00E5ngstr\u00F6m");
    EXPECT_EQ(catalogue.Find(3), nullptr);
}

TEST(ResourceCatalogue, MissingFileIsReportedAndLeavesTheCatalogueUsable)
{
    CResourceCatalogue catalogue;
    EXPECT_FALSE(catalogue.LoadFile("/nonexistent/Presko.txt"));
    EXPECT_EQ(catalogue.GetCount(), 0u);
    EXPECT_EQ(catalogue.Find(1), nullptr);
}

TEST(ResourceCatalogue, DefaultCatalogueIsFoundBesideTheProgram)
{
    const auto file = platform::ProgramFolder() / CResourceCatalogue::kFileName;
    ASSERT_TRUE(std::filesystem::exists(file)) << "the build copies the catalogue beside the tests";
    CResourceCatalogue catalogue;
    EXPECT_TRUE(catalogue.LoadFile(file));
    EXPECT_EQ(CResourceCatalogue::GetInstance().GetCount(), catalogue.GetCount());
    CLoadString::SetResourceInstance(nullptr);
    EXPECT_STREQ(CLoadString(4294967295u).GetResourceString(), L"");
}

}  // namespace
