/*
 * Tests the colour wheel window with a small owner that holds two colours and the table between
 * them. The wheel reads the colours and the table from its owner to place the markers and the
 * curve, and a drag hands new hues and saturations back to it. The owner recomputes its table at
 * once, so the curve can follow. In each test the owner is declared before the wheel or its host
 * and so outlives them, and it is set before Create, after which the markers already stand at its
 * colours.
 */
#include "orvane/image/HSVWnd.h"

#include <gtest/gtest.h>

#include <vector>

#include <QCoreApplication>
#include <QMouseEvent>

#include "fotrix/SpmColorTable.h"
#include "orvane/image/ColorTableWnd.h"

namespace {

// An editor with a start and an end colour and the table between them.
class WheelOwner : public IHSVWheelOwner {
public:
    // The colours have their initial values before this body runs, so the table is ready as soon
    // as an owner exists.
    WheelOwner() { Compute(); }
    const fotrix::CSpmColorTable& GetWheelColorTable() const override { return table; }
    void GetWheelHueSat(int end, double& hue, double& saturation) const override
    {
        // End 1 is the start colour; every other number is taken as the end colour.
        const tagsHSVColor& c = end == 1 ? start : stop;
        hue = c.fHue;
        saturation = c.fSaturation;
    }
    void UpdateHueSat(double hue, double saturation, int end) override
    {
        // Recorded as received in double, before the colours are narrowed to float, so the tests
        // can compare the wheel's exact numbers.
        updates.push_back({hue, saturation, end});
        tagsHSVColor& c = end == 1 ? start : stop;
        c.fHue = static_cast<float>(hue);
        c.fSaturation = static_cast<float>(saturation);
        Compute();
    }
    int UpdateParams(int) override
    {
        ++published;
        return 1;
    }
    void Compute()
    {
        // The table is computed only if it accepted the settings; otherwise it is left as
        // SetColorTableInfo left it.
        if (table.SetColorTableInfo(start, stop, 1, 16) == 1)
            table.ComputeColorTable();
    }

    struct SUpdate {
        double hue;
        double saturation;
        int end;
    };
    tagsHSVColor start{0.0f, 0.5f, 1.0f};
    tagsHSVColor stop{90.0f, 1.0f, 1.0f};
    fotrix::CSpmColorTable table;
    std::vector<SUpdate> updates;
    int published = 0;
};

// Sends the event at once, without the event queue, so the effects can be checked on the next
// line. The buttons are those held after the event: the left one for a press or a drag, none for a
// release.
void Send(QWidget& target, QEvent::Type type, QPoint globalPoint, Qt::MouseButtons buttons)
{
    const QPointF local = target.mapFromGlobal(QPointF(globalPoint));
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, QPointF(globalPoint), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &event);
}

QPoint CentreOnScreen(const QWidget& marker)
{
    // Markers are 10 by 10 pixels, so (5, 5) is the middle.
    return marker.mapToGlobal(QPoint(5, 5));
}

}  // namespace

