#pragma once
// The section profile of the image window's section panel: one curve of values against their
// index on a grey background, with a horizontal and a vertical label in cyan boxes.
// User-interface thread only.

#include <span>
#include <string>
#include <vector>

#include "orvane/chart/TracelDisplay.h"

class CTracelSection : public CTracelDisplay {
public:
    static constexpr COLORREF kBackground = 0x7D7D7D;   // RGB(125, 125, 125)
    static constexpr COLORREF kLabelBox = 0xFFFF00;     // RGB(0, 255, 255)

    CTracelSection() = default;

    // The one curve of the values over rect, drawn on dc: 0, or -1 without values.
    int CreateSectionCurve(QPainter& dc, const RECT& rect, std::span<const float> values);
    // The Y range from the values, then the curve's points.
    void UpdateDisplayData();
    void GenerateCoordsFromData() override;
    // The view port, both axes and the curve; a drawing failure is told and gives -1.
    int DrawGraphView(QPainter& dc, const RECT& rect);
    // The labels in their boxes: the horizontal one at rect's bottom right, the vertical one at
    // its top left. An empty label draws nothing.
    void DrawHorizLabel(QPainter& dc, const RECT& rect);
    void DrawVertLabel(QPainter& dc, const RECT& rect);

    void SetHorizLabel(const std::wstring& label) { m_strHorizLabel = label; }
    void SetVertLabel(const std::wstring& label) { m_strVertLabel = label; }
    const std::vector<POINT>& GetPoints() const;

private:
    std::vector<float> m_Values;
    std::wstring m_strHorizLabel;
    std::wstring m_strVertLabel;
};
