/*
 * Drives the progress window, its text bar and the skinned drag windows as real Qt widgets and
 * checks what a caller can see: texts, returned positions, enabled states, masks and painted
 * pixels. Input for the progress window is posted to the event queue and takes effect when
 * PeekAndPump runs, while the drag windows get their mouse events sent directly. Painting is
 * judged on grabbed images by exact colour. The progress window's controls exist between
 * ShowProgressWnd and CloseWindow or DestroyWindow, so the tests ask for them only in that span.
 */
#include "orvane/controls/ProgressWnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>

#include "orvane/controls/DragWnd.h"
#include "orvane/controls/TextProgressCtrl.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingNotifyParent.h"

namespace {

// Needs a shown window, since the text control is part of it.
QString ShownText(const CProgressWnd& progress)
{
    return progress.GetTextCtrl()->text();
}

// Only queues the key, which acts at the next PeekAndPump. The event must come from new because
// the queue deletes it.
void PostEscape(QWidget* to)
{
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
}

}  // namespace

TEST(ProgressWnd, ShowsThePercentageOfItsRange)
{
    // Declared before progress, so that the parent outlives the window made under it.
    QWidget frame;
    CProgressWnd progress;
    EXPECT_EQ(progress.SetPos(5), 0);   // no window: the stored position, nothing else
    EXPECT_EQ(progress.GetWindow(), nullptr);
    // Still 0 and not 5: the first call stored nothing.
    EXPECT_EQ(progress.SetPos(7), 0);

    ASSERT_EQ(progress.ShowProgressWnd(&frame), TRUE);
    QWidget* window = progress.GetWindow();
    ASSERT_NE(window, nullptr);
    // A window of its own although it has a parent.
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), &frame);
    EXPECT_EQ(window->width(), 390 + 20);
    EXPECT_EQ(window->windowTitle(), QString("Progress"));
    EXPECT_EQ(progress.GetCancelButton()->text(), QString(" Cancel "));
    EXPECT_EQ(progress.GetCancelButton()->property("controlId").toInt(), 10);
    EXPECT_EQ(progress.GetTextCtrl()->property("controlId").toInt(), 11);
    EXPECT_EQ(progress.GetProgressCtrl()->property("controlId").toInt(), 12);
    EXPECT_LT(progress.GetProgressCtrl()->geometry().right(), progress.GetCancelButton()->geometry().left());
    // The cancel button ends flush with the text above the bar.
    EXPECT_EQ(progress.GetCancelButton()->geometry().right(), progress.GetTextCtrl()->geometry().right());

    progress.SetText(L"Printing");
    struct Case {
        int lower, upper, position;
        const char* shown;
    };
    // Percentages are rounded to the nearest whole: 1 of 3 is 33.3 and shows 33, 2 of 3 is 66.7
    // and shows 67. A range that is empty or runs backwards shows 0, whatever the position.
    const Case cases[] = {
        {0, 3, 1, "Printing \n\nProgress [33%]"},
        {0, 3, 2, "Printing \n\nProgress [67%]"},
        {10, 10, 10, "Printing \n\nProgress [0%]"},
        {10, 5, 7, "Printing \n\nProgress [0%]"},
        {0, 100, 100, "Printing \n\nProgress [100%]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The range goes first, so that the position is measured against the new limits.
        progress.SetRange(c.lower, c.upper);
        progress.SetPos(c.position);
        EXPECT_EQ(ShownText(progress), QString(c.shown));
    }
    // The third argument is the step. From 2 one step leads to 5, and StepIt returns the position
    // before it.
    progress.SetRange(0, 10, 3);
    progress.SetPos(2);
    EXPECT_EQ(progress.StepIt(), 2);
    EXPECT_EQ(progress.GetProgressCtrl()->value(), 5);
    progress.CloseWindow();
    EXPECT_EQ(progress.GetWindow(), nullptr);
}

TEST(ProgressWnd, EscapeCancelsOnlyWithACancelButton)
{
    QWidget frame;
    {
        CProgressWnd progress;
        ASSERT_EQ(progress.ShowProgressWnd(&frame, FALSE, FALSE), TRUE);
        EXPECT_EQ(progress.GetCancelButton(), nullptr);
        PostEscape(progress.GetWindow());
        // TRUE only says that no quit was met; whether the user cancelled is asked through
        // IsCancelled.
        EXPECT_EQ(progress.PeekAndPump(), TRUE);
        EXPECT_FALSE(progress.IsCancelled());
    }
    {
        CProgressWnd progress;
        ASSERT_EQ(progress.ShowProgressWnd(&frame, FALSE, TRUE), TRUE);
        PostEscape(progress.GetWindow());
        EXPECT_EQ(progress.PeekAndPump(), TRUE);
        EXPECT_TRUE(progress.IsCancelled());
        progress.CloseWindow();
        // Closing clears the mark, so a caller has to ask before it closes the window.
        EXPECT_FALSE(progress.IsCancelled());
    }
    {
        // Modal: a release over the button cancels before the button itself hears it.
        CProgressWnd progress;
        ASSERT_EQ(progress.ShowProgressWnd(&frame, TRUE, TRUE), TRUE);
        QPushButton* cancel = progress.GetCancelButton();
        const QPoint inside = cancel->rect().center();
        // No press goes before this release, so a QPushButton would not count it as a click. The
        // cancel has to come from the progress window's own handling.
        QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(inside),
                                                             QPointF(cancel->mapToGlobal(inside)), Qt::LeftButton,
                                                             Qt::NoButton, Qt::NoModifier));
        progress.PeekAndPump();
        EXPECT_TRUE(progress.IsCancelled());
    }
}

