/*
 * Edits the pen width, style, colour and shown flag of one plot's curves, a page of rows at a
 * time. SetLineCount comes first, as it sizes the arrays; the caller then fills in attributes and
 * line values, and OnInitDialog copies the attributes to m_aWorkAttrib, which ShowPage and
 * StoreRows exchange with the rows. OK copies the working attributes back, while shown flags go
 * straight into m_aLineValue, so a caller has to disregard them after Cancel. m_nVisibleCount
 * follows the shown boxes across the pages so that the last shown curve cannot be switched off.
 */
#include "orvane/chart/XYPlotFormatDlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "orvane/controls/ColorButton.h"
#include "orvane/foundation/UserDialogs.h"

namespace xy_plot_format {

constexpr int kRowTop = 30;
constexpr int kRowHeight = 30;
constexpr const wchar_t* kLastCurveMessage = L"Minimum one curve has to be selected";

}  // namespace xy_plot_format

CXYPlotFormatDlg::CXYPlotFormatDlg(QWidget* parent) : CDialogBody(parent)
{
    setWindowTitle(QStringLiteral("Curve Attributes"));
    setProperty("templateId", kTemplateId);
    BuildControls();
    std::vector<SHelpTopic> topics;
    for (int row = 0; row < SXYDialogPages::kRows; ++row)
        for (int id : {kWidthIds[row], kStyleIds[row], kColorIds[row], kVisibleIds[row]})
            topics.push_back({id, static_cast<DWORD>(id)});
    InstallHelpTopics(EHelpFile::Analysis, std::move(topics));
}

CXYPlotFormatDlg::~CXYPlotFormatDlg() = default;

void CXYPlotFormatDlg::BuildControls()
{
    using xy_dialog_pages::Place;
    const auto heading = [this](const char* text, int x, int w) {
        auto* label = new QLabel(QString::fromLatin1(text), this);
        label->setGeometry(x, 8, w, 18);
    };
    heading("Curve", 10, 45);
    heading("Width", 60, 60);
    heading("Style", 125, 110);
    heading("Colour", 240, 60);
    heading("Shown", 305, 50);
    for (int row = 0; row < SXYDialogPages::kRows; ++row) {
        SRow& r = m_rows[static_cast<size_t>(row)];
        const int y = xy_plot_format::kRowTop + row * xy_plot_format::kRowHeight;
        r.pLabel = new QLabel(this);
        Place(r.pLabel, kLabelIds[row], 10, y, 45, 22);
        r.pWidth = new QComboBox(this);
        Place(r.pWidth, kWidthIds[row], 60, y, 60, 22);
        r.pStyle = new QComboBox(this);
        Place(r.pStyle, kStyleIds[row], 125, y, 110, 22);
        r.pColor = new CColorButton(this);
        Place(r.pColor, kColorIds[row], 240, y, 60, 22);
        r.pVisible = new QCheckBox(this);
        Place(r.pVisible, kVisibleIds[row], 315, y, 30, 22);
        r.pVisible->setAccessibleName(QStringLiteral("Shown"));
        // Qt emits clicked for user action and not for setChecked, so ShowPage can set the boxes
        // without disturbing m_nVisibleCount.
        connect(r.pVisible, &QCheckBox::clicked, this, [this, row] { OnVisibleClicked(row); });
    }
    m_pScrollBar = xy_dialog_pages::MakePageScrollBar(this, kScrollBarId, 350, xy_plot_format::kRowTop,
                                                      xy_plot_format::kRowHeight, [this](UINT code) { OnVScroll(code); });
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    Place(m_pOk, IDOK, 190, 160, 80, 25);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    Place(m_pCancel, IDCANCEL, 280, 160, 80, 25);
    ConnectOkCancel(m_pOk, m_pCancel);
    setFixedSize(380, 195);
}

