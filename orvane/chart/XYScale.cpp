/*
 * Edits an X range and a set of Y ranges through member copies of the caller's record.
 * SetXYScaleDlgInfo fills the members, ReInitializeDlgCtrls puts them into the controls,
 * UpdateDlgInfo reads the controls back and GetXYScaleDlgInfo hands the members out. The row
 * controls hold just the current page, so a page turn is given a store step and a load step.
 * OnInitDialog has to run before UpdateDlgInfo will store anything. While the user types, the
 * edits send messages to OnPrivateMessage, which answers with a veto from CheckRange.
 */
#include "orvane/chart/XYScale.h"

#include <algorithm>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "orvane/chart/XYGraphDialogOwner.h"
#include "orvane/controls/NumEditWindow.h"
#include "orvane/controls/OldNumEdits.h"
#include "orvane/foundation/Help.h"
#include "orvane/foundation/UserDialogs.h"

namespace xy_scale {

using xy_dialog_pages::Place;

constexpr int kRowTop = 70;
constexpr int kRowHeight = 30;

std::unique_ptr<CKyvEdit> MakeEdit(QWidget* parent, int id, int x, int y)
{
    auto edit = std::make_unique<CKyvEdit>();
    edit->Create(parent, static_cast<UINT>(id));
    Place(edit->GetEditWindow(), id, x, y, 110, 22);
    return edit;
}

bool Checked(const QCheckBox* box)
{
    return box->checkState() == Qt::Checked;
}

// setCheckState does not emit clicked, so the handlers of the automatic boxes do not run from
// here; code that loads a box must enable or disable its edits itself.
void SetChecked(QCheckBox* box, BOOL checked)
{
    box->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Tests the text in the window, not the stored value; an edit without a window counts as
// unreadable.
bool Readable(const CKyvEdit& edit)
{
    const CEditWindow* window = edit.GetEditWindow();
    return window != nullptr && xy_dialog_pages::HasLeadingNumber(window->text().toStdWString());
}

}  // namespace xy_scale

CXYScale::CXYScale(QWidget* parent) : QDialog(parent), CTWin(this)
{
    setWindowTitle(QStringLiteral("Scale"));
    setProperty("templateId", kTemplateId);
    BuildControls();
    InstallHelpKey(*this, EHelpFile::RealTime, HelpTopics());
}

// Five fixed controls and three per row, 5 + 4 * 3 = 17 topics for four rows. Name labels, scroll
// bar and buttons get none.
std::vector<SHelpTopic> CXYScale::HelpTopics()
{
    std::vector<SHelpTopic> topics;
    for (int id : {kXMinId, kXMaxId, kXAutoId, kFlag1Id, kFlag2Id})
        topics.push_back({id, static_cast<DWORD>(id)});
    for (int row = 0; row < SXYDialogPages::kRows; ++row)
        for (int id : {kYAutoIds[row], kYMinIds[row], kYMaxIds[row]})
            topics.push_back({id, static_cast<DWORD>(id)});
    return topics;
}

// Defined here because destroying the unique_ptr members needs the complete CKyvEdit, which the
// header only declares.
CXYScale::~CXYScale() = default;

void CXYScale::BuildControls()
{
    using xy_dialog_pages::Place;
    m_pXMin = xy_scale::MakeEdit(this, kXMinId, 10, 10);
    m_pXMax = xy_scale::MakeEdit(this, kXMaxId, 130, 10);
    m_pXAuto = new QCheckBox(QStringLiteral("Automatic"), this);
    Place(m_pXAuto, kXAutoId, 250, 10, 100, 22);
    m_pFlag1 = new QCheckBox(QStringLiteral("Logarithmic X scale"), this);
    Place(m_pFlag1, kFlag1Id, 10, 40, 150, 22);
    m_pFlag2 = new QCheckBox(QStringLiteral("Logarithmic Y scale"), this);
    Place(m_pFlag2, kFlag2Id, 170, 40, 180, 22);
    connect(m_pXAuto, &QCheckBox::clicked, this, [this] { OnCommonXyscaleXauto(); });

    for (int row = 0; row < SXYDialogPages::kRows; ++row) {
        SRow& r = m_rows[row];
        // Row 2 sits at 70 + 2 * 30 = 130; the last row, at 160, ends at 182, above the buttons at
        // 200.
        const int y = xy_scale::kRowTop + row * xy_scale::kRowHeight;
        r.pName = new QLabel(this);
        Place(r.pName, kNameIds[row], 10, y, 120, 22);
        r.pAuto = new QCheckBox(QStringLiteral("Auto"), this);
        Place(r.pAuto, kYAutoIds[row], 130, y, 60, 22);
        r.pMin = xy_scale::MakeEdit(this, kYMinIds[row], 190, y);
        r.pMax = xy_scale::MakeEdit(this, kYMaxIds[row], 310, y);
        connect(r.pAuto, &QCheckBox::clicked, this, [this, row] { OnCommonXyscaleYauto(row); });
    }

    // The lambda reads m_pScrollBar through this when it runs, so OnVScroll gets the bar assigned
    // here.
    m_pScrollBar = xy_dialog_pages::MakePageScrollBar(this, kScrollBarId, 430, xy_scale::kRowTop, xy_scale::kRowHeight,
                                                      [this](UINT code) { OnVScroll(code, 0, m_pScrollBar); });

    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    Place(m_pOk, IDOK, 270, 200, 80, 25);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    Place(m_pCancel, IDCANCEL, 360, 200, 80, 25);
    connect(m_pOk, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { reject(); });
    setFixedSize(460, 235);
}

// A null Y array gives no items whatever nCount says. On an initialised dialog only the scroll bar
// follows; the edits show the new values after ReInitializeDlgCtrls.
void CXYScale::SetXYScaleDlgInfo(const tagXYScale& scale)
{
    m_dXValueA = scale.dXValueA;
    m_dXValueB = scale.dXValueB;
    m_bXAuto = scale.bXAuto;
    m_strXUnit = scale.strXUnit;
    m_bFlag1 = scale.bFlag1;
    m_bFlag2 = scale.bFlag2;
    m_aItems.clear();
    if (scale.pYScale != nullptr) {
        for (int i = 0; i < scale.nCount; ++i) {
            const tagYScale& y = scale.pYScale[i];
            m_aItems.push_back({y.GetName(), y.dYMin, y.dYMax, y.bYAuto, y.GetUnit()});
        }
    }
    m_pages.Recompute(static_cast<int>(m_aItems.size()));
    if (m_bInitialized)
        UpdateScrollBar();
}

// Reads the members, so text typed since the last successful UpdateDlgInfo is not included. The Y
// unit is not written back, and without an array or items nCount keeps its value.
void CXYScale::GetXYScaleDlgInfo(tagXYScale* scale) const
{
    if (scale == nullptr)
        return;
    scale->dXValueA = m_dXValueA;
    scale->dXValueB = m_dXValueB;
    scale->bXAuto = m_bXAuto;
    scale->strXUnit = m_strXUnit;
    scale->bFlag1 = m_bFlag1;
    scale->bFlag2 = m_bFlag2;
    if (scale->pYScale == nullptr || m_aItems.empty())
        return;
    // On entry nCount is the room in the caller's array: with room for 6 and 4 items, 4 records
    // are written and nCount becomes 4.
    const int n = std::min(std::max(scale->nCount, 0), static_cast<int>(m_aItems.size()));
    for (int i = 0; i < n; ++i) {
        tagYScale& y = scale->pYScale[i];
        const SItem& item = m_aItems[static_cast<size_t>(i)];
        y.bYAuto = item.bYAuto;
        y.dYMin = item.dYMin;
        y.dYMax = item.dYMax;
        y.SetName(item.strName);
    }
    scale->nCount = n;
}

void CXYScale::OnInitDialog()
{
    const auto prepare = [this](CKyvEdit& edit, UINT message) {
        InitializeKyvEditCtrl(edit, -kRangeLimit, kRangeLimit);
        edit.SetMessageId(static_cast<int>(message));
        edit.SetMsgHandleWnd(this);
    };
    prepare(*m_pXMax, kXMaxMessage);
    prepare(*m_pXMin, kXMinMessage);
    for (int row = 0; row < SXYDialogPages::kRows; ++row) {
        // Maximum and minimum alternate: row 2 gets WM_APP + 95 and WM_APP + 96. OnPrivateMessage
        // decodes the same layout, so both must change together.
        prepare(*m_rows[row].pMax, kYMaxMessage1 + 2 * row);
        prepare(*m_rows[row].pMin, kYMaxMessage1 + 2 * row + 1);
    }
    m_bInitialized = true;
    ReInitializeDlgCtrls();
    // The graph kind must be set before this point. Later reloads set the two checks but never
    // enable them again, so they stay disabled.
    if (m_nGraphKind != 0) {
        m_pFlag1->setEnabled(false);
        m_pFlag2->setEnabled(false);
    }
    UpdateScrollBar();
}

void CXYScale::UpdateScrollBar()
{
    xy_dialog_pages::SetUpScrollBar(*m_pScrollBar, m_pages, true);
}

// Takes the state of the edits from the automatic box, so that box must be set before a row is
// enabled.
void CXYScale::EnableRow(int row, bool enable)
{
    SRow& r = m_rows[row];
    r.pName->setEnabled(enable);
    r.pAuto->setEnabled(enable);
    const bool edits = enable && !xy_scale::Checked(r.pAuto);
    r.pMin->GetEditWindow()->setEnabled(edits);
    r.pMax->GetEditWindow()->setEnabled(edits);
}

// With no items nothing is loaded, the X part included.
int CXYScale::ReInitializeDlgCtrls()
{
    if (m_aItems.empty())
        return 0;
    // Rows without an item on the current page stay disabled: with 6 items the second page fills
    // rows 0 and 1 only.
    for (int row = 0; row < SXYDialogPages::kRows; ++row)
        EnableRow(row, false);
    m_pages.ForEachRowItem([&](int row, int item) {
        const SItem& y = m_aItems[static_cast<size_t>(item)];
        SRow& r = m_rows[row];
        r.pName->setText(QString::fromStdWString(y.strName));
        xy_scale::SetChecked(r.pAuto, y.bYAuto);
        r.pMin->SetValue(y.dYMin, y.strUnit);
        r.pMax->SetValue(y.dYMax, y.strUnit);
        EnableRow(row, true);
    });
    xy_dialog_pages::SetScrollPos(*m_pScrollBar, m_pages);

    // Remembers the order so that UpdateDlgInfo can restore it: A = 10, B = 2 shows 2 and 10, and
    // the maximum edit goes back into A. Equal values count as A in the minimum edit.
    m_bAIsShownAsMax = m_dXValueA > m_dXValueB;
    m_pXMin->SetValue(std::min(m_dXValueA, m_dXValueB), m_strXUnit);
    m_pXMax->SetValue(std::max(m_dXValueA, m_dXValueB), m_strXUnit);
    xy_scale::SetChecked(m_pXAuto, m_bXAuto);
    OnCommonXyscaleXauto();
    xy_scale::SetChecked(m_pFlag1, m_bFlag1);
    xy_scale::SetChecked(m_pFlag2, m_bFlag2);
    return 1;
}

// All edits are checked before the first member is assigned, so a return of 0 leaves the members
// as they were. OnOk and the page turn both rely on this result.
int CXYScale::UpdateDlgInfo()
{
    if (m_aItems.empty() || !m_bInitialized)
        return 0;
    // The data exchange reads every edit; one without a number fails it as a whole.
    if (!xy_scale::Readable(*m_pXMin) || !xy_scale::Readable(*m_pXMax))
        return 0;
    // Rows that carry no item are skipped, so their text cannot block the store.
    for (int row = 0; row < SXYDialogPages::kRows; ++row)
        if (m_pages.RowItem(row) >= 0 && (!xy_scale::Readable(*m_rows[row].pMin) || !xy_scale::Readable(*m_rows[row].pMax)))
            return 0;

    m_bXAuto = xy_scale::Checked(m_pXAuto) ? TRUE : FALSE;
    const double shownMin = m_pXMin->GetValue();
    const double shownMax = m_pXMax->GetValue();
    m_dXValueA = m_bAIsShownAsMax ? shownMax : shownMin;
    m_dXValueB = m_bAIsShownAsMax ? shownMin : shownMax;
    // Kind 4 has no negative start.
    if (m_nGraphKind == 4 && m_dXValueA < 0) {
        // The edit that shows A is rewritten along with the member: a range typed as -5 to 10
        // becomes 0 to 10 in both. B is left as typed.
        m_dXValueA = 0;
        (m_bAIsShownAsMax ? *m_pXMax : *m_pXMin).SetValue(0.0, m_strXUnit);
    }
    m_bFlag1 = xy_scale::Checked(m_pFlag1) ? TRUE : FALSE;
    m_bFlag2 = xy_scale::Checked(m_pFlag2) ? TRUE : FALSE;
    m_pages.ForEachRowItem([&](int row, int item) {
        SItem& y = m_aItems[static_cast<size_t>(item)];
        y.bYAuto = xy_scale::Checked(m_rows[row].pAuto) ? TRUE : FALSE;
        y.dYMax = m_rows[row].pMax->GetValue();
        y.dYMin = m_rows[row].pMin->GetValue();
    });
    return 1;
}

// The owner is called without data, so the members must be stored first. With an unreadable edit
// it is not called; for a graph kind other than 0 the settings are just stored.
void CXYScale::OnOk()
{
    if (!UpdateDlgInfo())
        return;
    if (m_pOwner != nullptr && m_nGraphKind == 0)
        m_pOwner->ApplyXYScaleSettings();
}

void CXYScale::OnVScroll(UINT code, UINT, QScrollBar* bar)
{
    if (bar != m_pScrollBar)
        return;
    // The store step reports false when an edit cannot be read; the load step refills the rows
    // from the items of the current page.
    xy_dialog_pages::TurnPage(
        m_pages, *m_pScrollBar, code, [this] { return UpdateDlgInfo() != 0; }, [this] { ReInitializeDlgCtrls(); });
}

// Runs on a click and also from ReInitializeDlgCtrls, where setting the box raises no click.
void CXYScale::OnCommonXyscaleXauto()
{
    const bool manual = !xy_scale::Checked(m_pXAuto);
    m_pXMin->GetEditWindow()->setEnabled(manual);
    m_pXMax->GetEditWindow()->setEnabled(manual);
}

void CXYScale::OnCommonXyscaleYauto(int row)
{
    if (row < 0 || row >= SXYDialogPages::kRows)
        return;
    const bool manual = !xy_scale::Checked(m_rows[row].pAuto);
    m_rows[row].pMin->GetEditWindow()->setEnabled(manual);
    m_rows[row].pMax->GetEditWindow()->setEnabled(manual);
}

// The comparison is strict, so equal values are vetoed too: a maximum of 5 typed over a minimum of
// 5 gets its previous value back and 1 is returned.
int CXYScale::CheckRange(CKyvEdit& reporting, CKyvEdit& other, bool reportingIsMax)
{
    const double typed = reporting.GetValue();
    const double limit = other.GetValue();
    if (reportingIsMax ? typed > limit : typed < limit)
        return 0;
    reporting.SetValue(reporting.GetPrevValue(), reporting.GetBasicUnit());
    return 1;
}

int CXYScale::OnUpdateXMax()
{
    return CheckRange(*m_pXMax, *m_pXMin, true);
}

int CXYScale::OnUpdateXMin()
{
    return CheckRange(*m_pXMin, *m_pXMax, false);
}

int CXYScale::OnUpdateYMax(int row)
{
    if (row < 0 || row >= SXYDialogPages::kRows)
        return 0;
    return CheckRange(*m_rows[row].pMax, *m_rows[row].pMin, true);
}

int CXYScale::OnUpdateYMin(int row)
{
    if (row < 0 || row >= SXYDialogPages::kRows)
        return 0;
    return CheckRange(*m_rows[row].pMin, *m_rows[row].pMax, false);
}

// The veto travels through the int that lParam points to; the return value is 0 in every case.
// Messages outside the edits' range leave that int untouched.
LRESULT CXYScale::OnPrivateMessage(UINT message, WPARAM, LPARAM lParam)
{
    int veto = 0;
    if (message == kXMaxMessage)
        veto = OnUpdateXMax();
    else if (message == kXMinMessage)
        veto = OnUpdateXMin();
    else if (message >= kYMaxMessage1 && message < kYMaxMessage1 + 2 * SXYDialogPages::kRows) {
        // WM_APP + 96 has offset 5: 5 / 2 gives row 2, and the odd remainder means its minimum.
        const int row = static_cast<int>(message - kYMaxMessage1) / 2;
        veto = (message - kYMaxMessage1) % 2 == 0 ? OnUpdateYMax(row) : OnUpdateYMin(row);
    } else
        return 0;
    if (auto* answer = reinterpret_cast<int*>(lParam))
        *answer = veto;
    return 0;
}

BOOL CXYScale::OnHelpInfo(int contextType, int controlId)
{
    return OnHelpRequest(this, EHelpFile::RealTime, contextType, controlId, HelpTopics());
}

// The X minimum has no test of its own, so the result does not tell its id from an unknown one.
CKyvEdit& CXYScale::GetEdit(int id)
{
    if (id == kXMaxId)
        return *m_pXMax;
    for (int row = 0; row < SXYDialogPages::kRows; ++row) {
        if (id == kYMinIds[row])
            return *m_rows[row].pMin;
        if (id == kYMaxIds[row])
            return *m_rows[row].pMax;
    }
    return *m_pXMin;
}
