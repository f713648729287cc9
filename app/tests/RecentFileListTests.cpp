/*
 * Checks the list of recently used files that CLumoApp keeps and stores for the user. The fixture
 * points XDG_CONFIG_HOME to a temporary folder and puts the old value back afterwards, so the
 * settings of whoever runs the tests are not touched. In both tests one CLumoApp changes the list,
 * and another then calls InitializeRecentFileList and must find what the first one stored.
 */
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/LumoApp.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "platform/testing/TestFolder.h"

namespace {

namespace fs = std::filesystem;

class RecentFileListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.emplace("app");
        // Copied at once, because the later setenv may invalidate the pointer from getenv. The
        // optional keeps a variable that was unset apart from one that was set but empty.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"); old != nullptr)
            m_old = old;
        ::setenv("XDG_CONFIG_HOME", Config().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_old)
            ::setenv("XDG_CONFIG_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        m_folder.reset();
    }
    fs::path Config() const { return m_folder->Path() / "config"; }

    // The reverse of RecentFiles(), which has the newest file at the front.
    static std::vector<std::wstring> LeastRecentFirst(const CLumoApp& app)
    {
        std::vector<std::wstring> list;
        app.GetRecentFileList(list);
        return list;
    }
    static std::wstring File(int n) { return L"/data/experiment" + std::to_wstring(n) + L".ihl"; }

    std::optional<lumo_test::TestFolder> m_folder;
    std::optional<std::string> m_old;
};

TEST_F(RecentFileListTest, KeepsTheTenNewestLeastRecentFirstAndStoresThemForTheUser)
{
    {
        CLumoApp app;
        EXPECT_EQ(CLumoApp::GetInstance(), &app);
        app.InitializeRecentFileList();
        // Twelve files go into a list of ten, so 1 and 2 drop out and 3 to 12 remain.
        for (int n = 1; n <= 12; ++n)
            app.AddToRecentFileList(File(n));
        std::vector<std::wstring> expected;
        for (int n = 3; n <= 12; ++n)
            expected.push_back(File(n));
        EXPECT_EQ(LeastRecentFirst(app), expected);

        // Adding a listed file moves it to the front and makes no second entry. The order is now
        // 5, 12, 11, 10, 9, 8, 7, 6, 4, 3, which gives File1 and File10 below.
        app.AddToRecentFileList(File(5));
        EXPECT_EQ(app.RecentFiles().front(), File(5));
        EXPECT_EQ(app.RecentFiles().size(), 10u);
        EXPECT_EQ(LeastRecentFirst(app).back(), File(5));
    }
    EXPECT_EQ(CLumoApp::GetInstance(), nullptr);
    const fs::path stored = Config() / "KYV" / "Lumo.ini";
    ASSERT_TRUE(fs::exists(stored));
    const std::string ini = kzo_test::ReadBytes(stored);
    EXPECT_NE(ini.find("[Recent%20File%20List]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("File1=/data/experiment5.ihl"), std::string::npos) << ini;
    EXPECT_NE(ini.find("File10=/data/experiment3.ihl"), std::string::npos) << ini;

    CLumoApp next;
    next.InitializeRecentFileList();
    EXPECT_EQ(next.RecentFiles().size(), 10u);
    EXPECT_EQ(next.RecentFiles().front(), File(5));
    EXPECT_EQ(next.RecentFiles().back(), File(3));
}

TEST_F(RecentFileListTest, RemovesByIndexAndClearsEverythingStored)
{
    CLumoApp app;
    app.InitializeRecentFileList();
    for (int n = 1; n <= 3; ++n)
        app.AddToRecentFileList(File(n));
    // Index 0 is file 3 here. Indexes outside the list, too large or negative, are ignored.
    app.RemoveFromRecentFileList(0);    // the newest
    app.RemoveFromRecentFileList(7);    // none there
    app.RemoveFromRecentFileList(-1);
    EXPECT_EQ(LeastRecentFirst(app), (std::vector<std::wstring>{File(1), File(2)}));
    app.ClearRecentFileList();
    EXPECT_TRUE(LeastRecentFirst(app).empty());

    // The first app is still alive, so the clearing must have reached the store without waiting
    // for its destructor.
    CLumoApp next;
    next.InitializeRecentFileList();
    EXPECT_TRUE(next.RecentFiles().empty());
}

}  // namespace