TEST(HSVWnd, SkinIsADiscCutOutOfBlackAndTheWindowTakesItsShape)
{
    const QImage skin = CHSVWnd::DrawSkin();
    ASSERT_EQ(skin.size(), QSize(180, 180));
    // The mask takes off the alpha byte, leaving only red, green and blue to compare.
    EXPECT_EQ(skin.pixel(0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(skin.pixel(89, 89) & 0xFFFFFF, 0xFFFFFFu);   // the centre: no saturation
    EXPECT_GT(qRed(skin.pixel(178, 89)), 250);               // right: red
    EXPECT_LT(qBlue(skin.pixel(178, 89)), 10);

    WheelOwner owner;
    CHSVWnd wheel(nullptr, CHSVWnd::kColorWheelPage);
    wheel.SetOwner(&owner);
    ASSERT_EQ(wheel.Create(QPoint(0, 0)), TRUE);
    // The corner lies outside the window's shape, while the centre belongs to it.
    EXPECT_FALSE(wheel.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(wheel.mask().contains(QPoint(89, 89)));
    EXPECT_EQ(wheel.GetStartMarker()->objectName(), "Start Marker");
    EXPECT_EQ(wheel.GetEndMarker()->objectName(), "End Marker");
    EXPECT_EQ(wheel.GetStartMarker()->size(), QSize(10, 10));
}

TEST(HSVWnd, MarkersAndCurveFollowTheOwnersColours)
{
    WheelOwner owner;
    CHSVWnd wheel;
    wheel.SetOwner(&owner);
    ASSERT_EQ(wheel.Create(QPoint(0, 0)), TRUE);
    // Start hue 0, saturation 0.5: right of the centre; end hue 90, saturation 1: the top.
    EXPECT_EQ(wheel.GetStartMarker()->pos(), QPoint(135 - 5, 90 - 5));
    // Saturation 1 puts the end marker's centre on the top rim at y 0, so half of the marker
    // stands above the wheel at -5.
    EXPECT_EQ(wheel.GetEndMarker()->pos(), QPoint(90 - 5, 0 - 5));
    // One point for each of the table's 16 colours, from the start marker's centre to the end
    // marker's.
    ASSERT_EQ(wheel.GetCurvePoints().size(), 16u);
    EXPECT_EQ(wheel.GetCurvePoints().front(), QPoint(135, 90));
    EXPECT_EQ(wheel.GetCurvePoints().back(), QPoint(90, 0));
}

TEST(HSVWnd, DraggingAMarkerChangesItsColourAndSnapsBackOnRelease)
{
    WheelOwner owner;
    QWidget host;
    host.resize(200, 200);
    // The host owns the wheel as its child and deletes it, so the test must not.
    auto* wheel = new CHSVWnd(&host, CHSVWnd::kColorWheelPage);
    wheel->SetOwner(&owner);
    ASSERT_EQ(wheel->Create(QPoint(0, 0)), TRUE);
    host.show();
    CMarkerWnd& marker = *wheel->GetStartMarker();

    // The press lands on the marker, which hands it on to the wheel.
    Send(marker, QEvent::MouseButtonPress, CentreOnScreen(marker), Qt::LeftButton);
    EXPECT_TRUE(wheel->IsDraggingStart());
    // Left of the centre at half radius: hue 180.
    Send(*wheel, QEvent::MouseMove, wheel->mapToGlobal(QPoint(89 - 45, 89)), Qt::LeftButton);
    ASSERT_EQ(owner.updates.size(), 1u);
    EXPECT_EQ(owner.updates[0].hue, 180.0);
    EXPECT_DOUBLE_EQ(owner.updates[0].saturation, 0.5);
    EXPECT_EQ(owner.updates[0].end, 1);
    // Far outside the disc: the colour stays.
    Send(*wheel, QEvent::MouseMove, wheel->mapToGlobal(QPoint(-150, 89)), Qt::LeftButton);
    // The mouse is 239 pixels left of the centre, beyond the radius of 90, so the owner gets no
    // second update.
    EXPECT_EQ(owner.updates.size(), 1u);
    Send(*wheel, QEvent::MouseButtonRelease, wheel->mapToGlobal(QPoint(-150, 89)), Qt::NoButton);
    EXPECT_FALSE(wheel->IsDraggingStart());
    // A wheel of the page kind publishes during the drag. Only a lower bound is checked, so extra
    // calls do not fail the test.
    EXPECT_GE(owner.published, 3);
    // Back onto the start of the curve, at the colour it kept.
    EXPECT_EQ(marker.pos() + QPoint(5, 5), wheel->GetCurvePoints().front());
    // A point is read around the centre 89 but drawn around 90: hue 180 at saturation 0.5 comes
    // out at 90 - 45 = 45.
    EXPECT_EQ(wheel->GetCurvePoints().front(), QPoint(45, 90));
}

TEST(HSVWnd, AMoveWithoutTheButtonCancelsTheDrag)
{
    WheelOwner owner;
    QWidget host;
    auto* wheel = new CHSVWnd(&host, CHSVWnd::kHSVDialog);
    wheel->SetOwner(&owner);
    ASSERT_EQ(wheel->Create(QPoint(0, 0)), TRUE);
    CMarkerWnd& marker = *wheel->GetEndMarker();
    Send(marker, QEvent::MouseButtonPress, CentreOnScreen(marker), Qt::LeftButton);
    EXPECT_TRUE(wheel->IsDraggingEnd());
    // No button is held, so the release went unseen and the drag must end. The point lies inside
    // the disc, 31 pixels below the centre, and would have changed the colour had the drag still
    // been on.
    Send(*wheel, QEvent::MouseMove, wheel->mapToGlobal(QPoint(89, 120)), Qt::NoButton);
    EXPECT_FALSE(wheel->IsDraggingEnd());
    EXPECT_TRUE(owner.updates.empty());
    EXPECT_EQ(owner.published, 0);   // the stand-alone dialog publishes nothing
}
