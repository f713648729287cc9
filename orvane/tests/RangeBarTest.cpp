/*
 * Checks a vertical bar with a movable band and a horizontal colour scale bar, by their pixels and
 * by their answers to mouse events. Pixel tests set the type, table or contrast and the size, call
 * UpdateDisplay and then read GetPicture. Drag tests send events straight to the widget and read
 * the band positions, while a recording parent collects the notifications. Band positions are
 * fractions counted from the bottom of the bar, whereas mouse and pixel rows count from the top.
 */
#include "orvane/image/RangeBarWnd.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QMouseEvent>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "support/RecordingNotifyParent.h"

namespace {

// The event is delivered synchronously, so the widget has handled it when this returns. A move is
// caused by no button of its own; whether one is held during it is told by the buttons argument
// alone.
void SendMouse(QWidget& widget, QEvent::Type type, int y, Qt::MouseButtons buttons)
{
    const QPointF local(2.0, y);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, widget.mapToGlobal(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

std::vector<RGBQUAD> RedRamp(int n)
{
    std::vector<RGBQUAD> table(static_cast<std::size_t>(n));
    // RGBQUAD lists blue, green, red, reserved, so entry i is pure red of strength i. The red of a
    // pixel therefore gives back the table index it was drawn from, as long as n is at most 256.
    for (int i = 0; i < n; ++i)
        table[static_cast<std::size_t>(i)] = {0, 0, static_cast<BYTE>(i), 0};
    return table;
}

QRgb Rgb(const QImage& image, int x, int y)
{
    // The mask drops the alpha byte, which would otherwise make an opaque pixel differ from a
    // plain 0xRRGGBB value.
    return image.pixel(x, y) & 0xFFFFFF;
}

}  // namespace

TEST(RangeBar, StartsAsColourScaleWithTheBandBetweenTheFixedPositions)
{
    CRangeBarWnd bar;
    EXPECT_EQ(bar.GetType(), CRangeBarWnd::kColorScale);
    EXPECT_DOUBLE_EQ(bar.GetUpperPos(), 0.2);
    EXPECT_DOUBLE_EQ(bar.GetLowerPos(), 0.5);
    EXPECT_EQ(bar.GetToolTipText(), L"CTColor Scale");
    bar.SetType(CRangeBarWnd::kDataScale);
    EXPECT_EQ(bar.GetToolTipText(), L"Data Range");
    bar.resize(10, 100);
    // The lower position gives the top row: 100 * (1 - 0.5) = 50. The upper position gives the
    // bottom row: 100 * (1 - 0.2) = 80.
    EXPECT_EQ(bar.BandTop(), 50);
    EXPECT_EQ(bar.BandBottom(), 80);
}

TEST(RangeBar, DataScaleIsGreenWithABlueBand)
{
    CRangeBarWnd bar;
    bar.SetType(CRangeBarWnd::kDataScale);
    bar.resize(10, 100);
    bar.UpdateDisplay();
    const QImage& picture = bar.GetPicture();
    struct Case {
        int y;
        QRgb colour;
    };
    // Rows on both sides of each edge are tested: the band covers 50 to 79, and BandBottom, 80, is
    // the first row outside it.
    const Case cases[] = {{0, 0x00FF00}, {49, 0x00FF00}, {50, 0x0000FF}, {79, 0x0000FF}, {80, 0x00FF00}, {99, 0x00FF00}};
    for (const Case& c : cases)
        EXPECT_EQ(Rgb(picture, 5, c.y), c.colour) << c.y;
}

TEST(RangeBar, ColourScaleRunsTheTableUpTheBandGreenAboveDarkGreenBelow)
{
    const auto table = RedRamp(30);
    CRangeBarWnd bar;
    bar.SetColorTable(table.data(), 30);
    bar.resize(10, 100);
    bar.UpdateDisplay();
    const QImage& picture = bar.GetPicture();
    EXPECT_EQ(Rgb(picture, 3, 10), 0x00FF00u);
    // 32000 is 125 * 256, so only the green byte is set.
    EXPECT_EQ(Rgb(picture, 3, 90), static_cast<QRgb>(qRgb(0, 125, 0) & 0xFFFFFF));   // RGB value 32000
    EXPECT_EQ(qRed(picture.pixel(3, 79)), 0);    // the band's bottom line: entry 0
    EXPECT_EQ(qRed(picture.pixel(3, 50)), 29);   // its top line: the last entry
    // The band has 30 rows for 30 entries, one each, counted from the bottom: 79 - 65 = 14.
    EXPECT_EQ(qRed(picture.pixel(3, 65)), 14);
}

TEST(RangeBar, DraggedBandStopsAtTheEndsAndNotifiesEachStep)
{
    RecordingNotifyParent parent;
    parent.resize(50, 200);
    // The parent widget deletes its children, so the bar needs no delete here.
    auto* bar = new CRangeBarWnd(&parent);
    bar->SetID(100);
    bar->setGeometry(0, 0, 10, 100);
    parent.show();

    SendMouse(*bar, QEvent::MouseButtonPress, 60, Qt::LeftButton);
    // Ten rows down on a bar of 100 take 0.1 off both positions, 0.2 to 0.1 and 0.5 to 0.4. The
    // press at 60 had to fall inside the band, rows 50 to 79, to start the drag.
    SendMouse(*bar, QEvent::MouseMove, 70, Qt::LeftButton);
    EXPECT_NEAR(bar->GetUpperPos(), 0.1, 1e-12);
    EXPECT_NEAR(bar->GetLowerPos(), 0.4, 1e-12);
    // The band is stopped as a whole and keeps its extent of 0.3, giving 0.0 to 0.3 here and 0.7
    // to 1.0 at the other end.
    SendMouse(*bar, QEvent::MouseMove, 400, Qt::LeftButton);   // far past the bottom
    EXPECT_NEAR(bar->GetUpperPos(), 0.0, 1e-12);
    EXPECT_NEAR(bar->GetLowerPos(), 0.3, 1e-12);
    EXPECT_EQ(bar->BandBottom(), 100);
    SendMouse(*bar, QEvent::MouseMove, -400, Qt::LeftButton);   // and far past the top
    EXPECT_NEAR(bar->GetUpperPos(), 0.7, 1e-12);
    EXPECT_NEAR(bar->GetLowerPos(), 1.0, 1e-12);
    EXPECT_EQ(bar->BandTop(), 0);
    SendMouse(*bar, QEvent::MouseButtonRelease, -400, Qt::NoButton);

    // One notification for each of the three moves; the press and the release send none.
    ASSERT_EQ(parent.notifications.size(), 3u);
    for (const auto& n : parent.notifications) {
        EXPECT_EQ(n.header.code, CRangeBarWnd::kBandMovedCode);
        EXPECT_EQ(n.header.idFrom, 100u);
    }
    // After the release moves no longer drag.
    SendMouse(*bar, QEvent::MouseMove, 50, Qt::NoButton);
    EXPECT_NEAR(bar->GetLowerPos(), 1.0, 1e-12);
    EXPECT_EQ(parent.notifications.size(), 3u);
}

TEST(RangeBar, PressOutsideTheBandDoesNotDrag)
{
    RecordingNotifyParent parent;
    auto* bar = new CRangeBarWnd(&parent);
    bar->setGeometry(0, 0, 10, 100);
    // Row 20 lies above the band's top row, 50, so the move that follows has no drag to continue.
    SendMouse(*bar, QEvent::MouseButtonPress, 20, Qt::LeftButton);
    SendMouse(*bar, QEvent::MouseMove, 40, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(bar->GetUpperPos(), 0.2);
    EXPECT_TRUE(parent.notifications.empty());
}

TEST(RangeBar, ToolTipComesWithTheFirstMouseMove)
{
    CColorScaleBarWnd bar;
    bar.SetToolTipText(L"Contrast colours");
    bar.resize(100, 10);
    EXPECT_FALSE(bar.IsToolTipShown());
    SendMouse(bar, QEvent::MouseMove, 5, Qt::NoButton);
    EXPECT_TRUE(bar.IsToolTipShown());
    EXPECT_EQ(bar.toolTip(), QString("Contrast colours"));
}

TEST(ColorScaleBar, WhiteWithoutTableOrContrast)
{
    const auto table = RedRamp(16);
    const tagSContrast contrast = fotrix::CDisplayParams::m_sDefaultContrast;
    struct Case {
        const RGBQUAD* table;
        const tagSContrast* contrast;
    };
    const Case cases[] = {{nullptr, nullptr}, {table.data(), nullptr}, {nullptr, &contrast}};
    for (const Case& c : cases) {
        CColorScaleBarWnd bar;
        bar.SetColorTable(c.table, 16);
        bar.SetContrast(c.contrast);
        bar.resize(40, 10);
        bar.UpdateDisplay();
        // The outermost column on each side is left out, as only the inner columns show the scale.
        for (int x = 1; x < 39; ++x)
            ASSERT_EQ(Rgb(bar.GetPicture(), x, 5), 0xFFFFFFu) << x;
    }
}

TEST(ColorScaleBar, ColumnsTakeTheColourTheContrastMapsTheirFractionTo)
{
    const auto table = RedRamp(16);
    tagSContrast contrast = fotrix::CDisplayParams::m_sDefaultContrast;
    CColorScaleBarWnd bar;
    bar.SetColorTable(table.data(), 16);
    bar.SetContrast(&contrast);
    // A width of 42 leaves 40 inner columns, so column 1 + i stands for the fraction i / 40.
    bar.resize(42, 10);
    bar.UpdateDisplay();
    const QImage& picture = bar.GetPicture();
    int distinct = 0;
    int last = -1;
    for (int i = 0; i < 40; ++i) {
        const int index = fotrix::CImageDisplayProcessor::MapColor(i / 40.0f, contrast, 1, 16, 0);
        // Such an index has no entry in the table of 16, so the column has no expected red value
        // to compare.
        if (index < 0 || index >= 16)
            continue;
        ASSERT_EQ(qRed(picture.pixel(1 + i, 4)), index) << i;
        // Counts the changes of index along the bar, the first one included because last starts at
        // -1. Without this count a mapping that gave every column the same entry would also pass.
        distinct += index != last ? 1 : 0;
        last = index;
    }
    EXPECT_GT(distinct, 4);   // the scale really varies across the bar
}
