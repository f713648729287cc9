#pragma once
// The colour-scale bar of the analysis image window, on the image's right: the colours of the Z
// range from low (bottom) to high with ticks at a round physical step and the Z unit in the
// title. It draws from copies of the window's colour table and contrast. User-interface thread
// only.

#include <array>
#include <string>

#include <QWidget>

#include "platform/WinTypes.h"
#include "qmvfileformat/ColorRecords.h"
#include "zam/TWin.h"

class CColorScaleBarDlg : public QWidget, public CTWin {
public:
    static constexpr UINT IDD = 6000;
    static constexpr int kWidth = 90;

    explicit CColorScaleBarDlg(QWidget* parent = nullptr);

    // The table, contrast, physical Z range (low, high) and Z unit of the window (copied).
    void SetScale(const std::array<RGBQUAD, 256>& colors, int colorCount, const tagSContrast& contrast, float low,
                  float high, const std::wstring& unit, COLORREF background);
    // "Z Range[  %s  ]".
    std::wstring Title() const;
    // The tick labels ("%.1f" below a step of 1 in the shown unit, else "%.0f") with their
    // fraction of the range from the bottom.
    std::vector<std::pair<float, std::wstring>> Ticks(int columnHeight) const;
    // Draws the column into barRect and the title into titleRect (screen, clipboard, export).
    void PrintColorScale(QPainter& painter, const QRect& barRect, const QRect& titleRect) const;
    // The colour of a fraction of the range (0 the bottom), as the column shows it.
    QRgb ColorAt(float fraction) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<RGBQUAD, 256> m_colors{};
    int m_nColors = 0;
    tagSContrast m_contrast;
    float m_fLow = 0.0f;
    float m_fHigh = 0.0f;
    std::wstring m_strUnit;
    COLORREF m_background = 0xFFFFFF;
};
