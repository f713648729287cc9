#pragma once
// The "Curve Attributes" dialog: style, width, colour and visibility of any number of curves,
// four rows at a time with a scroll bar over the pages. The caller sizes it (SetLineCount), copies
// the formats (SetXYPlotFormat) and the visibility array in, sets the visibility-locked flag, and
// after OK takes both back; edits go to a working copy that OK makes the dialog's formats and
// Cancel drops. The last visible curve cannot be hidden. User-interface thread only.

#include <array>
#include <span>
#include <vector>

#include "orvane/chart/XYDialogPages.h"
#include "orvane/controls/DialogBody.h"
#include "orvane/foundation/CurveAttrib.h"

class CColorButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;

class CXYPlotFormatDlg : public CDialogBody {
public:
    static constexpr int kTemplateId = 7894;
    static constexpr std::array<int, 4> kLabelIds = {8601, 8602, 8603, 8604};
    static constexpr std::array<int, 4> kColorIds = {8605, 8606, 8607, 8608};
    static constexpr std::array<int, 4> kStyleIds = {8609, 8610, 8611, 8612};
    static constexpr std::array<int, 4> kWidthIds = {8613, 8614, 8615, 8616};
    static constexpr std::array<int, 4> kVisibleIds = {9567, 9568, 9569, 9570};
    static constexpr int kScrollBarId = 8617;
    static constexpr int kStyleCount = 5;   // solid, dash, dot, dash-dot, dash-dot-dot
    static constexpr int kWidthCount = 5;   // 0 to 4

    explicit CXYPlotFormatDlg(QWidget* parent = nullptr);
    ~CXYPlotFormatDlg() override;

    // Sizes the formats and the working copy for n curves rounded up to whole pages of four rows
    // and the visibility array for n; pages ceil(n / 4), the current page kept within them. The
    // same n again changes nothing; a negative count is taken as 0.
    void SetLineCount(int n);
    int GetLineCount() const { return m_nLineCount; }
    // Copies the first line-count formats (fewer when fewer are given) in and into the working copy.
    void SetXYPlotFormat(std::span<const tagCurveAttrib> attributes);
    // While set, the visibility boxes stay disabled.
    void SetVisibilityLocked(BOOL locked) { m_bVisibilityLocked = locked; }
    void SetCaption(const std::wstring& caption) { setWindowTitle(QString::fromStdWString(caption)); }

    BOOL OnInitDialog() override;
    // The rows of the current page from the working copy.
    void ShowPage();
    // The shown rows into the working copy and the visibility array; false when a row cannot be read.
    bool StoreRows();
    void OnOK() override;
    void OnVScroll(UINT code);
    // A visibility box of a row was clicked.
    void OnVisibleClicked(int row);
    BOOL OnHelpInfo(int contextType, int controlId);

    QWidget* GetControl(int id) const { return xy_dialog_pages::FindControl(*this, id); }
    const SXYDialogPages& GetPages() const { return m_pages; }
    int GetVisibleCount() const { return m_nVisibleCount; }

    std::vector<tagCurveAttrib> m_aCurveAttrib;   // the dialog's formats: the accepted ones after OK
    std::vector<int> m_aLineValue;                // visibility, one per curve (1 shown)
    int m_nGraphKind = 0;

private:
    struct SRow {
        QLabel* pLabel = nullptr;   // children of the dialog
        QComboBox* pWidth = nullptr;
        QComboBox* pStyle = nullptr;
        CColorButton* pColor = nullptr;
        QCheckBox* pVisible = nullptr;
    };

    void BuildControls();

    int m_nLineCount = 0;
    std::vector<tagCurveAttrib> m_aWorkAttrib;
    SXYDialogPages m_pages;
    BOOL m_bVisibilityLocked = FALSE;
    int m_nVisibleCount = 0;
    std::array<SRow, SXYDialogPages::kRows> m_rows;
    QScrollBar* m_pScrollBar = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
