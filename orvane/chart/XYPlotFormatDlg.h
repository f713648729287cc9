#pragma once
// The "Curve Attributes" dialog of one plot of a static graph, in the form its callers use so
// far: it carries the plot's per-line attributes and values in and the accepted ones out, and
// runs through the dialogs in place. User-interface thread only.

#include <span>
#include <vector>

#include "orvane/controls/DialogBody.h"
#include "orvane/foundation/CurveAttrib.h"

class CXYPlotFormatDlg : public CDialogBody {
public:
    static constexpr int kTemplateId = 7894;

    explicit CXYPlotFormatDlg(QWidget* parent = nullptr);

    // Sizes the per-line arrays: attribute records for n lines rounded up to a multiple of 4
    // (whole pages of rows), one value per line. A negative count is taken as 0.
    void SetLineCount(int n);
    int GetLineCount() const { return m_nLineCount; }
    // Copies the first line-count records of attributes in (fewer when fewer are given).
    void SetXYPlotFormat(std::span<const tagCurveAttrib> attributes);

    std::vector<tagCurveAttrib> m_aCurveAttrib;   // the accepted records after OK
    std::vector<int> m_aLineValue;                // one per line, filled by the caller
    int m_nGraphKind = 0;

private:
    int m_nLineCount = 0;
};
