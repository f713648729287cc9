#pragma once
// The change-page dialog of the page graph: edits the label, Z unit, Z scale and offset, bias,
// current, time per point and comment of the page a chart's Y axis shows. Z unit, label, Z scale
// and Z offset reach the graph's copy of the page at once and the graph follows; OK writes the
// other fields too and saves the page into its data file (a file of an older format becomes a
// ".WZ4" file beside it). The dialog stays open after OK. User-interface thread only.

#include <memory>
#include <string>

#include "orvane/controls/DialogBody.h"
#include "orvane/controls/NumEdit.h"
#include "orvane/foundation/ChildNotify.h"
#include "orvane/foundation/EventNode.h"
#include "orvane/foundation/PrivateMessage.h"

class CKyvGraphWnd;
class CKyvPage;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CKyvGraphChangePageDlg : public CDialogBody, public CEventNode, public IChildNotify {
public:
    static constexpr int kTemplateId = 4;
    static constexpr int IDC_ZUNIT = 9038;
    static constexpr int IDC_COMMENT = 9008;
    static constexpr int IDC_PAGE_LABEL = 9037;
    static constexpr int IDC_ZSCALE = 9021;
    static constexpr int IDC_ZOFFSET = 9029;
    static constexpr int IDC_BIAS = 9031;
    static constexpr int IDC_CURRENT = 9033;
    static constexpr int IDC_PERIOD = 9035;
    static constexpr UINT IDS_SAVE_IN_NEW_FORMAT = 30309;   // two %s: source, target
    static constexpr UINT IDS_SAVE_CAPTION = 6026;
    static constexpr UINT IDS_WRITE_FAILED = 30245;         // %s: the file
    // Sent to the main frame after the page went into another file; first parameter the new
    // file's path (const wchar_t*), second 0.
    static constexpr UINT WM_PAGE_SAVED_TO_NEW_FILE = WM_APP + 0x75;
    static constexpr float kRangeLimit = 1.0e32F;
    static constexpr float kRelativeSpinStep = 0.5F;
    static constexpr std::size_t kMaxCommentLength = 4095;
    static constexpr std::size_t kMaxCommentPartLength = 511;

    explicit CKyvGraphChangePageDlg(QWidget* parent = nullptr);
    // Removes every listener of the dialog's node.
    ~CKyvGraphChangePageDlg() override;
    CKyvGraphChangePageDlg(const CKyvGraphChangePageDlg&) = delete;
    CKyvGraphChangePageDlg& operator=(const CKyvGraphChangePageDlg&) = delete;

    // The page of the page item of group m_nGroupIndex of the axis; null when any is missing.
    CKyvPage* GetPage() const;

    // InitCtrls, GetParametersFromPage, then the fields shown; 1.
    BOOL OnInitDialog() override;
    void InitCtrls();
    void GetParametersFromPage();
    void UpdateParametersToPage();
    // The fields into the page, then the page into its file; the dialog stays open.
    void OnOK() override;
    void OnChangeZunit();
    void OnChangePageLabel();
    void OnChangeZScale(const CEditEx::NM_CHANGED& changed);
    void OnChangeZOffset(const CEditEx::NM_CHANGED& changed);
    void SavePageToFile();
    // Help about a control (context type 1) opens its topic; 1 when the help opened.
    BOOL OnHelpInfo(int contextType, int controlId);

    // Takes the controls into the fields (save) or shows the fields.
    void UpdateData(BOOL save);

    // The value-change notifications of the Z scale and Z offset edits.
    intptr_t OnNotify(const NMHDR& header, void* record) override;
    void OnCommand(UINT id, UINT code, CWnd* from) override;

    QLineEdit* GetZUnitEdit() const { return m_pZUnit; }
    QPlainTextEdit* GetCommentEdit() const { return m_pComment; }
    QLineEdit* GetLabelEdit() const { return m_pLabel; }
    CKyvEditEx& GetEdit(int id);

    // Dialog data.
    std::wstring m_strZUnit;
    std::wstring m_strComment;
    std::wstring m_strLabel;
    CKyvEditEx m_editZScale;
    CKyvEditEx m_editZOffset;
    CKyvEditEx m_editBias;
    CKyvEditEx m_editCurrent;
    CKyvEditEx m_editPeriod;
    // Set by the opener before the dialog runs.
    CKyvGraphWnd* m_pGraphWnd = nullptr;   // the graph window; it outlives the dialog
    int m_nChartIndex = 0;
    int m_nAxis = 1;
    int m_nGroupIndex = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    // The graph rebuilds the curves of the page.
    void AnnouncePageChange(const CKyvPage& page);

    QLineEdit* m_pZUnit = nullptr;   // children of the dialog
    QPlainTextEdit* m_pComment = nullptr;
    QLineEdit* m_pLabel = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