TEST(ProgressWnd, ModalDisablesTheHighestEnabledOwnerUntilItGoes)
{
    QWidget top;
    // Owned by top, which deletes it.
    auto* frame = new QWidget(&top);
    {
        CProgressWnd progress;
        ASSERT_EQ(progress.ShowProgressWnd(frame, TRUE), TRUE);
        // The owner passed in was frame, but its topmost enabled ancestor is the one disabled.
        EXPECT_FALSE(top.isEnabled());
        EXPECT_TRUE(progress.GetWindow()->isEnabled());
        progress.DestroyWindow();
        EXPECT_TRUE(top.isEnabled());
    }
    // Now the owner is disabled before the progress window comes. It must stay so afterwards,
    // because only what the progress window disabled itself may be enabled again.
    top.setEnabled(false);
    {
        CProgressWnd progress;
        ASSERT_EQ(progress.ShowProgressWnd(frame, TRUE), TRUE);
        EXPECT_TRUE(progress.GetWindow()->isEnabled());
        progress.DestroyWindow();
        EXPECT_FALSE(top.isEnabled());
    }
    top.setEnabled(true);
    {
        // The destructor enables what it disabled too.
        CProgressWnd progress;
        progress.ShowProgressWnd(frame, TRUE);
    }
    EXPECT_TRUE(top.isEnabled());
}

TEST(ProgressWnd, PumpingHandsAQuitOnToTheLoopThatWaitsForIt)
{
    QWidget frame;
    CProgressWnd progress;
    progress.ShowProgressWnd(&frame);
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    // FALSE tells the working loop to stop because the program is to end.
    EXPECT_EQ(progress.PeekAndPump(), FALSE);
    // The quit is waiting again; take it out so that the tests go on.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
}

namespace {

// A bar of 100 x 20 pixels, so that each percent of the range is one column of 20 pixels.
struct STextBar {
    STextBar()
    {
        bar.resize(100, 20);
        // Colours carry red in the low byte: 0x0000FF is the red and 0xFF0000 the blue that the
        // tests count.
        bar.SetBarColor(0x0000FF);
        bar.SetBkColor(0xFF0000);
    }
    // Counts exact matches only, so the blended edge pixels of smoothed text belong to neither
    // colour.
    int Count(QColor colour)
    {
        const QImage image = bar.grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == colour ? 1 : 0;
        return n;
    }
    CTextProgressCtrl bar;
};

}  // namespace

TEST(TextProgressCtrl, FillsItsPartAndWritesThePercentage)
{
    STextBar t;
    // Without text the two colours share the area exactly, and the counts can be compared as
    // equal.
    t.bar.SetShowText(FALSE);
    t.bar.SetRange(0, 4);
    // Returns the position just set. 1 of 4 is a quarter, 25 of the 100 columns.
    EXPECT_EQ(t.bar.SetPos(1), 1);
    EXPECT_EQ(t.bar.GetFilledWidth(), 25);
    EXPECT_EQ(t.Count(Qt::red), 25 * 20);
    EXPECT_EQ(t.Count(Qt::blue), 75 * 20);

    // The text changes the painting; its own text replaces the percentage.
    t.bar.SetShowText(TRUE);
    EXPECT_GT(t.Count(Qt::red), 25 * 20);   // "25%" lies over the rest, in the bar colour
    t.bar.SetWindowText(L"Loading");
    wchar_t buffer[4];
    // Room for 4 takes three characters and the closing zero; the zero is not in the count
    // returned.
    EXPECT_EQ(t.bar.GetWindowText(buffer, 4), 3);
    EXPECT_EQ(std::wstring(buffer), L"Loa");
    wchar_t whole[16];
    EXPECT_EQ(t.bar.GetWindowText(whole, 16), 7);
    t.bar.SetWindowText(nullptr);
    // A null text removes the bar's own text, which leaves a length of 0.
    EXPECT_EQ(t.bar.GetWindowText(whole, 16), 0);
}

TEST(TextProgressCtrl, AnEmptyRangePaintsNothingAndFillsNothing)
{
    STextBar t;
    t.bar.SetRange(10, 10);
    EXPECT_EQ(t.bar.SetPos(10), 10);
    EXPECT_EQ(t.bar.GetFilledWidth(), 0);
    // A position outside the range is stored as given and not clamped.
    EXPECT_EQ(t.bar.SetPos(50), 50);
    EXPECT_EQ(t.bar.GetFilledWidth(), 0);
    // Not even the background is painted.
    EXPECT_EQ(t.Count(Qt::red) + t.Count(Qt::blue), 0);
    // A range that runs backwards is treated as an empty one.
    t.bar.SetRange(10, 0);
    EXPECT_EQ(t.bar.SetPos(5), 5);
    EXPECT_EQ(t.bar.GetFilledWidth(), 0);
}

