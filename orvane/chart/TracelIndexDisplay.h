#pragma once
// Plots the lines of a data page: one curve per line, or a spread subset when the page has many,
// thinned to a few points per pixel column when there are more points than pixels. The
// histograms of the colour-mapping page, the analysis image windows and the image settings use
// it. User-interface thread only.

#include <vector>

#include "orvane/chart/TracelDisplay.h"

class CKyvPage;

// The values of one curve.
struct tagSImageDataInfo {
    int nCount = 0;               // number of values
    std::vector<double> pData;    // the line's raw values, before the Z scale
    std::vector<double> pBuffer;  // a second buffer of the analyses (the processed values); not filled here
    int nLineIndex = 0;           // the page line that the curve shows
    int nCurveIndex = 0;          // the curve the record belongs to; -1 for the slot of an average curve
    float fXOffset = 0.0f;        // X of the first value; processing that drops values shifts it
};

class CTracelIndexDisplay : public CTracelDisplay {
public:
    // Curve limit modes: at most 20, 10 or 5 curves; any other value one curve per line.
    static constexpr int kLimitModeCounts[] = {20, 10, 5};
    static constexpr COLORREF kIndexBackground = 0x7D7D7D;

    // Plots the page (not owned; it must outlive the display or the next call) with the curves
    // that the limit mode allows; with bUpdate the curves take the page's values, with bUpdate
    // and bDraw and a painter the view is drawn. -1 for a null page.
    int CreateIndexCurve(CKyvPage* pPage, QPainter* pDC, const RECT& rect, int nLimitMode, BOOL bUpdate, BOOL bDraw);
    // Takes each curve's line into its data, reports the ranges and makes the points; -1 without
    // a page.
    int UpdateDisplayData();
    // Device points of every curve from its data, for line, histogram and sequential pages.
    void GenerateCoordsFromData() override;

    const tagSImageDataInfo* GetDataInfo(int nIndex) const;
    int GetLimitMode() const { return m_nLimitMode; }

private:
    // Lines that hold curve values: a page of X and Y values keeps its X values in line 0.
    int ValueLineCount() const;
    int FirstValueLine() const;
    // Copies the line's values, from the 32-bit data when the page has them, else from its
    // floats; false, values untouched, when the page holds neither for the whole line.
    bool ReadLine(int nLine, std::vector<double>& values) const;

    CKyvPage* m_pPage = nullptr;   // not owned
    std::vector<tagSImageDataInfo> m_DataInfo;   // one per curve, same index
    int m_nLimitMode = 0;
    int m_nLines = 0;    // of the page
    int m_nPoints = 0;   // per line
};
