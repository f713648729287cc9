// The real-time image frame with its image-manipulation bar: opening and closing the bar, the
// modes kept the same in the frame and the bar's colour mapping page from either side, and a new
// colour table from the colour dialog.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QPointer>
#include <QTabBar>

#include "fotrix/tests/support/TestPages.h"
#include "orvane/image/ColorMappingPage.h"
#include "orvane/image/ImageManipControlBar.h"
#include "orvane/image/ImageManipulationSheet.h"
#include "orvane/realtime/RTImageDisplayFrameWnd.h"
#include "orvane/realtime/RTImageDisplayView.h"
#include "orvane/tests/support/TestShots.h"
#include "qmvfileformat/ImagePage.h"

namespace rtmanipbartest {

void Deliver() { QCoreApplication::processEvents(); }

void DeleteClosedBars() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

int VisibleBars(const CRTImageDisplayFrameWnd& frame)
{
    int count = 0;
    // The bar has no meta-object of its own: it is told from the frame's other docks by its type.
    for (const auto* dock : frame.findChildren<QDockWidget*>())
        count += dynamic_cast<const CImageManipControlBar*>(dock) != nullptr && dock->isVisible() ? 1 : 0;
    return count;
}

// Counts the colour look-ups the frame makes, one per mode it takes.
struct LUTCounter : IRTImageDisplayHook {
    void OnUpdateRealTimeLUT(int /*mode*/) override { ++count; }
    int count = 0;
};

// A frame with a page fully acquired, shown at its natural size.
struct FrameWithPage {
    FrameWithPage()
    {
        page = fotrix::test::MakeImage(32, 32, [](int c, int r) { return (c * 7 + r * 13) % 1000; });
        page->SetZUnits(L"m");
        page->SetZScale(1e-10f);
        page->AddRef();   // the test's own reference: the frame never deletes the page
        frame.resize(400, 400);
        frame.show();
        Deliver();
        frame.SetImagePage(page.get());
        Deliver();
        page->SetScanLineCount(32);
        frame.UpdateLineCount();
        Deliver();
    }
    CColorMappingPage* Page() const { return frame.GetImageManipBar()->GetSheet()->GetColorMappingPage(); }
    template <class T>
    T* Control(int id) const
    {
        return static_cast<T*>(Page()->GetControl(id));
    }

    std::unique_ptr<CImageDataPage> page;
    CRTImageDisplayFrameWnd frame;
};

TEST(RTImageManipBar, OpensOnTheFramesContrastBesideItAndClosesThroughTheFrame)
{
    FrameWithPage f;
    f.frame.OnCommand(CRTImageDisplayFrameWnd::ID_DC_MODE_FIRST + 2);
    const QSize before = f.frame.size();
    f.frame.OnImageManipulation();
    Deliver();
    CImageManipControlBar* bar = f.frame.GetImageManipBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("Image Manipulation Bar"));
    EXPECT_EQ(f.frame.dockWidgetArea(bar), Qt::RightDockWidgetArea);
    EXPECT_TRUE(bar->isVisible());
    CImageManipulationSheet* sheet = bar->GetSheet();
    EXPECT_EQ(sheet->GetKind(), CImageManipulationSheet::kRealTimeImage);
    EXPECT_EQ(sheet->GetImageWnd(), &f.frame);
    EXPECT_EQ(sheet->GetContrast().ScaleMode, 2);
    EXPECT_EQ(f.Control<QComboBox>(CColorMappingPage::kDataModeId)->currentIndex(), 2);
    EXPECT_EQ(f.Page()->GetPhysUnits(), L"m");
    // The bar docks whole (at least its default width) and the view keeps its width.
    const QSize open = f.frame.size();
    EXPECT_GE(open.width(), before.width() + CRTImageDisplayFrameWnd::kManipBarGrowth.width());
    EXPECT_GE(open.height(), before.height());

    // Opening again replaces the bar: the frame grows only once, and the view keeps its width.
    const int viewWidth = f.frame.GetView()->width();
    f.frame.OnImageManipulation();
    DeleteClosedBars();
    EXPECT_NE(f.frame.GetImageManipBar(), nullptr);
    EXPECT_EQ(VisibleBars(f.frame), 1);
    EXPECT_LT(f.frame.width(), open.width() + CRTImageDisplayFrameWnd::kManipBarGrowth.width());
    EXPECT_EQ(f.frame.height(), open.height());
    // Replacing the bar may move the left bar's splitter by a pixel or two.
    EXPECT_NEAR(f.frame.GetView()->width(), viewWidth, 2);

    // The bar's close button goes through the frame, which gives back what the bar took.
    f.frame.GetImageManipBar()->close();
    DeleteClosedBars();
    EXPECT_EQ(f.frame.GetImageManipBar(), nullptr);
    EXPECT_EQ(VisibleBars(f.frame), 0);
    EXPECT_EQ(f.frame.size(), before);
    // Closed, the page hears no more modes.
    f.frame.OnCommand(CRTImageDisplayFrameWnd::ID_DC_MODE_FIRST + 1);
    EXPECT_EQ(f.frame.GetDataMode(), 1);
}

