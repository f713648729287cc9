#pragma once
// The transfer-curve window of the image-transform dialog: the input range as a rectangle the
// user can move or resize with the mouse, and the curve that maps image values to colours.
// User-interface thread only.

#include <optional>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QWidget>

#include "zam/TWin.h"

struct tagSContrast;

// What the window asks of the dialog that owns it.
class ITranformDisplayOwner {
public:
    virtual ~ITranformDisplayOwner() = default;
    // The curve in client coordinates; empty draws the three-segment line of the range.
    virtual const std::vector<QPoint>& GetCurvePoints() const = 0;
    // The range rectangle changed: the dialog reads it back and recomputes.
    virtual void UpdateContrast() = 0;
};

class CTranformDisplayWnd : public QWidget, public CTWin {
public:
    static constexpr COLORREF kRangeColour = 0xFF0000;
    static constexpr COLORREF kCurveColour = 0x0000FF;

    explicit CTranformDisplayWnd(ITranformDisplayOwner* owner, QWidget* parent = nullptr);

    // The range in client coordinates, edges as MFC keeps them (right and bottom exclusive).
    QRect GetRangeRect() const { return m_rcRange; }
    void SetRangeRect(const QRect& rect);
    // The rectangle of the contrast's fractions in the client area.
    void SetRangeFromContrast(const tagSContrast& contrast);
    // Writes the rectangle as fractions of the client size: XStart left / width, XStop
    // 1 − right margin / width, YStart bottom margin / height, YStop 1 − top margin / height.
    void FillOtherStructuresValues(tagSContrast& contrast) const;
    bool IsTracking() const { return m_tracking.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Edges held by a drag; none held moves the whole rectangle.
    struct STrack {
        QPoint start;
        QRect original;
        QRect current;
        bool left = false;
        bool top = false;
        bool right = false;
        bool bottom = false;
    };
    QRect Tracked(const STrack& track, const QPoint& point) const;

    ITranformDisplayOwner* m_pOwner;
    QRect m_rcRange;
    std::optional<STrack> m_tracking;
};
