#pragma once
// Corrects the physical header of the image an analysis image window or 3-D view shows: sizes,
// skew, Z scale, offsets, scan angle, imaging conditions, label and comment. Every change reaches
// the window's page at once and the window redraws (a 3-D view draws its surface again at its
// area's size); Cancel keeps the changes and marks the window modified when anything differs from
// the page as it was at opening. The opener owns the dialog; the window outlives it.
// User-interface thread only.

#include <array>
#include <string>

#include "orvane/controls/DialogBody.h"
#include "orvane/controls/NumEdit.h"
#include "orvane/foundation/ChildNotify.h"

class C3DViewMDIChildWnd;
class CImageMDIChildFrm;
class CKyvPage;
class IImageDisplayFrameWnd;
class QLineEdit;
class QPlainTextEdit;

// The header values the dialog edits, as the page holds them.
struct SChangePageParams {
    std::wstring strLabel;
    std::wstring strZUnits;
    std::wstring strUserText;
    std::wstring strSessionText;
    std::array<float, 11> numbers{};   // X, Y, XY and Z scale, X, Y, Z offset, bias, current, period, angle

    bool operator==(const SChangePageParams&) const = default;
};

class CChangeImagePageDlg : public CDialogBody, public IChildNotify {
public:
    static constexpr int kTemplateId = 7806;
    static constexpr int IDC_XSIZE = 9015;
    static constexpr int IDC_YSIZE = 9017;
    static constexpr int IDC_SKEW = 9019;
    static constexpr int IDC_ZSCALE = 9021;
    static constexpr int IDC_XOFFSET = 9023;
    static constexpr int IDC_YOFFSET = 9025;
    static constexpr int IDC_ANGLE = 9027;
    static constexpr int IDC_ZOFFSET = 9029;
    static constexpr int IDC_BIAS = 9031;
    static constexpr int IDC_CURRENT = 9033;
    static constexpr int IDC_PERIOD = 9035;
    static constexpr int IDC_PAGE_LABEL = 9037;
    static constexpr int IDC_ZUNIT = 9038;
    static constexpr int IDC_COMMENT = 9008;
    static constexpr int kEditCount = 11;
    static constexpr std::size_t kMaxCommentLength = 4095;
    static constexpr std::size_t kMaxCommentPartLength = 511;

    // The limits and digits of the physical edits come from the caller.
    CChangeImagePageDlg(CImageMDIChildFrm& window, float minimum, float maximum, int digits, QWidget* parent = nullptr);
    CChangeImagePageDlg(C3DViewMDIChildWnd& window, float minimum, float maximum, int digits, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    // The edits from the window's page.
    void GetPageParams();
    // The page's values as they are now; compared with those at opening.
    static SChangePageParams ReadParams(const CKyvPage& page);
    void SetPageParams() { m_sOpened = Current(); }
    bool CompareParams() const { return !(Current() == m_sOpened); }
    // The edits into the page (the changed edit's new value given), then the window redraws.
    void RescalePage(int changedId = 0, float changedValue = 0.0f);
    void OnKillfocusPageLabelEdit();
    void OnKillfocusPageCommentEdit();
    void OnOK() override;
    void OnCancel() override;

    CKyvEditEx& GetEdit(int id);
    QLineEdit* GetLabelEdit() const { return m_pLabel; }
    QLineEdit* GetZUnitEdit() const { return m_pZUnit; }
    QPlainTextEdit* GetCommentEdit() const { return m_pComment; }

    // The edits' change notifications: each change is applied at once.
    intptr_t OnNotify(const NMHDR& header, void* record) override;
    void OnCommand(UINT /*id*/, UINT /*code*/, CWnd* /*from*/) override {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    SChangePageParams Current() const;
    CKyvPage* Page() const;

    IImageDisplayFrameWnd& m_window;
    QWidget& m_titled;                     // the window whose title names the page
    C3DViewMDIChildWnd* m_p3DView = nullptr;   // the window when it is a 3-D view
    float m_fMin;
    float m_fMax;
    int m_nDigits;
    SChangePageParams m_sOpened;
    std::array<CKyvEditEx, kEditCount> m_edits;   // in the order of the ids
    QLineEdit* m_pZUnit = nullptr;   // children of the dialog
    QLineEdit* m_pLabel = nullptr;
    QPlainTextEdit* m_pComment = nullptr;
};
