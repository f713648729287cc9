#pragma once
// The line-format dialog of a static line graph: per plot whether it is shown, the processing
// applied to it and its curve attributes (through the plot's own dialog), four plots at a time;
// plus the smoothing and derivative windows of the processing preferences and one common
// number. Applying the defaults walks every line of every plot through the 20 default curve
// attributes; modifying them edits the defaults of the library's global. Modeless: OK hands the
// settings to the owning graph window and the dialog stays open. User-interface thread only.

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QDialog>

#include "orvane/chart/XYDialogPages.h"
#include "orvane/foundation/CurveAttrib.h"
#include "orvane/foundation/Help.h"
#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CIncrEdit;
class IXYGraphDialogOwner;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;

// The line format of one plot; the line arrays are the owner's.
struct tagXYPlotFormat {
    static constexpr int kNameSize = 20;   // with the terminator

    BOOL bShown = TRUE;
    wchar_t szName[kNameSize] = {};
    int nProcOther = 0;   // processing value of graph kinds other than 0
    int nProcKind0 = 0;   // processing value of graph kind 0
    int nLineCount = 0;
    tagCurveAttrib* pCurveAttrib = nullptr;   // not owned; nLineCount records
    int* pLineValue = nullptr;                // not owned; nLineCount values

    // The name is cut to the field, leaving room for the terminator.
    void SetName(std::wstring_view name) { xy_dialog_pages::SetFieldText(szName, name); }
    std::wstring GetName() const { return xy_dialog_pages::FieldText(szName); }
};

// What the owner and the line-format dialog exchange; the plots are the owner's array.
struct tagCommonXYLineFormat {
    int nNumber = 1;   // 1 to 32
    int nCount = 0;
    tagXYPlotFormat* pPlots = nullptr;   // not owned; nCount records
};

class CXYLineFormatDlg : public QDialog, public CTWin {
public:
    static constexpr int kTemplateId = 7041;
    static constexpr std::array<int, 4> kShownIds = {8821, 8905, 8909, 8913};
    static constexpr std::array<int, 4> kPlotButtonIds = {8822, 8925, 8927, 8929};
    static constexpr std::array<int, 4> kProcKind0Ids = {6849, 6847, 8868, 8824};
    static constexpr std::array<int, 4> kProcOtherIds = {6848, 6846, 8867, 8823};
    static constexpr int kSmoothingId = 6842;
    static constexpr int kDerivativeId = 6843;
    static constexpr int kNumberId = 8827;
    static constexpr int kCountTextId = 9694;
    static constexpr int kNumberLabel1Id = 9792;
    static constexpr int kNumberLabel2Id = 9793;
    static constexpr int kApplyDefaultsId = 8825;
    static constexpr int kModifyDefaultsId = 8826;
    static constexpr int kScrollBarId = 8839;
    static constexpr int kNumberMin = 1;
    static constexpr int kNumberMax = 32;
    static constexpr int kWindowChoices = 16;   // smoothing and derivative: c gives 2c + 3 points
    // The processing value of each list index, by graph kind.
    static constexpr std::array<int, 5> kProcKind0Values = {4, 8, 32, 64, 128};
    static constexpr std::array<int, 4> kProcOtherValues = {2, 1, 16, 256};

    explicit CXYLineFormatDlg(QWidget* parent = nullptr);
    ~CXYLineFormatDlg() override;

    void SetOwner(IXYGraphDialogOwner* owner) { m_pOwner = owner; }
    void SetGraphKind(int kind) { m_nGraphKind = kind; }
    int GetGraphKind() const { return m_nGraphKind; }
    // The count shown beside the common number (none for 0).
    void SetOwnerCount(int count) { m_nOwnerCount = count; }

    // Copies the number and the plots, with fresh copies of their line arrays, in.
    void SetCommonXYLineFormat(const tagCommonXYLineFormat& format);
    // Copies the number, and per plot the shown flag, the processing value of the graph kind and
    // the line arrays, into the caller's records (as many plots and lines as both hold; the
    // count becomes that number of plots).
    void GetCommonXYLineFormat(tagCommonXYLineFormat* format) const;

    void OnInitDialog();
    // The rows of the current page from the plots; 0 when there are none.
    int ReInitializeDlgCtrls();
    // The rows of the current page back into the plots; 0 when there are none or a control
    // cannot be read.
    int UpdateDlgInfo();

    // List index <-> processing value of the graph kind: an index off the list gives 0; the last
    // of the table's bits set in a value wins, none gives index 0.
    int ConvertIndexToDataProcValue(int index) const;
    int ConvertDataProcValueToIndex(int value) const;
    // Shows or hides the rows' controls.
    void ShowPlotFormatCtrls(BOOL show);

    void OnCommonXylineformatCurveattrib(int row);   // rows 0..3
    void OnCommonXylineformatApplydefaults();
    void OnCommonXylineformatModifydefaults();
    void OnOk();
    void OnVScroll(UINT code, UINT pos, QScrollBar* bar);
    BOOL OnHelpInfo(int contextType, int controlId);

    QWidget* GetControl(int id) const { return xy_dialog_pages::FindControl(*this, id); }
    CIncrEdit& GetNumberEdit() { return *m_pNumber; }
    const SXYDialogPages& GetPages() const { return m_pages; }
    int GetNumber() const { return m_nNumber; }
    // The dialog's copy of the lines of a plot.
    std::span<const tagCurveAttrib> GetLineAttributes(int plot) const;
    std::span<const int> GetLineValues(int plot) const;

private:
    struct SRow {
        QCheckBox* pShown = nullptr;   // children of the dialog
        QPushButton* pPlot = nullptr;
        QComboBox* pProcKind0 = nullptr;
        QComboBox* pProcOther = nullptr;
    };
    struct SItem {
        BOOL bShown = TRUE;
        std::wstring strName;
        int nProcOther = 0;
        int nProcKind0 = 0;
        std::vector<tagCurveAttrib> aCurveAttrib;
        std::vector<int> aLineValue;
    };

    static std::vector<SHelpTopic> HelpTopics();
    void BuildControls();
    std::span<const int> ProcValues() const;
    void UpdateScrollBar();

    int m_nNumber = 1;
    int m_nOwnerCount = 0;
    std::vector<SItem> m_aItems;
    SXYDialogPages m_pages;
    int m_nGraphKind = 0;
    IXYGraphDialogOwner* m_pOwner = nullptr;   // the graph window; it outlives the dialog
    bool m_bInitialized = false;

    std::unique_ptr<CIncrEdit> m_pNumber;
    std::array<SRow, SXYDialogPages::kRows> m_rows;
    QComboBox* m_pSmoothing = nullptr;
    QComboBox* m_pDerivative = nullptr;
    QLabel* m_pCountText = nullptr;
    QLabel* m_pNumberLabel1 = nullptr;
    QLabel* m_pNumberLabel2 = nullptr;
    QPushButton* m_pApplyDefaults = nullptr;
    QPushButton* m_pModifyDefaults = nullptr;
    QScrollBar* m_pScrollBar = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