TEST(TextProgressCtrl, AVerticalBarFillsFromTheBottomWithoutText)
{
    STextBar t;
    t.bar.setOrientation(Qt::Vertical);
    t.bar.resize(20, 100);
    t.bar.SetRange(0, 10);
    t.bar.SetPos(3);
    const QImage withText = t.bar.grab().toImage();
    // 3 of 10 fill 30 of the 100 rows, 70 to 99 from the bottom; row 69 is the first in the
    // background colour.
    EXPECT_EQ(withText.pixelColor(10, 99), QColor(Qt::red));
    EXPECT_EQ(withText.pixelColor(10, 70), QColor(Qt::red));
    EXPECT_EQ(withText.pixelColor(10, 69), QColor(Qt::blue));
    t.bar.SetShowText(FALSE);
    // Switching the text off changes no pixel.
    EXPECT_EQ(t.bar.grab().toImage(), withText);
}

namespace {

// A parent that hears the drag windows' presses and releases.
class CDragParent : public RecordingNotifyParent {
public:
    // Keeps the position and does not pass the event to the base class.
    void mouseReleaseEvent(QMouseEvent* event) override { releases.push_back(event->position().toPoint()); }
    std::vector<QPoint> releases;
};

// A skin picture in the skins' folder for the test's life.
struct SSkin {
    // The path is fixed here, so a test that redirects the program folder must do so before it
    // makes a skin.
    SSkin(UINT id, const QImage& image) : path(CDragWnd::SkinFolder() / (std::to_string(id) + ".png"))
    {
        std::filesystem::create_directories(path.parent_path());
        // EXPECT, because the ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(image.save(QString::fromStdString(path.string())));
    }
    ~SSkin()
    {
        std::error_code ignored;
        // The form with an error code does not throw on a failed removal, which a destructor must
        // not do.
        std::filesystem::remove(path, ignored);
    }
    std::filesystem::path path;
};

}  // namespace

TEST(DragWnd, TakesTheShapeOfItsSkin)
{
    ProgramFolderScope program;   // the skins' folder is the test's own, made and removed with it
    QImage round(10, 10, QImage::Format_RGB32);
    // Magenta is the colour that the mask leaves out.
    round.fill(Qt::magenta);
    for (int y = 2; y < 8; ++y)
        for (int x = 3; x < 7; ++x)
            round.setPixelColor(x, y, Qt::darkBlue);
    SSkin shaped(980001, round);
    QImage magenta(10, 10, QImage::Format_RGB32);
    magenta.fill(Qt::magenta);
    SSkin invisible(980002, magenta);

    CDragParent parent;
    CDragWnd shapedWnd(&parent);
    shapedWnd.SetBitmapID(980001);
    shapedWnd.Create(QRect(0, 0, 10, 10));
    // The dark block covers x 3 to 6 and y 2 to 7, which makes 4 x 6 pixels from (3, 2).
    EXPECT_EQ(shapedWnd.mask().boundingRect(), QRect(3, 2, 4, 6));

    CDragWnd invisibleWnd(&parent);
    invisibleWnd.SetBitmapID(980002);
    invisibleWnd.Create(QRect(20, 0, 10, 10));
    // The picture did load: the empty mask comes from its colour and not from a missing file,
    // unlike the next case.
    EXPECT_FALSE(invisibleWnd.GetSkin().isNull());
    EXPECT_TRUE(invisibleWnd.mask().isEmpty());   // no mask: the window stays rectangular

    CDragWnd missing(&parent);
    missing.SetBitmapID(980003);
    missing.Create(QRect(40, 0, 10, 10));
    EXPECT_TRUE(missing.GetSkin().isNull());
    EXPECT_TRUE(missing.mask().isEmpty());
}

TEST(DragWnd, TellsItsParentOfPressesAndReleases)
{
    CDragParent parent;
    CDragWnd wnd(&parent);
    wnd.SetID(3);
    wnd.Create(QRect(50, 40, 10, 10));
    const QPoint point(4, 5);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(point), QPointF(wnd.mapToGlobal(point)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Delivered at once, so the parent's record can be read without pumping.
    QApplication::sendEvent(&wnd, &press);
    ASSERT_EQ(parent.messages.size(), 1u);
    EXPECT_EQ(parent.messages[0].message, 0x8018u);
    // The ID given to the window is how the parent tells which one was pressed.
    EXPECT_EQ(parent.messages[0].wParam, 3u);
    EXPECT_EQ(parent.messages[0].lParam, 1);

    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(point), QPointF(wnd.mapToGlobal(point)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&wnd, &release);
    ASSERT_EQ(parent.releases.size(), 1u);
    // Translated to the parent it would be (54, 45), since the window lies at (50, 40).
    EXPECT_EQ(parent.releases[0], point);   // in the drag window's coordinates
    // The release arrives as a mouse event alone and adds no second message.
    EXPECT_EQ(parent.messages.size(), 1u);
}