// The attribute arrays are padded to whole pages of four, (5 + 3) / 4 * 4 = 8 for 5 curves, while
// m_aLineValue holds exactly n. Repeating the same count returns early and keeps the contents; a
// new count resets them to defaults.
void CXYPlotFormatDlg::SetLineCount(int n)
{
    n = std::max(n, 0);
    if (n == m_nLineCount && m_aCurveAttrib.size() == static_cast<size_t>((n + 3) / 4 * 4))
        return;
    m_nLineCount = n;
    const auto capacity = static_cast<size_t>((n + 3) / 4 * 4);
    m_aCurveAttrib.assign(capacity, tagCurveAttrib{});
    m_aWorkAttrib.assign(capacity, tagCurveAttrib{});
    m_aLineValue.assign(static_cast<size_t>(n), 0);
    m_pages.Recompute(n);
    xy_dialog_pages::SetUpScrollBar(*m_pScrollBar, m_pages, true);
}

void CXYPlotFormatDlg::SetXYPlotFormat(std::span<const tagCurveAttrib> attributes)
{
    // Attributes beyond the line count are ignored; with fewer, the remaining curves keep what
    // they had.
    const size_t n = std::min(attributes.size(), static_cast<size_t>(m_nLineCount));
    std::copy_n(attributes.begin(), n, m_aCurveAttrib.begin());
    std::copy_n(attributes.begin(), n, m_aWorkAttrib.begin());
}

BOOL CXYPlotFormatDlg::OnInitDialog()
{
    for (SRow& r : m_rows) {
        r.pWidth->clear();
        for (int width = 0; width < kWidthCount; ++width)
            r.pWidth->addItem(QString::number(width));
        r.pStyle->clear();
        for (const char* style : {"Solid", "Dash", "Dot", "DashDot", "DashDotDot"})
            r.pStyle->addItem(QString::fromLatin1(style));
    }
    // The formats as the caller left them are what the rows edit.
    m_aWorkAttrib = m_aCurveAttrib;
    m_pages.nCurPage = 0;
    m_pages.Recompute(m_nLineCount);
    xy_dialog_pages::SetUpScrollBar(*m_pScrollBar, m_pages, true);
    // Counted over all curves and not just the page on show, so OnVisibleClicked can tell the
    // plot's last shown curve from the last one on this page.
    m_nVisibleCount = static_cast<int>(std::count_if(m_aLineValue.begin(), m_aLineValue.end(), [](int v) { return v != 0; }));
    ShowPage();
    return TRUE;
}

void CXYPlotFormatDlg::ShowPage()
{
    // Rows beyond the curves show nothing, so no curve of an earlier page seems to be there.
    for (SRow& r : m_rows) {
        for (QWidget* control : {static_cast<QWidget*>(r.pLabel), static_cast<QWidget*>(r.pWidth), static_cast<QWidget*>(r.pStyle),
                                 static_cast<QWidget*>(r.pColor), static_cast<QWidget*>(r.pVisible)})
            control->setEnabled(false);
        r.pLabel->clear();
        r.pWidth->setCurrentIndex(-1);
        r.pStyle->setCurrentIndex(-1);
        r.pVisible->setChecked(false);
    }
    m_pages.ForEachRowItem([&](int row, int item) {
        SRow& r = m_rows[static_cast<size_t>(row)];
        if (static_cast<size_t>(item) >= m_aWorkAttrib.size())
            return;
        const tagCurveAttrib& a = m_aWorkAttrib[static_cast<size_t>(item)];
        for (QWidget* control : {static_cast<QWidget*>(r.pLabel), static_cast<QWidget*>(r.pWidth), static_cast<QWidget*>(r.pStyle),
                                 static_cast<QWidget*>(r.pColor)})
            control->setEnabled(true);
        // With m_bVisibilityLocked set, the box still displays the flag below but cannot be
        // clicked.
        r.pVisible->setEnabled(!m_bVisibilityLocked);
        // A width or style outside its list, such as a negative one, shows as no selection, which
        // StoreRows then leaves alone.
        r.pWidth->setCurrentIndex(a.nPenWidth >= 0 && a.nPenWidth < kWidthCount ? a.nPenWidth : -1);
        r.pStyle->setCurrentIndex(a.nPenStyle >= 0 && a.nPenStyle < kStyleCount ? a.nPenStyle : -1);
        r.pColor->SetColor(a.crColor);
        r.pLabel->setText(a.bFlag != 0 ? QStringLiteral("Avg") : QString::number(item + 1));
        const bool shown = static_cast<size_t>(item) < m_aLineValue.size() && m_aLineValue[static_cast<size_t>(item)] != 0;
        r.pVisible->setChecked(shown);
    });
    xy_dialog_pages::SetScrollPos(*m_pScrollBar, m_pages);
}

