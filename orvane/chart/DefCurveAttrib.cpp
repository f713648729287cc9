/*
 * Edits a list of pen records through a fixed set of rows that show one page of the list.
 * SetLineCount sizes the records and the paging state together, the caller fills the records, and
 * DoModal runs the dialog. ReinitializeDlgCtrls carries values from records to controls and
 * UpdateDlgInfo carries them back, both through the row-to-record mapping in m_pages. Edits go
 * straight into the records, not into a copy.
 */
#include "orvane/chart/DefCurveAttrib.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "orvane/controls/ColorButton.h"
#include "orvane/foundation/UserDialogs.h"

namespace def_curve_attrib {

// Rows start at 10, 40, 70 and so on; the scroll bar is given the same two values.
constexpr int kRowTop = 10;
constexpr int kRowHeight = 30;

}  // namespace def_curve_attrib

CDefCurveAttrib::CDefCurveAttrib(QWidget* parent) : CDialogBody(parent)
{
    setWindowTitle(QStringLiteral("Default Curve Attributes"));
    setProperty("templateId", kTemplateId);
    BuildControls();
    InstallHelpTopics(EHelpFile::RealTime, HelpTopics());
}

CDefCurveAttrib::~CDefCurveAttrib() = default;

std::vector<SHelpTopic> CDefCurveAttrib::HelpTopics()
{
    std::vector<SHelpTopic> topics;
    // The topic number is the control's own id; number labels and the scroll bar get no topic.
    for (int row = 0; row < SXYDialogPages::kRows; ++row)
        for (int id : {kColorIds[row], kStyleIds[row], kWidthIds[row]})
            topics.push_back({id, static_cast<DWORD>(id)});
    return topics;
}

void CDefCurveAttrib::BuildControls()
{
    using xy_dialog_pages::Place;
    // The list index is stored as the pen style, so the order must follow the GDI numbers:
    // Dash-Dot is entry 3 and is stored as 3.
    static const wchar_t* const kStyles[kStyleCount] = {L"Solid", L"Dash", L"Dot", L"Dash-Dot", L"Dash-Dot-Dot", L"None"};
    for (int row = 0; row < SXYDialogPages::kRows; ++row) {
        SRow& r = m_rows[row];
        const int y = def_curve_attrib::kRowTop + row * def_curve_attrib::kRowHeight;
        r.pNumber = new QLabel(this);
        Place(r.pNumber, kNumberIds[row], 10, y, 30, 22);
        r.pColor = new CColorButton(this);
        Place(r.pColor, kColorIds[row], 45, y, 60, 22);
        r.pStyle = new QComboBox(this);
        for (const wchar_t* style : kStyles)
            r.pStyle->addItem(QString::fromWCharArray(style));
        Place(r.pStyle, kStyleIds[row], 110, y, 120, 22);
        r.pWidth = new QComboBox(this);
        // Index and width must stay equal: this entry is width 0, and the loop adds 1 to 10 at
        // indexes 1 to 10.
        r.pWidth->addItem(QStringLiteral("Hairline"));
        for (int width = 1; width < kWidthCount; ++width)
            r.pWidth->addItem(QString::number(width));
        Place(r.pWidth, kWidthIds[row], 235, y, 90, 22);
    }
    m_pScrollBar = xy_dialog_pages::MakePageScrollBar(this, kScrollBarId, 335, def_curve_attrib::kRowTop,
                                                      def_curve_attrib::kRowHeight, [this](UINT code) { OnVScroll(code, 0, m_pScrollBar); });
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    Place(m_pOk, IDOK, 180, 140, 80, 25);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    Place(m_pCancel, IDCANCEL, 270, 140, 80, 25);
    ConnectOkCancel(m_pOk, m_pCancel);
    setFixedSize(365, 175);
}

void CDefCurveAttrib::SetLineCount(int n)
{
    // An unchanged count keeps the records and their edits. Any other positive count resets every
    // record and may move the storage, so a span taken from GetCurveAttrib earlier must be fetched
    // again.
    if (n <= 0 || n == m_pages.nCount)
        return;
    m_aCurveAttrib.assign(static_cast<size_t>(n), tagCurveAttrib{});
    m_pages.Recompute(n);
}

