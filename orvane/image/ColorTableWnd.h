#pragma once
// The small windows of the colour editors: the colour-table strip, the value ramp of one hue and
// the draggable marker.

#include <QImage>
#include <QWidget>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

// What a colour editor tells its strip: the table for a source (1 the HSV dialog, 2 the image
// colour dialog, 3 the colour-wheel page) and its number of entries; null when it has none.
class IColorTableOwner {
public:
    virtual ~IColorTableOwner() = default;
    virtual const RGBQUAD* GetOwnerColorTable(int source, int& count) const = 0;
};

// The owner's current colour table as horizontal lines, the first entry at the bottom.
class CColorTableWnd : public QWidget, public CTWin {
public:
    explicit CColorTableWnd(QWidget* parent = nullptr, int source = 1);

    void SetSource(int source) { m_nSource = source; }
    int GetSource() const { return m_nSource; }

    // The table of the nearest owner above, drawn one row per entry, entry i at row count - 1 - i,
    // as wide as the window; null without owner or table.
    QImage RenderTable() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nSource = 1;
};

// A vertical value ramp of one hue and saturation: black at the top, the full colour at the bottom.
class CVALWnd : public QWidget, public CTWin {
public:
    static constexpr int kStart = 1;
    static constexpr int kEnd = 2;

    explicit CVALWnd(QWidget* parent = nullptr);

    void SetHueSat(double hue, double saturation);
    double GetHue() const { return m_dHue; }
    double GetSaturation() const { return m_dSat; }
    // Which end of the table the ramp edits.
    void SetEnd(int end) { m_nEnd = end; }
    int GetEnd() const { return m_nEnd; }

    // Draws the ramp over the whole window.
    void HSVtoRGB(QPainter& dc) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_dHue = 0.0;
    double m_dSat = 1.0;
    int m_nEnd = kStart;
};

// An 11 x 11 marker with white see-through. Its parent drags it: a left press reaches the parent
// with the point in screen coordinates, a release with the point in the marker's own.
class CMarkerWnd : public QWidget, public CTWin {
public:
    static constexpr int kSize = 11;
    static constexpr COLORREF kSeeThrough = 0xFFFFFF;

    explicit CMarkerWnd(QWidget* parent = nullptr);

    // "<id>.png" in the skin folder beside the program, else the marker drawn here; TRUE.
    BOOL LoadMarkerBitmap(UINT id);
    void SetBitmap(const QImage& bitmap) { m_bitmap = bitmap; update(); }
    const QImage& GetBitmap() const { return m_bitmap; }
    UINT GetResourceID() const { return m_nResourceID; }
    void SetTransparent(bool transparent) { m_bTransparent = transparent; update(); }
    bool IsTransparent() const { return m_bTransparent; }

    // A small black diamond on white.
    static QImage DefaultMarker();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_bitmap;
    UINT m_nResourceID = 0;
    bool m_bTransparent = true;
};
