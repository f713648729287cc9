#pragma once
// The scale dialog of a static line graph: the X range with its automatic flag, and per plot a Y
// range with its automatic flag, four plots at a time. Modeless: OK hands the settings to the
// owning graph window and the dialog stays open. The ten range edits veto a minimum typed at or
// above its maximum (and the reverse) through their notify messages. User-interface thread only.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QDialog>

#include "orvane/chart/XYDialogPages.h"
#include "orvane/foundation/Help.h"
#include "orvane/foundation/PrivateMessage.h"
#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CKyvEdit;
class IXYGraphDialogOwner;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollBar;

// The Y range of one plot.
struct tagYScale {
    static constexpr int kNameSize = 20;   // with the terminator
    static constexpr int kUnitSize = 6;

    wchar_t szName[kNameSize] = {};
    double dYMin = 0.0;
    double dYMax = 0.0;
    BOOL bYAuto = TRUE;
    wchar_t szUnit[kUnitSize] = {};

    // Texts are cut to the field, leaving room for the terminator.
    void SetName(std::wstring_view name) { xy_dialog_pages::SetFieldText(szName, name); }
    void SetUnit(std::wstring_view unit) { xy_dialog_pages::SetFieldText(szUnit, unit); }
    std::wstring GetName() const { return xy_dialog_pages::FieldText(szName); }
    std::wstring GetUnit() const { return xy_dialog_pages::FieldText(szUnit); }
};

// What the owner and the scale dialog exchange; the plots are the owner's array.
struct tagXYScale {
    double dXValueA = 0.0;   // the X range in either order
    double dXValueB = 0.0;
    BOOL bXAuto = TRUE;
    std::wstring strXUnit;   // of both X edits
    tagYScale* pYScale = nullptr;   // not owned; nCount records
    int nCount = 0;
    BOOL bFlag1 = FALSE;     // the two checks offered for graph kind 0 only: logarithmic X, Y
    BOOL bFlag2 = FALSE;
};

class CXYScale : public QDialog, public CTWin, public IPrivateMessageReceiver {
public:
    static constexpr int kTemplateId = 8022;
    static constexpr int kXMinId = 8828;
    static constexpr int kXMaxId = 7198;
    static constexpr int kXAutoId = 8829;
    static constexpr int kFlag1Id = 8837;
    static constexpr int kFlag2Id = 8917;
    static constexpr int kScrollBarId = 8836;
    static constexpr std::array<int, 4> kNameIds = {8830, 8831, 8832, 8833};
    static constexpr std::array<int, 4> kYAutoIds = {8835, 8919, 8921, 8923};
    static constexpr std::array<int, 4> kYMinIds = {8834, 8893, 8897, 8901};
    static constexpr std::array<int, 4> kYMaxIds = {6899, 8895, 8899, 8903};
    // Notify messages of the edits: X maximum, X minimum, then per row maximum and minimum.
    static constexpr UINT kXMaxMessage = WM_APP + 89;
    static constexpr UINT kXMinMessage = WM_APP + 90;
    static constexpr UINT kYMaxMessage1 = WM_APP + 91;   // row r: + 2r, its minimum + 2r + 1
    static constexpr float kRangeLimit = 1.0e32f;

    explicit CXYScale(QWidget* parent = nullptr);
    ~CXYScale() override;

    void SetOwner(IXYGraphDialogOwner* owner) { m_pOwner = owner; }
    void SetGraphKind(int kind) { m_nGraphKind = kind; }
    int GetGraphKind() const { return m_nGraphKind; }

    // Copies the record and its Y records in; the pages follow, the current one kept when it
    // still exists.
    void SetXYScaleDlgInfo(const tagXYScale& scale);
    // Copies the X part, flags and per plot the automatic flag, range and name into the caller's
    // records (as many as both hold; the count becomes that number).
    void GetXYScaleDlgInfo(tagXYScale* scale) const;

    // Spin controls, notifications, rows, flag checks and scroll bar.
    void OnInitDialog();
    // The rows of the current page from the items; 0 when there are none.
    int ReInitializeDlgCtrls();
    // The rows of the current page back into the items; 0 when there are none or a control
    // cannot be read.
    int UpdateDlgInfo();

    void OnOk();
    void OnVScroll(UINT code, UINT pos, QScrollBar* bar);
    void OnCommonXyscaleXauto();
    void OnCommonXyscaleYauto(int row);   // rows 0..3
    // The edit notifications: 1 vetoes the change.
    int OnUpdateXMax();
    int OnUpdateXMin();
    int OnUpdateYMax(int row);
    int OnUpdateYMin(int row);
    BOOL OnHelpInfo(int contextType, int controlId);

    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    QWidget* GetControl(int id) const { return xy_dialog_pages::FindControl(*this, id); }
    // One of the ten range edits by id; the X minimum edit for any other id.
    CKyvEdit& GetEdit(int id);
    const SXYDialogPages& GetPages() const { return m_pages; }

private:
    struct SRow {
        QLabel* pName = nullptr;
        QCheckBox* pAuto = nullptr;
        std::unique_ptr<CKyvEdit> pMin;
        std::unique_ptr<CKyvEdit> pMax;
    };
    // A Y record as the dialog keeps it.
    struct SItem {
        std::wstring strName;
        double dYMin = 0.0;
        double dYMax = 0.0;
        BOOL bYAuto = TRUE;
        std::wstring strUnit;
    };

    // Each control's topic is its id.
    static std::vector<SHelpTopic> HelpTopics();
    void BuildControls();
    // Vetoes when the reporting value is not on its side of the other edit's value: the stored
    // value comes back. 1 when vetoed.
    static int CheckRange(CKyvEdit& reporting, CKyvEdit& other, bool reportingIsMax);
    void EnableRow(int row, bool enable);
    void UpdateScrollBar();

    double m_dXValueA = 0.0;
    double m_dXValueB = 0.0;
    BOOL m_bXAuto = TRUE;
    std::wstring m_strXUnit;
    BOOL m_bFlag1 = FALSE;
    BOOL m_bFlag2 = FALSE;
    std::vector<SItem> m_aItems;
    SXYDialogPages m_pages;
    bool m_bAIsShownAsMax = false;   // where X value A went when the edits were loaded
    int m_nGraphKind = 0;
    IXYGraphDialogOwner* m_pOwner = nullptr;   // the graph window; it outlives the dialog
    bool m_bInitialized = false;               // OnInitDialog ran

    std::unique_ptr<CKyvEdit> m_pXMin;
    std::unique_ptr<CKyvEdit> m_pXMax;
    QCheckBox* m_pXAuto = nullptr;   // children of the dialog
    QCheckBox* m_pFlag1 = nullptr;
    QCheckBox* m_pFlag2 = nullptr;
    QScrollBar* m_pScrollBar = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    std::array<SRow, SXYDialogPages::kRows> m_rows;
};
