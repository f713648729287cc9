// The shell's start-up steps in this process, the user answered by RecordingDialogs.

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/MainForm.h"
#include "lumo/LumoAppEx.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/testing/TestFolder.h"

namespace {

// Drives CLumoAppEx in the test's own process, without entering the event loop: one test takes a
// start-up to its failure and shuts it down, the other checks the lock names. The search goes
// through Qt's top-level widgets, so it would find a main form that MainWidget no longer reports.
bool AnyMainForm()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (dynamic_cast<App::MainForm*>(widget) != nullptr)
            return true;
    return false;
}

// Beside this test program lie neither the resource texts nor the palettes.
TEST(LumoAppEx, WithoutResourceTextsTellsSoAndGoesOnAndAFailedStartMakesNoWindow)
{
    lumo_test::TestFolder folder("lumoapp");
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
        ::setenv(name, (folder.Path() / name).c_str(), 1);
    std::filesystem::create_directories(folder.Path() / "XDG_RUNTIME_DIR");
    // XDG asks for a runtime folder open to its owner alone; replace drops the group and other
    // bits the umask left, such as 0755 to 0700.
    std::filesystem::permissions(folder.Path() / "XDG_RUNTIME_DIR", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    // Declared outside the inner block, so the recorded calls can still be read after the
    // application object is destroyed.
    RecordingDialogs dialogs;
    {
        CLumoAppEx app;
        EXPECT_FALSE(app.InitInstance());
        EXPECT_FALSE(app.ResourceLoaded());
        // InitInstance also returns FALSE when another instance holds the lock; this rules that
        // case out.
        EXPECT_FALSE(app.WasSecondInstance());
        EXPECT_FALSE(AnyMainForm());
        EXPECT_EQ(app.MainWidget(), nullptr);
        // Called after a failed start too, as main does; the destructor then finds the shut-down
        // done and does not repeat it.
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    ASSERT_GE(dialogs.Calls().size(), 2u);
    EXPECT_EQ(dialogs.Calls()[0].text, L"Unable to load Resource dll");
    EXPECT_EQ(dialogs.Calls()[0].caption, L"Lumo");
    // Start-up went on to the palettes, whose failure ends it.
    EXPECT_EQ(dialogs.Calls().back().text, L"Workspaces Loading Failed!");
    EXPECT_FALSE(AnyMainForm());
}

TEST(LumoAppEx, TheLockNameCarriesTheProbeIdAboveZeroOnly)
{
    struct Case {
        int nProbeID;
        const wchar_t* name;
    };
    const Case cases[] = {
        {0, L"KyvLumoSMutex_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB"},
        {-1, L"KyvLumoSMutex_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB"},
        {1, L"KyvLumoSMutex_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB_1"},
        {12, L"KyvLumoSMutex_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB_12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nProbeID);
        EXPECT_EQ(CLumoAppEx::MutexNameFor(c.nProbeID), c.name);
    }
}

}  // namespace
