#pragma once
// The HSV colour wheel: the start and end colours of a colour table are two markers the user
// drags over a hue/saturation disc, and the table between them is drawn as a curve.

#include <vector>

#include <QImage>
#include <QPoint>
#include <QWidget>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CMarkerWnd;

namespace fotrix {
class CSpmColorTable;
}

// What the wheel asks of the editor it sits in.
class IHSVWheelOwner {
public:
    virtual ~IHSVWheelOwner() = default;
    // The table the curve follows (its hue and saturation arrays).
    virtual const fotrix::CSpmColorTable& GetWheelColorTable() const = 0;
    // The hue (degrees) and saturation of the start (1) or end (2) colour.
    virtual void GetWheelHueSat(int end, double& hue, double& saturation) const = 0;
    // A marker was moved onto that colour.
    virtual void UpdateHueSat(double hue, double saturation, int end) = 0;
    // Publish the settings to who listens (the image colour dialog and the page).
    virtual int UpdateParams(int flag) = 0;
};

class CHSVWnd : public QWidget, public CTWin {
public:
    static constexpr UINT kSkinBitmapId = 6484;
    static constexpr int kSkinSize = 180;
    static constexpr int kMarkerSize = 10;
    static constexpr int kStartMarkerId = 1;
    static constexpr int kEndMarkerId = 2;
    static constexpr QRgb kCurveColour = 0x7F7F7F;
    static constexpr int kCrossSize = 5;
    // Owner kinds.
    static constexpr int kHSVDialog = 1;
    static constexpr int kImageColorDialog = 2;
    static constexpr int kColorWheelPage = 3;

    explicit CHSVWnd(QWidget* parent = nullptr, int ownerKind = kHSVDialog);
    ~CHSVWnd() override;

    // Not owned; set before Create.
    void SetOwner(IHSVWheelOwner* owner) { m_pOwner = owner; }
    int GetOwnerKind() const { return m_nOwnerKind; }

    // Places the wheel, loads the skin, cuts the window to it and makes the markers; FALSE when a
    // marker cannot be made.
    BOOL Create(const QPoint& topLeft);

    // The disc drawn to the wheel's geometry: hue round the centre (89, 89), saturation outwards
    // to radius 90, black outside.
    static QImage DrawSkin();

    // One point per table entry from the owner's table; the markers onto the curve's ends.
    void CalcCurvePts();
    void MoveMarker();
    void DrawXORCurve();
    void SetStartMarkerPos();
    void SetEndMarkerPos();

    const std::vector<QPoint>& GetCurvePoints() const { return m_curve; }
    CMarkerWnd* GetStartMarker() const { return m_pStartMarker; }
    CMarkerWnd* GetEndMarker() const { return m_pEndMarker; }
    const QImage& GetSkin() const { return m_skin; }
    bool IsDraggingStart() const { return m_bDraggingStart; }
    bool IsDraggingEnd() const { return m_bDraggingEnd; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Converts the marker's position into a colour of the end it stands for.
    void UpdateHSValues(const CMarkerWnd& marker, int end);
    void PlaceMarker(CMarkerWnd& marker, double hue, double saturation);
    void Publish();
    void EndDrag();

    int m_nOwnerKind = kHSVDialog;
    IHSVWheelOwner* m_pOwner = nullptr;
    CMarkerWnd* m_pStartMarker = nullptr;   // children, owned by the widget tree
    CMarkerWnd* m_pEndMarker = nullptr;
    bool m_bDraggingStart = false;
    bool m_bDraggingEnd = false;
    QPoint m_dragOffset;                    // from the pointer to the marker's corner
    QImage m_skin;
    std::vector<QPoint> m_curve;
};
