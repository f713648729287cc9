// What the main form tells of the controller link and how it ends a session, as a person sees it.

#include <QCoreApplication>
#include <QStatusBar>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "app/MainForm.h"
#include "app/tests/support/CapturedStandardError.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/testing/TestFolder.h"

namespace {

constexpr char kNoAnswer[] = "no controller answers at 127.0.0.1 (console port 11); Lumo keeps trying";

// No configuration file: the link tries the loopback address on the console port's default.
TEST(MainFormStatus, TellsEachChangeOfTheLinkAndKeepsTheUnansweredOneInTheStatusBar)
{
    lumo_test::TestFolder folder("status");
    ::setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    App::MainForm form;
    form.show();
    std::string told;
    {
        CapturedStandardError captured(folder.Path() / "stderr");
        form.OnConnectionState(false);
        form.OnConnectionState(false);   // no change: nothing more is told
        EXPECT_EQ(form.statusBar()->currentMessage().toStdString(), kNoAnswer);
        QCoreApplication::processEvents();
        // The whole text shows in the bar along the window's foot.
        EXPECT_EQ(form.statusBar()->width(), form.width());
        EXPECT_GT(form.statusBar()->width(), form.statusBar()->fontMetrics().horizontalAdvance(QString(kNoAnswer)));
        form.OnConnectionState(true);
        EXPECT_EQ(form.statusBar()->currentMessage().toStdString(), "controller connected at 127.0.0.1");
        form.OnConnectionState(false);
        told = captured.Text();
    }
    // Built in place: GCC 12 at -O2 sees a false -Warray-bounds in a chain of concatenated temporaries.
    std::string expected = "Lumo: ";
    expected.append(kNoAnswer).append("\nLumo: controller connected at 127.0.0.1\nLumo: ").append(kNoAnswer).append("\n");
    EXPECT_EQ(told, expected);
    EXPECT_EQ(form.statusBar()->currentMessage().toStdString(), kNoAnswer);
}

TEST(MainFormStatus, EndingTheSessionClosesTheFormWithoutAQuestion)
{
    RecordingDialogs dialogs;
    App::MainForm form;
    form.show();
    ASSERT_TRUE(form.isVisible());
    form.EndSession();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(dialogs.Calls().empty());
}

}  // namespace
