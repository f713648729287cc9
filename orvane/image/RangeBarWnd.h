#pragma once
// The range bars of the colour editors and the real-time image display: a vertical bar with a
// band between two positions that the user drags, drawn as a plain data band or as the colour
// table stretched over the band; and the colour scale bar, which shows a colour table through a
// contrast mapping.

#include <string>
#include <utility>

#include <QImage>
#include <QWidget>

#include "platform/WinTypes.h"
#include "qmvfileformat/ColorRecords.h"
#include "zam/TWin.h"

class CRangeBarWnd : public QWidget, public CTWin {
public:
    static constexpr int kDataScale = 0;
    static constexpr int kColorScale = 1;
    static constexpr UINT kBandMovedCode = 1000;      // notification to the parent after a drag step
    static constexpr COLORREF kBackground = 0x00FF00;  // green
    static constexpr COLORREF kBandColour = 0xFF0000;  // blue
    static constexpr COLORREF kBelowBand = 32000;      // dark green
    static constexpr UINT kPanCursor = 8027;

    explicit CRangeBarWnd(QWidget* parent = nullptr);

    void SetType(int type);
    int GetType() const { return m_nType; }
    // Fractions of the height from the top; the band lies between 1 - upper and 1 - lower.
    void SetPositions(double upper, double lower);
    double GetUpperPos() const { return m_fUpperPos; }
    double GetLowerPos() const { return m_fLowerPos; }
    // Not owned; must outlive the bar or be reset.
    void SetColorTable(const RGBQUAD* pTable, int nColors);
    void SetID(UINT id) { m_nID = id; }
    UINT GetID() const { return m_nID; }

    // "Data Range" for the data scale, "CTColor Scale" otherwise.
    virtual std::wstring GetToolTipText() const;
    virtual void DrawDataScale();
    virtual void DrawColorScale();
    // Redraws the picture for the type and repaints.
    virtual void UpdateDisplay();

    // What the bar shows, as last drawn.
    const QImage& GetPicture() const { return m_memory; }
    // The band's pixel rows [top, bottom) for the present height.
    int BandTop() const;
    int BandBottom() const;
    bool IsToolTipShown() const { return m_bToolTipShown; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // The memory picture, the client size (remade by UpdateDisplay), white at first.
    QImage& Memory() { return m_memory; }
    const RGBQUAD* ColorTable() const { return m_pColorTable; }
    int ColorCount() const { return m_nColors; }

private:
    void ShowToolTip(const QPoint& globalPos);

    int m_nType = kColorScale;
    double m_fUpperPos = 0.2;
    double m_fLowerPos = 0.5;
    const RGBQUAD* m_pColorTable = nullptr;
    int m_nColors = 0;
    UINT m_nID = 0;
    QImage m_memory;
    bool m_bDragging = false;
    int m_nDragY = 0;               // the pointer's row at the last drag step
    bool m_bToolTipShown = false;
};

// The colour scale of a contrast mapping: column i shows the table colour that the display
// processor maps the fraction i / width to.
class CColorScaleBarWnd : public CRangeBarWnd {
public:
    explicit CColorScaleBarWnd(QWidget* parent = nullptr);

    // Neither is owned; both must outlive the bar or be reset.
    void SetColorTable(const RGBQUAD* pTable, int nColors);
    void SetContrast(const tagSContrast* pContrast) { m_pContrast = pContrast; }
    void SetToolTipText(std::wstring text) { m_strToolTip = std::move(text); }

    std::wstring GetToolTipText() const override { return m_strToolTip; }
    void DrawColorScale() override;

private:
    const RGBQUAD* m_pTable = nullptr;
    int m_nTableColors = 0;
    const tagSContrast* m_pContrast = nullptr;
    std::wstring m_strToolTip;
};
