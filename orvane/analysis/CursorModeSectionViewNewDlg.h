#pragma once
// The section-view panel of the analysis image window (cursor mode 3): the section line's label,
// the points across it, its colour, the line mode (free, horizontal, vertical), the section and
// clear buttons, the history of a horizontal line, and the preview of the line's profile.
// The frame's panel column owns it. User-interface thread only.

#include <string>
#include <vector>

#include <QWidget>

#include "orvane/foundation/PrivateMessage.h"
#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CColorButton;
class CCursorModeSectionViewDisplayWnd;
class CImageMDIChildFrm;
class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

// One section line: page pixels, points across, colour, label and the profile along it.
struct tagSectionViewCMLineParams {
    int nStartX = 0;
    int nEndX = 0;
    int nStartY = 0;
    int nEndY = 0;
    int nPointsAcross = 1;       // 1, 5, 9 or 25
    COLORREF clrLine = 0xFF0000;
    std::wstring strLabel;
    std::vector<float> profile;
    std::wstring strXAxis;
    std::wstring strYAxis;
};

class CCursorModeSectionViewNewDlg : public QWidget, public CTWin, public IPrivateMessageReceiver {
public:
    static constexpr UINT IDD = 26;
    static constexpr UINT IDC_LABEL = 8753;
    static constexpr UINT IDC_POINTS = 8571;
    static constexpr UINT IDC_OTHER = 9514;
    static constexpr UINT IDC_HORIZONTAL = 9515;
    static constexpr UINT IDC_VERTICAL = 9516;
    static constexpr UINT IDC_SECTION = 8128;
    static constexpr UINT IDC_CLEAR = 8570;
    static constexpr UINT IDC_SHOW_HISTORY = 1080;
    static constexpr UINT IDC_DUAL_SCAN = 8853;
    static constexpr UINT IDC_RELATED_SCALE = 8854;
    static constexpr UINT IDS_NO_SECTION_LINE = 30037;

    explicit CCursorModeSectionViewNewDlg(CImageMDIChildFrm& frame, QWidget* parent = nullptr);

    // The line's points across and colour to the controls, the line to the preview.
    void Initialise(const tagSectionViewCMLineParams& line);
    // 0 free, 1 horizontal, 2 vertical, from the radio buttons.
    int GetMode() const;
    void SetLineMode(int mode);
    void OnSelchangeCrossSectionPointsCombo();
    // The label of the next section: typed, chosen, or the next letter "A" to "Z" and round again;
    // empty (and told) without a line.
    std::wstring OnSectionButton();
    void OnClearButton();
    void OnHorizontalButton();
    void OnVerticalButton();
    void OnOtherButton();
    // Show History for a page with history and a horizontal line only.
    void EnableShowHistoryButton();
    // The page pixels of the line's image row: row · w to row · w + w − 1, row = min(y, h − 1).
    bool HistoryPixels(int& first, int& last) const;
    void OnSectionViewShowHistory();
    // The line from the frame: the preview draws its profile.
    void SetSectionViewCursorModeValues(const tagSectionViewCMLineParams& line);
    const tagSectionViewCMLineParams& GetLine() const { return m_line; }

    // Session restore.
    std::wstring GetSectionViewLabel() const;
    void SetSectionViewLabel(const std::wstring& label);
    void SetSectionViewColor(COLORREF colour);
    COLORREF GetSectionViewColor() const;
    int GetCrossSectionPoints() const { return m_line.nPointsAcross; }
    // The dual-scan and related-pages checks.
    BOOL GetDualScan() const;
    BOOL GetRelatedPages() const;
    void SetDualScan(BOOL on);
    void SetRelatedPages(BOOL on);
    // The colour button's choice: the view draws the line in it.
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void SetCrossSectionPoints(int points);

    QComboBox* GetLabelCombo() const { return m_pLabel; }
    QComboBox* GetPointsCombo() const { return m_pPoints; }
    QPushButton* GetButton(UINT id) const;
    QRadioButton* GetRadio(int mode) const;
    CCursorModeSectionViewDisplayWnd* GetPreview() const { return m_pPreview; }

private:
    CImageMDIChildFrm& m_frame;
    tagSectionViewCMLineParams m_line;
    wchar_t m_nextLabel = L'A';
    QComboBox* m_pLabel = nullptr;   // Qt children
    QComboBox* m_pPoints = nullptr;
    CColorButton* m_pColor = nullptr;
    QRadioButton* m_pModes[3] = {};
    QPushButton* m_pSection = nullptr;
    QPushButton* m_pClear = nullptr;
    QPushButton* m_pHistory = nullptr;
    QCheckBox* m_pDualScan = nullptr;
    QCheckBox* m_pRelatedScale = nullptr;
    CCursorModeSectionViewDisplayWnd* m_pPreview = nullptr;
};
