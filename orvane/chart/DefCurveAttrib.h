#pragma once
// The default curve attributes dialog: pen style, pen width and colour of a list of curve
// attributes (the display library's 20 defaults), four at a time with a scroll bar. The caller
// fills the records before DoModal and reads them after OK. User-interface thread only.

#include <array>
#include <span>
#include <vector>

#include "orvane/chart/XYDialogPages.h"
#include "orvane/controls/DialogBody.h"
#include "orvane/foundation/CurveAttrib.h"
#include "orvane/foundation/Help.h"

class CColorButton;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;

class CDefCurveAttrib : public CDialogBody {
public:
    static constexpr int kTemplateId = 8939;
    static constexpr std::array<int, 4> kNumberIds = {8601, 8602, 8603, 8604};
    static constexpr std::array<int, 4> kColorIds = {8605, 8606, 8607, 8608};
    static constexpr std::array<int, 4> kStyleIds = {8609, 8610, 8611, 8612};
    static constexpr std::array<int, 4> kWidthIds = {8613, 8614, 8615, 8616};
    static constexpr int kScrollBarId = 8617;
    static constexpr int kStyleCount = 6;   // GDI pen styles 0 solid .. 5 none, by list index
    static constexpr int kWidthCount = 11;  // widths 0 .. 10, by list index

    explicit CDefCurveAttrib(QWidget* parent = nullptr);
    ~CDefCurveAttrib() override;

    // n fresh records when n differs from the count; 0 and negative counts are refused (a
    // dialog without lines has no page) and the count stays.
    void SetLineCount(int n);
    int GetLineCount() const { return m_pages.nCount; }
    std::span<tagCurveAttrib> GetCurveAttrib() { return m_aCurveAttrib; }

    // Initialises and runs the dialog through the dialogs in place; IDCANCEL without a dialog
    // when there are no lines.
    int DoModal() override;

    BOOL OnInitDialog() override;
    // The rows of the current page from the records; 0 when there are none.
    int ReinitializeDlgCtrls();
    // The rows of the current page back into the records; 0 when there are none.
    int UpdateDlgInfo();
    void OnOK() override;
    void OnVScroll(UINT code, UINT pos, QScrollBar* bar);
    BOOL OnHelpInfo(int contextType, int controlId);

    QWidget* GetControl(int id) const { return xy_dialog_pages::FindControl(*this, id); }
    const SXYDialogPages& GetPages() const { return m_pages; }

private:
    struct SRow {
        QLabel* pNumber = nullptr;   // children of the dialog
        CColorButton* pColor = nullptr;
        QComboBox* pStyle = nullptr;
        QComboBox* pWidth = nullptr;
    };

    static std::vector<SHelpTopic> HelpTopics();
    void BuildControls();

    std::vector<tagCurveAttrib> m_aCurveAttrib;
    SXYDialogPages m_pages;
    bool m_bInitialized = false;
    std::array<SRow, SXYDialogPages::kRows> m_rows;
    QScrollBar* m_pScrollBar = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