// What a person sees with the bar open: the view keeps its size, the bar is at least its
// default width and every visible control and tab of the sheet lies inside it.
TEST(RTImageManipBar, OpensWholeBesideAViewThatKeepsItsSize)
{
    FrameWithPage f;
    f.frame.resize(400, 700);   // tall enough for the bar: the view keeps both sides
    Deliver();
    const QSize view = f.frame.GetView()->size();
    f.frame.OnImageManipulation();
    Deliver();
    CImageManipControlBar* bar = f.frame.GetImageManipBar();
    ASSERT_NE(bar, nullptr);
    SaveTestShot(f.frame, "rt-image-with-manipulation-bar");
    EXPECT_EQ(f.frame.GetView()->size(), view);
    EXPECT_GE(bar->width(), CImageManipControlBar::kDefaultSize.width());
    const QRect inside = bar->rect();
    for (QWidget* control : bar->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(bar) || control->size().isEmpty())
            continue;
        const QRect placed(control->mapTo(bar, QPoint(0, 0)), control->size());
        EXPECT_TRUE(inside.contains(placed)) << control->metaObject()->className() << " "
                                             << control->objectName().toStdString() << " at " << placed.x() << ","
                                             << placed.y() << " " << placed.width() << "x" << placed.height();
    }
    for (QTabBar* tabs : bar->findChildren<QTabBar*>())
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << tabs->tabText(i).toStdString();
}

// The length of the run of pixels like the first one, along a row (across) or a column.
int FirstRun(const QImage& picture, bool across)
{
    const QRgb first = picture.pixel(0, 0);
    const int end = across ? picture.width() : picture.height();
    int n = 1;
    while (n < end && (across ? picture.pixel(n, 0) : picture.pixel(0, n)) == first)
        ++n;
    return n;
}

// A 64 x 64 checker page of 8 x 8 cells shows square cells when the frame first shows, and
// again after each bar is hidden and shown.
TEST(RTImageDisplayAspect, ACheckerPageHasSquareCellsAtFirstShowAndAfterEachBarToggles)
{
    auto page = fotrix::test::MakeImage(64, 64, [](int c, int r) { return ((c / 8 + r / 8) % 2) * 1000; });
    page->AddRef();   // the test's
    {
        CRTImageDisplayFrameWnd frame;
        frame.OnCommand(CRTImageDisplayFrameWnd::ID_SMOOTH_LAST);   // smoothing would blur the cells' edges
        frame.show();
        Deliver();
        frame.SetImagePage(page.get());
        Deliver();
        page->SetScanLineCount(64);
        frame.UpdateLineCount();
        Deliver();
        const auto expectSquare = [&](const char* when) {
            SCOPED_TRACE(when);
            const QImage picture = frame.GetPicture();
            EXPECT_EQ(frame.GetView()->width(), frame.GetView()->height());
            EXPECT_NEAR(FirstRun(picture, true), FirstRun(picture, false), 1);
        };
        SaveTestShot(frame, "rt-image-checker-first-show");
        expectSquare("first show");
        for (const UINT id : {CRTImageDisplayFrameWnd::ID_VIEW_TOOLBAR, CRTImageDisplayFrameWnd::ID_VIEW_STATUSBAR,
                              CRTImageDisplayFrameWnd::ID_VIEW_SCALEBAR}) {
            SCOPED_TRACE(id);
            frame.OnCommand(id);
            Deliver();
            expectSquare("hidden");
            frame.OnCommand(id);
            Deliver();
            expectSquare("shown again");
        }
    }
    EXPECT_EQ(page->GetRefCount(), 1);
}

// The frame holds its bar and the bar its sheet only through Qt: a bar Qt destroyed (its close
// handled, then deleted) is not deleted again with the frame (AddressSanitizer watches).
TEST(RTImageManipBar, ABarDestroyedByQtIsDestroyedOnce)
{
    FrameWithPage f;
    f.frame.OnImageManipulation();
    Deliver();
    QPointer<CImageManipControlBar> bar = f.frame.GetImageManipBar();
    ASSERT_NE(bar, nullptr);
    QPointer<CImageManipulationSheet> sheet = bar->GetSheet();
    delete bar.data();
    EXPECT_EQ(sheet, nullptr) << "the sheet went with its bar";
    EXPECT_EQ(f.frame.GetImageManipBar(), nullptr);
}

