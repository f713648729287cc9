#pragma once
// The axes and the axis label of the page graphs. The axes draw their ticks and grid with units,
// SI prefixes and an offset for ranges far from zero, on linear or logarithmic scales; the Y axis
// keeps the data mode and AC mode its curves are read through and writes its curves as an ASCII
// listing. The label shortens its text with "..." to the space it has. User-interface thread only.

#include <string>
#include <vector>

#include "orvane/chart/ChartAxis.h"
#include "orvane/pagegraph/KyvPageCurveData.h"

class CAsciiListingFile;
class CKyvPageCurveGroup;
class QFontMetrics;

// One tick of a page axis: its pixel along the axis, and its label (empty: no label).
struct SKyvAxisTick {
    int nPixel = 0;
    std::wstring strLabel;
    int nLogStep = 0;   // 1 to 5 for k x 2 x 10^t on a logarithmic axis, 0 on a linear one
};

// What an axis draws for a range: its title (text, prefixed unit and offset) and its ticks.
struct SKyvAxisDivisions {
    std::wstring strTitle;
    std::wstring strOffsetText;   // "0.00" without an offset
    float fIncrement = 0.0F;
    float fFactor = 1.0F;
    std::wstring strPrefixedUnit;
    std::vector<SKyvAxisTick> ticks;
};

class CKyvPageChartAxisLabel : public CChartAxisLabel {
public:
    // Shortens text with "..." at its end until it fits the label's width (its height for the
    // vertical labels of the Y axes), measured in the label's font, and keeps it for drawing.
    void SetDrawLabelText(const std::wstring& text);
    // The shortened text, or the plain text while there is none.
    void GetDrawLabelText(std::wstring* text) const override;

    // The longest prefix of text that fits width pixels when "..." follows it (text itself when
    // it fits whole).
    static std::wstring ShortenToWidth(const std::wstring& text, const QFontMetrics& metrics, int width);

private:
    std::wstring m_strDrawText;
};

class CKyvPageChartXAxis : public CChartAxis {
public:
    static constexpr int MIN_TICK_PIXELS = 20;

    // The tick increment of the data-file library; the prefixed unit is the plain unit when the
    // library leaves it empty.
    static float LinePhysInc(float range, int pixels, int minPixels, float& factor, const std::wstring& unit,
                             std::wstring& prefixedUnit);

    void DrawGrid(CTGraphics& dc, const RECT& rect, const CChartCurve::SUpdateDataRange& update) override;
    void DrawDivision(CTGraphics& dc, const CChartCurve::SUpdateDataRange& update) override;
    using CChartAxis::DrawDivision;
    using CChartAxis::DrawGrid;

    // The title and ticks for the range min..max over the axis strip; metrics measure the tick
    // labels of a logarithmic axis.
    SKyvAxisDivisions GetDivisions(float min, float max, const QFontMetrics& metrics) const;
};

class CKyvPageChartYAxis : public CChartYAxis, public IKyvPageAxisModes {
public:
    static constexpr int MIN_TICK_PIXELS_LINEAR = 30;
    static constexpr int MIN_TICK_PIXELS_LOG = 40;
    static constexpr int DATA_MODE_DOS = 5;

    CKyvPageChartYAxis();

    void DrawGrid(CTGraphics& dc, const RECT& rect, const CChartCurve::SUpdateDataRange& update) override;
    void DrawDivision(CTGraphics& dc, const CChartCurve::SUpdateDataRange& update) override;
    using CChartYAxis::DrawDivision;
    using CChartYAxis::DrawGrid;
    SKyvAxisDivisions GetDivisions(float min, float max, const QFontMetrics& metrics);

    // Store the mode, mark every curve's Y data modified and update the display.
    void SetDataMode(int& mode, int& points);
    void SetACDCMode(int& mode);
    void GetDataMode(int& mode, int& points) const;
    void SetThresholdValue(float threshold) { m_fThreshold = threshold; }
    // Appends the data mode's suffix to a Y unit with the X axis label's unit; 0 without that label.
    int ModifyUnit(std::wstring& unit) const;

    // The axis's curve groups as listing sections; all takes hidden curves in and lists the mean
    // of all curves. The raw form lists the pages' own values.
    void ExportToAscii(CAsciiListingFile& file, int all);
    void RawExportToAscii(CAsciiListingFile& file, int all);

    void SetChannelIndex(int channel) { m_nChannelIndex = channel; }
    int GetChannelIndex() const { return m_nChannelIndex; }
    const std::wstring& GetTitleText() const { return m_strTitleText; }

    int GetDataMode() const override { return m_nDataMode; }
    int GetDataModePoints() const override { return m_nModePoints; }
    int GetAcMode() const override { return m_nAcMode; }
    float GetThresholdValue() const override { return m_fThreshold; }

private:
    void MarkCurvesModified();
    // Heading lines and the DATA TABLE line shared by both listings.
    void WriteSectionStart(CAsciiListingFile& file, int number, CKyvPage& page) const;

    int m_nDataMode = 0;
    int m_nModePoints = 0;
    int m_nChannelIndex = -1;   // the window channel the axis shows
    int m_nAcMode = 0;
    std::wstring m_strTitleText;   // the label text last used for the title
    float m_fThreshold = 0.0F;     // of the density-of-states mode
};