// Attributes go to the working copy, so Cancel leaves m_aCurveAttrib as it was. Lists, colour and
// box hold no free text that could fail to parse, so the result is true for every page.
bool CXYPlotFormatDlg::StoreRows()
{
    m_pages.ForEachRowItem([&](int row, int item) {
        const SRow& r = m_rows[static_cast<size_t>(row)];
        if (static_cast<size_t>(item) >= m_aWorkAttrib.size())
            return;
        tagCurveAttrib& a = m_aWorkAttrib[static_cast<size_t>(item)];
        // A width or style the lists do not offer stays as it was.
        if (r.pWidth->currentIndex() >= 0)
            a.nPenWidth = r.pWidth->currentIndex();
        if (r.pStyle->currentIndex() >= 0)
            a.nPenStyle = r.pStyle->currentIndex();
        a.crColor = r.pColor->GetColor();
        if (static_cast<size_t>(item) < m_aLineValue.size())
            m_aLineValue[static_cast<size_t>(item)] = r.pVisible->isChecked() ? 1 : 0;
    });
    return true;
}

void CXYPlotFormatDlg::OnOK()
{
    if (!StoreRows())
        return;
    // Pages turned earlier are already in m_aWorkAttrib through OnVScroll, so this takes over the
    // edits of all pages at once.
    m_aCurveAttrib = m_aWorkAttrib;
    accept();
}

void CXYPlotFormatDlg::OnVScroll(UINT code)
{
    xy_dialog_pages::TurnPage(m_pages, *m_pScrollBar, code, [this] { return StoreRows(); }, [this] { ShowPage(); });
}

// The box has already changed when this runs. If one curve is left and its box is cleared, the
// count goes from 1 to 0, the message appears, the box is ticked again and the count returns to 1.
// Ticking a box when no curve was shown raises the count from 0 to 1 and returns early.
void CXYPlotFormatDlg::OnVisibleClicked(int row)
{
    QCheckBox* box = m_rows[static_cast<size_t>(row)].pVisible;
    m_nVisibleCount += box->isChecked() ? 1 : -1;
    if (m_nVisibleCount > 0)
        return;
    GetUserDialogs().MessageBox(this, xy_plot_format::kLastCurveMessage, windowTitle().toStdWString(), MB_OK | MB_ICONEXCLAMATION);
    // This does not emit clicked, so the handler is not entered again and the count has to be set
    // by hand below.
    box->setChecked(true);
    StoreRows();
    m_nVisibleCount = 1;
}

BOOL CXYPlotFormatDlg::OnHelpInfo(int contextType, int controlId)
{
    // Keep this list the same as the one in the constructor, or the two ways into help would cover
    // different controls.
    std::vector<SHelpTopic> topics;
    for (int row = 0; row < SXYDialogPages::kRows; ++row)
        for (int id : {kWidthIds[row], kStyleIds[row], kColorIds[row], kVisibleIds[row]})
            topics.push_back({id, static_cast<DWORD>(id)});
    return OnHelpRequest(this, EHelpFile::Analysis, contextType, controlId, topics);
}
