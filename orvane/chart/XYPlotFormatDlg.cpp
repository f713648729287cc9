#include "orvane/chart/XYPlotFormatDlg.h"

#include <algorithm>


CXYPlotFormatDlg::CXYPlotFormatDlg(QWidget* parent) : CDialogBody(parent)
{
    setWindowTitle(QStringLiteral("Curve Attributes"));
    setProperty("templateId", kTemplateId);
}

void CXYPlotFormatDlg::SetLineCount(int n)
{
    m_nLineCount = std::max(n, 0);
    m_aCurveAttrib.assign(static_cast<size_t>((m_nLineCount + 3) / 4 * 4), tagCurveAttrib{});
    m_aLineValue.assign(static_cast<size_t>(m_nLineCount), 0);
}

void CXYPlotFormatDlg::SetXYPlotFormat(std::span<const tagCurveAttrib> attributes)
{
    const size_t n = std::min(attributes.size(), static_cast<size_t>(m_nLineCount));
    std::copy_n(attributes.begin(), n, m_aCurveAttrib.begin());
}
