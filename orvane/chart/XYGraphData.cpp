/*
 * Resets curves and curve groups to their declared defaults and passes axis unit strings in and
 * out, ignoring a null target and treating a missing curve as one with an empty unit.
 */
#include "orvane/chart/XYGraphData.h"

void CCurve::ReInitialize()
{
    m_Points = {};
    m_YAxis = CAxis{};
    m_Attrib = tagCurveAttrib{};
    m_bVisible = 1;
    m_bSelected = 1;
    m_bYAutoScale = 1;
}

void CCurveGroup::ReInitialize()
{
    m_nPrimaryYAxis = 0;
    m_nSecondaryYAxis = -1;
    m_bXAutoScale = 1;
    m_nDisplayMode = kPaired;
    m_crBackground = kDefaultBackground;
    // Destroys the curves, so pointers obtained earlier from GetCurve dangle after this.
    m_Curves.clear();
    m_strTitle.clear();
    m_XAxis = CAxis{};
}

void CCurveGroup::GetXDataUnit(std::wstring* pUnit) const
{
    if (pUnit != nullptr)
        *pUnit = m_XAxis.m_strUnit;
}

void CCurveGroup::SetYDataUnit(int nIndex, const std::wstring& unit)
{
    if (CCurve* curve = GetCurve(nIndex))
        curve->m_YAxis.m_strUnit = unit;
}

void CCurveGroup::GetYDataUnit(std::wstring* pUnit, int nIndex) const
{
    if (pUnit == nullptr)
        return;
    const CCurve* curve = GetCurve(nIndex);
    *pUnit = curve != nullptr ? curve->m_YAxis.m_strUnit : std::wstring{};
}