int CDefCurveAttrib::DoModal()
{
    if (m_aCurveAttrib.empty())
        return IDCANCEL;
    return CDialogBody::DoModal();
}

BOOL CDefCurveAttrib::OnInitDialog()
{
    // UpdateDlgInfo refuses to run before this is set, so controls that were never filled cannot
    // overwrite the caller's records.
    m_bInitialized = true;
    ReinitializeDlgCtrls();
    m_pages.Recompute(static_cast<int>(m_aCurveAttrib.size()));
    xy_dialog_pages::SetUpScrollBar(*m_pScrollBar, m_pages, false);
    return TRUE;
}

int CDefCurveAttrib::ReinitializeDlgCtrls()
{
    if (m_aCurveAttrib.empty())
        return 0;
    // Rows are disabled first and enabled again only if they have a record on this page, so unused
    // rows cannot be edited.
    for (SRow& r : m_rows)
        for (QWidget* control : {static_cast<QWidget*>(r.pNumber), static_cast<QWidget*>(r.pColor),
                                 static_cast<QWidget*>(r.pStyle), static_cast<QWidget*>(r.pWidth)})
            control->setEnabled(false);
    m_pages.ForEachRowItem([&](int row, int item) {
        const tagCurveAttrib& a = m_aCurveAttrib[static_cast<size_t>(item)];
        SRow& r = m_rows[row];
        // Index -1 leaves the list without a selection: a width of 15 shows as blank, and
        // UpdateDlgInfo then keeps the 15.
        r.pStyle->setCurrentIndex(a.nPenStyle >= 0 && a.nPenStyle < kStyleCount ? a.nPenStyle : -1);
        r.pWidth->setCurrentIndex(a.nPenWidth >= 0 && a.nPenWidth < kWidthCount ? a.nPenWidth : -1);
        r.pColor->SetColor(a.crColor);
        r.pNumber->setText(QString::number(item + 1));
        for (QWidget* control : {static_cast<QWidget*>(r.pNumber), static_cast<QWidget*>(r.pColor),
                                 static_cast<QWidget*>(r.pStyle), static_cast<QWidget*>(r.pWidth)})
            control->setEnabled(true);
    });
    xy_dialog_pages::SetScrollPos(*m_pScrollBar, m_pages);
    return 1;
}

int CDefCurveAttrib::UpdateDlgInfo()
{
    if (m_aCurveAttrib.empty() || !m_bInitialized)
        return 0;
    m_pages.ForEachRowItem([&](int row, int item) {
        tagCurveAttrib& a = m_aCurveAttrib[static_cast<size_t>(item)];
        const SRow& r = m_rows[row];
        // A style or width the lists do not offer stays as it was.
        if (r.pStyle->currentIndex() >= 0)
            a.nPenStyle = r.pStyle->currentIndex();
        if (r.pWidth->currentIndex() >= 0)
            a.nPenWidth = r.pWidth->currentIndex();
        a.crColor = r.pColor->GetColor();
    });
    return 1;
}

void CDefCurveAttrib::OnOK()
{
    // The dialog stays open when there was nothing to store or it was not initialised.
    if (UpdateDlgInfo())
        accept();
}

void CDefCurveAttrib::OnVScroll(UINT code, UINT, QScrollBar* bar)
{
    if (bar != m_pScrollBar)
        return;
    // The first callback stores the visible rows and reports whether that worked; the second fills
    // the rows for the page then current.
    xy_dialog_pages::TurnPage(
        m_pages, *m_pScrollBar, code, [this] { return UpdateDlgInfo() != 0; }, [this] { ReinitializeDlgCtrls(); });
}

BOOL CDefCurveAttrib::OnHelpInfo(int contextType, int controlId)
{
    return OnHelpRequest(this, EHelpFile::RealTime, contextType, controlId, HelpTopics());
}
