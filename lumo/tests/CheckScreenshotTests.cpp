// The run command's picture of the main window: taken only once the window is shown and the
// controller answers, and it is the window as drawn.

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QStringList>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "lumo/CheckScreenshot.h"
#include "platform/testing/TestFolder.h"

namespace {

// Hands CCheckScreenshot argument lists and small widgets built here, then judges it by the PNG
// files it leaves in a test folder. The window tests give the object two callbacks, one for the
// window and one for the connection state, and let Qt's event loop run in qWait or qWaitFor,
// because its work goes on only while events are handled. Windows are filled with one flat colour,
// so a single pixel tells whether the right content was drawn.
TEST(CheckScreenshot, TheSwitchNamesTheFileInEitherFormAndNothingElseDoes)
{
    struct Case {
        QStringList arguments;
        std::optional<std::filesystem::path> file;
    };
    // An empty file name counts as no switch in both forms, and a longer word that merely begins
    // like the switch must not match.
    const Case cases[] = {
        {{"Lumo", "--check-screenshot", "/tmp/a.png"}, "/tmp/a.png"},
        {{"Lumo", "--check-screenshot=shots/b.png"}, "shots/b.png"},
        {{"Lumo", "-x", "--check-screenshot", "c d.png", "more"}, "c d.png"},
        {{"Lumo", "--check-screenshot"}, std::nullopt},
        {{"Lumo", "--check-screenshot="}, std::nullopt},
        {{"Lumo", "--check-screenshot", ""}, std::nullopt},
        {{"Lumo", "--check-screenshots=x.png"}, std::nullopt},
        {{"--check-screenshot=x.png"}, std::nullopt},   // the program's own name is no switch
        {{"Lumo"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(CCheckScreenshot::FileFromArguments(c.arguments), c.file);
    }
}

TEST(CheckScreenshot, WaitsForTheControllerAndSavesTheWindowAsDrawn)
{
    lumo_test::TestFolder folder("checkshot");
    // Nothing here creates run/screenshots, so the picture can be saved only if the missing parent
    // folders are made on the way.
    const std::filesystem::path file = folder.Path() / "run" / "screenshots" / "main.png";
    QWidget window;
    window.resize(320, 200);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 30));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    bool connected = false;
    // Both lambdas capture by reference: setting connected further down is seen by the object
    // already waiting, and window, declared earlier, outlives it.
    CCheckScreenshot shot(file, [&window] { return &window; }, [&connected] { return connected; });

    // Neither a hidden window nor an unconnected one is pictured.
    QTest::qWait(CCheckScreenshot::kSettleMs + 4 * CCheckScreenshot::kPollMs);
    EXPECT_FALSE(std::filesystem::exists(file));
    window.show();
    // Shown but still unconnected. The wait covers the settling time plus four polls, so a picture
    // taken too early would have had time to appear.
    QTest::qWait(CCheckScreenshot::kSettleMs + 4 * CCheckScreenshot::kPollMs);
    EXPECT_FALSE(std::filesystem::exists(file));

    connected = true;
    ASSERT_TRUE(QTest::qWaitFor([&shot] { return shot.Saved(); }, 10000)) << "no screenshot was taken";
    const QImage picture(QString::fromStdString(file.string()));
    ASSERT_FALSE(picture.isNull());
    // The picture is in device pixels: a 320 x 200 window at a ratio of 2 gives 640 x 400.
    EXPECT_EQ(picture.size(), window.size() * window.devicePixelRatio());
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(10, 200, 30));
    // A window without a dashboard gives no second picture.
    EXPECT_FALSE(std::filesystem::exists(CCheckScreenshot::DashboardFile(file)));
}

// The second picture is the dashboard view, clicked as a person does; the view the window had is
// clicked back afterwards.
TEST(CheckScreenshot, PicturesTheDashboardViewAndGoesBackToTheViewBefore)
{
    lumo_test::TestFolder folder("checkshot");
    const std::filesystem::path file = folder.Path() / "main.png";
    EXPECT_EQ(CCheckScreenshot::DashboardFile(file), folder.Path() / "main-dashboard.png");
    QWidget window;
    window.resize(300, 200);
    window.setAutoFillBackground(true);
    // The background colour stands for the view, red for IHDL and blue for the dashboard, so each
    // picture shows which view was up when it was taken.
    const auto paint = [&window](QColor colour) {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, colour);
        window.setPalette(palette);
    };
    paint(QColor(200, 20, 20));
    auto* const pIhdl = new QToolButton(&window);
    pIhdl->setObjectName(QStringLiteral("IHDL"));
    pIhdl->setCheckable(true);
    pIhdl->setChecked(true);
    auto* const pDashboard = new QToolButton(&window);
    pDashboard->setObjectName(QStringLiteral("Dashboard"));
    pDashboard->setCheckable(true);
    pDashboard->move(0, 40);
    // The buttons are in no exclusive group, so each handler sets both states. A click has already
    // toggled its own checkable button by the time clicked is emitted; setChecked(true) keeps it
    // down even if it was down before.
    QObject::connect(pDashboard, &QToolButton::clicked, [&] {
        pIhdl->setChecked(false);
        pDashboard->setChecked(true);
        paint(QColor(20, 20, 200));
    });
    QObject::connect(pIhdl, &QToolButton::clicked, [&] {
        pIhdl->setChecked(true);
        pDashboard->setChecked(false);
        paint(QColor(200, 20, 20));
    });
    window.show();
    CCheckScreenshot shot(file, [&window] { return &window; }, [] { return true; });
    // Waits for Finished, not Saved, because the checks below need the second picture and the
    // click back to be over as well.
    ASSERT_TRUE(QTest::qWaitFor([&shot] { return shot.Finished(); }, 15000)) << "the pictures were not taken";
    EXPECT_TRUE(shot.Saved());
    const QImage main(QString::fromStdString(file.string()));
    const QImage dashboard(QString::fromStdString(CCheckScreenshot::DashboardFile(file).string()));
    ASSERT_FALSE(main.isNull());
    ASSERT_FALSE(dashboard.isNull());
    // The point (250, 150) lies clear of both buttons, which sit at the upper left, so it shows
    // the background alone.
    EXPECT_EQ(main.pixelColor(250, 150), QColor(200, 20, 20));
    EXPECT_EQ(dashboard.pixelColor(250, 150), QColor(20, 20, 200));
    EXPECT_TRUE(pIhdl->isChecked());
    EXPECT_FALSE(pDashboard->isChecked());
}

TEST(CheckScreenshot, AFileThatCannotBeWrittenIsToldAndNotClaimed)
{
    lumo_test::TestFolder folder("checkshot");
    // A folder where the file should be: no picture can be written there.
    const std::filesystem::path file = folder.Path() / "taken.png";
    std::filesystem::create_directories(file);
    QWidget window;
    window.resize(100, 80);
    window.show();
    CCheckScreenshot shot(file, [&window] { return &window; }, [] { return true; });
    // Called directly, Save has to report the failure itself; the object must then finish with
    // Saved false instead of trying until the ten seconds run out.
    EXPECT_FALSE(CCheckScreenshot::Save(window, file));
    ASSERT_TRUE(QTest::qWaitFor([&shot] { return shot.Finished(); }, 10000));
    EXPECT_FALSE(shot.Saved());
    EXPECT_FALSE(std::filesystem::exists(CCheckScreenshot::DashboardFile(file)));
}

}  // namespace
