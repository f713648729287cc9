#pragma once
// The data of a small XY plot: an axis with its shown and data ranges, a curve of device points
// with its own Y axis and attributes, and the group of curves that share one X axis.

#include <memory>
#include <string>
#include <vector>

#include "orvane/foundation/CurveAttrib.h"
#include "platform/WinTypes.h"

class CAxis {
public:
    static constexpr int kDefaultDivCount = 100;

    virtual ~CAxis() = default;

    int m_nDivCount = kDefaultDivCount;   // the most divisions tried before fitting them to the space
    double m_dDispMin = 0.0;
    double m_dDispMax = 10.0;
    double m_dDataMin = 0.0;
    double m_dDataMax = 100.0;
    double m_dBarBase = 0.0;   // where the bars of the XY graph window rise from
    BOOL m_bFirstUpdate = 1;   // the next range report replaces the data range instead of widening it
    std::wstring m_strTitle;
    std::wstring m_strUnit;
};

class CCurve {
public:
    virtual ~CCurve() = default;

    // Frees the points and restores the defaults below.
    void ReInitialize();

    std::vector<POINT> m_Points;   // device coordinates
    CAxis m_YAxis;                 // title and unit of the curve's Y data live here
    tagCurveAttrib m_Attrib;
    BOOL m_bVisible = 1;
    BOOL m_bSelected = 1;   // the graph windows average and export only selected curves
    BOOL m_bYAutoScale = 1;
};

class CCurveGroup {
public:
    static constexpr int kOverlay = 0;   // all curves in one frame against the primary and secondary Y axis
    static constexpr int kPaired = 2;    // curves 2k and 2k + 1 share their Y range and Y title
    static constexpr COLORREF kDefaultBackground = 0xF0F0F0;

    CCurveGroup() = default;
    CCurveGroup(const CCurveGroup&) = delete;
    CCurveGroup& operator=(const CCurveGroup&) = delete;
    virtual ~CCurveGroup() = default;

    // Restores the defaults below, frees the curves and empties the title.
    void ReInitialize();

    void SetXDataUnit(const std::wstring& unit) { m_XAxis.m_strUnit = unit; }
    void GetXDataUnit(std::wstring* pUnit) const;
    // An index outside the list changes nothing.
    void SetYDataUnit(int nIndex, const std::wstring& unit);
    // An index outside the list gives an empty unit.
    void GetYDataUnit(std::wstring* pUnit, int nIndex) const;

    int GetCurveCount() const { return static_cast<int>(m_Curves.size()); }
    bool HasCurve(int nIndex) const { return nIndex >= 0 && nIndex < GetCurveCount(); }
    // Null for an index outside the list.
    CCurve* GetCurve(int nIndex) { return HasCurve(nIndex) ? m_Curves[static_cast<size_t>(nIndex)].get() : nullptr; }
    const CCurve* GetCurve(int nIndex) const
    {
        return HasCurve(nIndex) ? m_Curves[static_cast<size_t>(nIndex)].get() : nullptr;
    }

    int m_nPrimaryYAxis = 0;     // curve index
    int m_nSecondaryYAxis = -1;  // curve index, -1 none
    BOOL m_bXAutoScale = 1;
    int m_nDisplayMode = kPaired;   // other values are drawn by derived displays
    COLORREF m_crBackground = kDefaultBackground;
    std::vector<std::unique_ptr<CCurve>> m_Curves;
    std::wstring m_strTitle;
    CAxis m_XAxis;
};
