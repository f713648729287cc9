/*
 * Checks that a colour table strip, a brightness ramp and a small marker draw the right pixels,
 * and that the marker passes mouse events to its parent. Two helper widgets play the surroundings:
 * one answers the strip's request for a table by source number, the other keeps the events that
 * reach it in order. The drawing tests size a widget, grab it into an image and compare single
 * pixels, with the alpha byte masked off where an exact colour is wanted.
 */
#include "orvane/image/ColorTableWnd.h"

#include <gtest/gtest.h>

#include <vector>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPixmap>

namespace {

// An editor that hands out one table for source 3 only.
class TableOwner : public QWidget, public CTWin, public IColorTableOwner {
public:
    TableOwner() : CTWin(this) {}
    const RGBQUAD* GetOwnerColorTable(int source, int& count) const override
    {
        // The count drops to zero together with the pointer, so a caller that looks at either one
        // sees that there is no table.
        count = source == 3 ? static_cast<int>(table.size()) : 0;
        return source == 3 ? table.data() : nullptr;
    }
    std::vector<RGBQUAD> table;
};

// Records the mouse presses and releases that reach it.
class MouseParent : public QWidget {
public:
    struct SPress {
        QEvent::Type type;
        QPointF position;
    };
    std::vector<SPress> events;

protected:
    void mousePressEvent(QMouseEvent* event) override { events.push_back({event->type(), event->position()}); }
    void mouseReleaseEvent(QMouseEvent* event) override { events.push_back({event->type(), event->position()}); }
};

}  // namespace

TEST(ColorTableWnd, DrawsTheOwnersTableFirstEntryAtTheBottomShrunkSmoothly)
{
    TableOwner owner;
    owner.resize(40, 120);
    owner.table.resize(256);
    // RGBQUAD lists blue, green, red and a reserved byte, so entry i is pure red of strength i and
    // a pixel's red value tells which entry was drawn.
    for (int i = 0; i < 256; ++i)
        owner.table[static_cast<std::size_t>(i)] = {0, 0, static_cast<BYTE>(i), 0};
    auto* strip = new CColorTableWnd(&owner, 3);
    strip->setGeometry(0, 0, 20, 100);

    // The rendered picture has one row for each entry, whatever the strip's height; entry i lies
    // in row 255 - i.
    const QImage picture = strip->RenderTable();
    ASSERT_EQ(picture.size(), QSize(20, 256));
    EXPECT_EQ(qRed(picture.pixel(0, 255)), 0);
    EXPECT_EQ(qRed(picture.pixel(19, 0)), 255);

    owner.show();
    const QImage shown = strip->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(20, 100));
    // Squeezing 256 rows into 100 puts about 2.56 entries in each, so the end rows are blends
    // close to 0 and 255, not exactly those values.
    EXPECT_LE(qRed(shown.pixel(10, 99)), 3);
    EXPECT_GE(qRed(shown.pixel(10, 0)), 252);
    // Smooth shrinking: a row between shows a blend, not a single table row jump.
    EXPECT_NEAR(qRed(shown.pixel(10, 50)), 127, 4);

    strip->SetSource(1);   // a source the owner has no table for
    EXPECT_TRUE(strip->RenderTable().isNull());
    CColorTableWnd orphan;
    orphan.resize(10, 10);
    EXPECT_TRUE(orphan.RenderTable().isNull());
}

TEST(VALWnd, RampIsBlackAtTheTopAndTheFullColourAtTheBottom)
{
    CVALWnd ramp;
    ramp.resize(8, 100);
    // Hue 240 at full saturation is pure blue, so red and green stay 0 all the way down.
    ramp.SetHueSat(240.0, 1.0);
    const QImage shown = ramp.grab().toImage();
    EXPECT_EQ(shown.pixel(4, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(shown.pixel(4, 99) & 0xFFFFFF, static_cast<QRgb>(qRgb(0, 0, 252) & 0xFFFFFF));   // floor(0.99 x 255)
}

TEST(MarkerWnd, PressReachesTheParentInScreenPointsReleaseInItsOwn)
{
    MouseParent parent;
    parent.resize(100, 100);
    auto* marker = new CMarkerWnd(&parent);
    // The offset keeps the marker's coordinates apart from its parent's, so a position given in
    // the wrong system fails the checks.
    marker->move(30, 40);
    const QPointF local(3, 4);
    const QPointF global = marker->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(marker, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(marker, &release);
    ASSERT_EQ(parent.events.size(), 2u);
    EXPECT_EQ(parent.events[0].type, QEvent::MouseButtonPress);
    EXPECT_EQ(parent.events[0].position, global);
    EXPECT_EQ(parent.events[1].type, QEvent::MouseButtonRelease);
    EXPECT_EQ(parent.events[1].position, local);
}

TEST(MarkerWnd, IsElevenPixelsWithWhiteSeeThrough)
{
    QWidget parent;
    parent.resize(30, 30);
    // A known colour behind the marker tells a see-through pixel from one painted white.
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 30));
    parent.setPalette(palette);
    auto* marker = new CMarkerWnd(&parent);
    marker->move(5, 5);
    EXPECT_EQ(marker->size(), QSize(11, 11));
    EXPECT_TRUE(marker->LoadMarkerBitmap(999999));   // no such picture: the drawn marker
    parent.show();
    const QImage shown = parent.grab().toImage();
    EXPECT_EQ(shown.pixel(5 + 5, 5 + 5) & 0xFFFFFF, 0u);                                        // the diamond's centre
    EXPECT_EQ(shown.pixel(5, 5) & 0xFFFFFF, static_cast<QRgb>(qRgb(10, 200, 30) & 0xFFFFFF));   // white corner: see-through
}
