#pragma once
// The API-scale bar of the analysis image window: for an image recorded while a DAC output was
// swept line by line, the voltage of each scan line along the image, on the image's left. The
// voltages come from the page's API record (CalculateAPIVoltAry). User-interface thread only.

#include <string>
#include <vector>

#include <QWidget>

#include "zam/TWin.h"

class CKyvPage;
struct tagSAPIInfo;
struct tagSAPIInfoFixed;

// The frame's voltage per line, its unit text and the bar width the labels need.
struct SAPIVoltages {
    std::vector<float> values;
    std::wstring unit;
    int barWidth = 0;
};

// The sweep's value of each of the lines (before the unit factor): lines ÷ 2^k values, rising,
// falling, rising then falling or falling then rising between b and a, as (value − offset) ÷ gain.
std::vector<float> APIVoltagesOfSweep(const tagSAPIInfoFixed& info, int pixelLines);
// The page's voltages in a round unit with the bar width; false (nothing computed) for a page
// without an API record or with its suppress flag set.
bool CalculateAPIVoltAry(const CKyvPage& page, SAPIVoltages& voltages);
// "NO CONNECTION", "DAC 1A", "DAC 2A", "DAC 1B" or "DAC 2B" from the record's DAC selection.
std::wstring APIDacName(const tagSAPIInfoFixed& info);

class CAPIScaleBarDlg : public QWidget, public CTWin {
public:
    static constexpr UINT IDD = 9650;
    static constexpr QRgb kBackground = 0xFFC0C0C0;
    static constexpr int kLabelSpacing = 20;

    explicit CAPIScaleBarDlg(QWidget* parent = nullptr);

    // What the bar shows: the voltages (copied), the DAC name, and where the first and the last
    // line lie along the bar (from the image's corners through the display transform).
    void SetVoltages(const SAPIVoltages& voltages, const std::wstring& dacName);
    void CalculateAPIScaleRect(int firstLineY, int lastLineY);
    const SAPIVoltages& GetVoltages() const { return m_voltages; }
    // The title "API %s Output [ %s ]".
    std::wstring Title() const;
    // The labels "%.2f" at a power-of-ten step, no closer than about 20 pixels.
    std::vector<std::pair<int, std::wstring>> Labels() const;
    // Draws the bar into the rectangle (screen, clipboard and export).
    void DrawScales(QPainter& painter, const QRect& bar) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SAPIVoltages m_voltages;
    std::wstring m_strDac;
    int m_nFirstY = 0;
    int m_nLastY = 0;
};