TEST(RTImageManipBar, TheFramesModesShowInTheColourMappingPage)
{
    FrameWithPage f;
    f.frame.OnImageManipulation();
    LUTCounter counter;
    f.frame.SetHook(&counter);
    struct Case {
        UINT id;
        int dataMode;
        bool smoothing;
        int smoothChoice;   // when smoothing
    };
    const Case cases[] = {
        {6640, 3, true, 4},
        {6632, 4, true, 4},    // the next data mode
        {6654, 4, false, 4},   // smoothing off
        {6633, 4, true, 0},    // from off to the first choice
        {6653, 4, true, 11},   // the last choice
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        counter.count = 0;
        f.frame.OnCommand(c.id);
        // The page's answer is not taken as a new command.
        EXPECT_EQ(counter.count, 1);
        EXPECT_EQ(f.Control<QComboBox>(CColorMappingPage::kDataModeId)->currentIndex(), c.dataMode);
        EXPECT_EQ(f.Control<QCheckBox>(CColorMappingPage::kScanSmoothId)->isChecked(), c.smoothing);
        EXPECT_EQ(f.Control<QComboBox>(CColorMappingPage::kSmoothModeId)->isEnabled(), c.smoothing);
        const tagSContrast& contrast = f.frame.GetImageManipBar()->GetSheet()->GetContrast();
        EXPECT_EQ(contrast.ScaleMode, c.dataMode);
        EXPECT_EQ(contrast.SmoothFlag, c.smoothing ? 1 : 0);
        if (c.smoothing) {
            EXPECT_EQ(f.Control<QComboBox>(CColorMappingPage::kSmoothModeId)->currentIndex(), c.smoothChoice);
            EXPECT_EQ(contrast.SmoothMode, 2 * c.smoothChoice + 3);
        }
    }
    f.frame.SetHook(nullptr);
}

TEST(RTImageManipBar, TheColourMappingPagesModesReachTheFrame)
{
    FrameWithPage f;
    f.frame.OnImageManipulation();
    LUTCounter counter;
    f.frame.SetHook(&counter);
    CColorMappingPage* page = f.Page();

    f.Control<QComboBox>(CColorMappingPage::kDataModeId)->activated(1);
    EXPECT_EQ(f.frame.GetDataMode(), 1);
    EXPECT_EQ(counter.count, 1) << "the frame's own echo into the page comes back once only";
    page->ChangeSmoothMode(2);
    EXPECT_EQ(f.frame.GetSmoothMode(), 2);
    f.Control<QCheckBox>(CColorMappingPage::kScanSmoothId)->setChecked(false);
    EXPECT_EQ(f.frame.GetSmoothMode(), CRTImageDisplayFrameWnd::kSmoothOff);
    EXPECT_FALSE(f.Control<QCheckBox>(CColorMappingPage::kScanSmoothId)->isChecked());
    f.Control<QCheckBox>(CColorMappingPage::kScanSmoothId)->setChecked(true);
    EXPECT_EQ(f.frame.GetSmoothMode(), 2);
    EXPECT_EQ(counter.count, 4);
    tagSContrast contrast;
    f.frame.GetContrast(contrast, FALSE);
    EXPECT_EQ(contrast.ScaleMode, 1);
    EXPECT_EQ(contrast.SmoothMode, 7);
    f.frame.SetHook(nullptr);
}

TEST(RTImageManipBar, ANewColourTableRedrawsEverythingAcquired)
{
    SColorInfo info;
    info.sHSVStart = {0.0f, 1.0f, 1.0f};
    info.sHSVEnd = {240.0f, 1.0f, 0.5f};
    info.nColors = 64;
    info.nDirection = 1;

    FrameWithPage changed;
    const QImage before = changed.frame.GetPicture();
    static_cast<IRTImageColorReceiver&>(changed.frame).OnColorTableChanged({}, info);
    EXPECT_EQ(changed.frame.GetNoOfColors(), 64);
    EXPECT_EQ(changed.frame.GetColorDirection(), 1);
    EXPECT_NE(changed.frame.GetPicture(), before);

    // Everything acquired was drawn with the new table: drawing it all again changes nothing.
    const QImage after = changed.frame.GetPicture();
    changed.frame.ReSizePage();
    EXPECT_EQ(changed.frame.GetPicture(), after);
}

TEST(RTImageManipBar, DraggingTheFrameKeepsThePictureSquareAndNoSmallerThanItsMinimum)
{
    FrameWithPage f;
    const QSize around = f.frame.size() - f.frame.GetView()->size();
    const QSize start = QSize(300, 300) + around;
    struct Case {
        const char* drag;
        QSize proposed;   // of the picture
        int side;
    };
    const Case cases[] = {
        {"wider", {360, 300}, 360},
        {"narrower", {250, 300}, 250},
        {"taller", {300, 340}, 340},
        {"lower", {300, 200}, 200},
        {"a corner, mostly wider", {380, 320}, 380},
        {"a corner, mostly lower", {290, 180}, 180},
        {"below the minimum", {100, 300}, CRTImageDisplayFrameWnd::kMinImageSize},
        {"to nothing", {0, 0}, CRTImageDisplayFrameWnd::kMinImageSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drag);
        EXPECT_EQ(f.frame.OnSizing(start, c.proposed + around), QSize(c.side, c.side) + around);
    }
    // With the manipulation bar open, the picture is at least as high as the bar.
    f.frame.OnImageManipulation();
    Deliver();
    const int barHeight = f.frame.GetImageManipBar()->height();
    ASSERT_GT(barHeight, CRTImageDisplayFrameWnd::kMinImageSize);
    const QSize withBar = f.frame.size() - f.frame.GetView()->size();
    const QSize dragged = f.frame.OnSizing(f.frame.size(), QSize(160, 160) + withBar);
    EXPECT_EQ(dragged, QSize(barHeight, barHeight) + withBar);
}

}  // namespace rtmanipbartest
