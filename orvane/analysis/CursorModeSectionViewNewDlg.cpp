/*
 * Holds the current section line with its settings and turns it into labelled cross-section pages.
 * A line comes in through SetSectionViewCursorModeValues, is kept in m_line and is drawn by the
 * preview; an empty profile there means that no line exists, and the handlers test for it before
 * using the line. The radio buttons are the only record of the line mode, and SetLineMode passes
 * it on to the image view. Changes to the points or to a fixed direction also refresh the linked
 * graph, while OnSectionButton has the frame create a new page.
 */
#include "orvane/analysis/CursorModeSectionViewNewDlg.h"

#include <algorithm>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "orvane/analysis/CursorModeSectionViewDisplayWnd.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/controls/ColorButton.h"
#include "orvane/controls/ColorPopup.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/Help.h"
#include "orvane/foundation/UserDialogs.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/LoadString.h"

namespace cursor_mode_section {

// The order is that of the combo box entries, so an entry index also indexes this table;
// EntryOfPoints is the reverse mapping and must change with it.
constexpr int kPoints[4] = {1, 5, 9, 25};

int EntryOfPoints(int points)
{
    switch (points) {
    case 1: return 0;
    case 5: return 1;
    case 9: return 2;
    // A count that is not in the table falls to the last entry: 7 gives entry 3, which stands for
    // 25 points.
    default: return 3;
    }
}

}  // namespace cursor_mode_section

using namespace cursor_mode_section;

CCursorModeSectionViewNewDlg::CCursorModeSectionViewNewDlg(CImageMDIChildFrm& frame, QWidget* parent)
    : QWidget(parent), CTWin(this), m_frame(frame)
{
    setObjectName(QStringLiteral("CursorModeSectionViewNewDlg"));
    // F1 on a control opens its topic in the analysis help.
    std::vector<SHelpTopic> topics;
    // Each control's identifier doubles as its help topic number.
    for (const UINT id : {IDC_LABEL, IDC_POINTS, IDC_OTHER, IDC_HORIZONTAL, IDC_VERTICAL, IDC_SECTION, IDC_CLEAR,
                          IDC_SHOW_HISTORY, IDC_DUAL_SCAN, IDC_RELATED_SCALE})
        topics.push_back({static_cast<int>(id), static_cast<DWORD>(id)});
    InstallHelpKey(*this, EHelpFile::Analysis, std::move(topics));
    auto* grid = new QGridLayout(this);
    m_pLabel = new QComboBox(this);
    m_pLabel->setEditable(true);
    SetControlId(m_pLabel, static_cast<int>(IDC_LABEL));
    m_pPoints = new QComboBox(this);
    SetControlId(m_pPoints, static_cast<int>(IDC_POINTS));
    for (int points : kPoints)
        m_pPoints->addItem(QString::number(points));
    m_pColor = new CColorButton(this);
    m_pColor->SetColor(0xFF0000);
    // The position in this array is the mode number that GetMode and SetLineMode use, so the order
    // must not change.
    static const char* const kModes[3] = {"&Other", "&Horizontal", "&Vertical"};
    static constexpr UINT kModeIds[3] = {IDC_OTHER, IDC_HORIZONTAL, IDC_VERTICAL};
    for (int i = 0; i < 3; ++i) {
        m_pModes[i] = new QRadioButton(QString::fromUtf8(kModes[i]), this);
        SetControlId(m_pModes[i], static_cast<int>(kModeIds[i]));
    }
    m_pModes[0]->setChecked(true);
    m_pSection = new QPushButton(QStringLiteral("&Section"), this);
    SetControlId(m_pSection, static_cast<int>(IDC_SECTION));
    m_pClear = new QPushButton(QStringLiteral("&Clear"), this);
    SetControlId(m_pClear, static_cast<int>(IDC_CLEAR));
    m_pHistory = new QPushButton(QStringLiteral("Show &History"), this);
    SetControlId(m_pHistory, static_cast<int>(IDC_SHOW_HISTORY));
    m_pDualScan = new QCheckBox(QStringLiteral("&Dual-scan sections"), this);
    SetControlId(m_pDualScan, static_cast<int>(IDC_DUAL_SCAN));
    m_pRelatedScale = new QCheckBox(QStringLiteral("&Related pages' scale"), this);
    SetControlId(m_pRelatedScale, static_cast<int>(IDC_RELATED_SCALE));
    m_pPreview = new CCursorModeSectionViewDisplayWnd(this);
    SetControlId(m_pPreview, static_cast<int>(CCursorModeSectionViewDisplayWnd::ID));

    static const char* const kLabels[3] = {"&Label:", "&Points across:", "Colo&ur:"};
    QWidget* const controls[3] = {m_pLabel, m_pPoints, m_pColor};
    for (int row = 0; row < 3; ++row) {
        auto* label = new QLabel(QString::fromUtf8(kLabels[row]), this);
        label->setBuddy(controls[row]);
        grid->addWidget(label, row, 0);
        grid->addWidget(controls[row], row, 1);
    }
    auto* modes = new QHBoxLayout;
    for (QRadioButton* radio : m_pModes)
        modes->addWidget(radio);
    grid->addLayout(modes, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pSection);
    buttons->addWidget(m_pClear);
    buttons->addWidget(m_pHistory);
    grid->addLayout(buttons, 4, 0, 1, 2);
    grid->addWidget(m_pDualScan, 5, 0, 1, 2);
    grid->addWidget(m_pRelatedScale, 6, 0, 1, 2);
    grid->addWidget(m_pPreview, 7, 0, 1, 2);
    grid->setRowStretch(7, 1);

    // The activated and clicked signals come from the user's actions, not from setCurrentIndex or
    // setChecked. Values set by code, as in a session restore, therefore don't run these handlers.
    connect(m_pPoints, &QComboBox::activated, this, [this] { OnSelchangeCrossSectionPointsCombo(); });
    connect(m_pModes[0], &QRadioButton::clicked, this, [this] { OnOtherButton(); });
    connect(m_pModes[1], &QRadioButton::clicked, this, [this] { OnHorizontalButton(); });
    connect(m_pModes[2], &QRadioButton::clicked, this, [this] { OnVerticalButton(); });
    connect(m_pSection, &QPushButton::clicked, this, [this] { OnSectionButton(); });
    connect(m_pClear, &QPushButton::clicked, this, [this] { OnClearButton(); });
    connect(m_pHistory, &QPushButton::clicked, this, [this] { OnSectionViewShowHistory(); });
    // Return in the label starts a section.
    if (QLineEdit* edit = m_pLabel->lineEdit())
        connect(edit, &QLineEdit::returnPressed, this, [this] { OnSectionButton(); });
    // This reads the radio buttons and sets the history button, so it can run only once both
    // exist.
    EnableShowHistoryButton();
}

void CCursorModeSectionViewNewDlg::Initialise(const tagSectionViewCMLineParams& line)
{
    m_pPoints->setCurrentIndex(EntryOfPoints(line.nPointsAcross));
    m_pColor->SetColor(line.clrLine);
    SetSectionViewCursorModeValues(line);
}

int CCursorModeSectionViewNewDlg::GetMode() const
{
    return m_pModes[1]->isChecked() ? 1 : m_pModes[2]->isChecked() ? 2 : 0;
}

void CCursorModeSectionViewNewDlg::SetLineMode(int mode)
{
    // Radio buttons with the same parent exclude each other, so checking one clears the others.
    // The view and the history button both depend on the mode and are updated after the change.
    m_pModes[std::clamp(mode, 0, 2)]->setChecked(true);
    m_frame.GetImageView()->SetSectionLineMode(GetMode());
    EnableShowHistoryButton();
}

void CCursorModeSectionViewNewDlg::OnSelchangeCrossSectionPointsCombo()
{
    // The new count is stored before the view redraws and the graph is refreshed from m_line. The
    // clamp covers an index of -1, when no entry is selected.
    m_line.nPointsAcross = kPoints[std::clamp(m_pPoints->currentIndex(), 0, 3)];
    m_frame.GetImageView()->UpdateDisplay();
    if (!m_line.profile.empty())
        m_frame.UpdateSectionViewGraphLink(m_line);
}

std::wstring CCursorModeSectionViewNewDlg::OnSectionButton()
{
    if (m_line.profile.empty()) {
        GetUserDialogs().MessageBox(this, CLoadString(IDS_NO_SECTION_LINE).GetResourceString(),
                                    CLoadString(CImageMDIChildFrm::IDS_CLOSE_CAPTION).GetResourceString(), MB_OK | MB_ICONINFORMATION);
        return {};
    }
    // The colour is read from the button at this moment, so the section takes the colour now
    // showing there.
    m_line.clrLine = m_pColor->GetColor();
    std::wstring label = m_pLabel->currentText().trimmed().toStdWString();
    if (label.empty()) {
        // Only an empty field uses up a letter: with B due next, a typed label leaves B waiting.
        // After Z the letters start again at A, so automatic labels can repeat.
        label.assign(1, m_nextLabel);
        m_nextLabel = m_nextLabel == L'Z' ? L'A' : static_cast<wchar_t>(m_nextLabel + 1);
    } else if (m_pLabel->findText(QString::fromStdWString(label)) < 0) {
        // A typed label joins the list once, for later choice; automatic letters are not added.
        m_pLabel->addItem(QString::fromStdWString(label));
    }
    m_line.strLabel = label;
    // Emptying the field makes the next press take an automatic letter instead of repeating this
    // label.
    m_pLabel->setCurrentIndex(-1);
    m_pLabel->setEditText(QString());
    // Colour and label must be in m_line by now, as both calls below work from it.
    m_frame.DrawSectionLabel(m_line);
    // Shift cuts this page alone.
    const bool alone = (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
    m_frame.CreateCrossSectionPage(m_line, alone ? TRUE : FALSE);
    return label;
}

void CCursorModeSectionViewNewDlg::OnClearButton()
{
    // Only the profile is emptied; the coordinates, colour and points across remain. That is
    // enough to make the other handlers treat the line as absent.
    m_line.profile.clear();
    // Without its line the last section's graph stays as it was cut.
    m_frame.StartNewSection();
    CImageView* view = m_frame.GetImageView();
    view->ClearSectionViewPoints();
    view->OnSelectionChangeCursorMode(3);
    // The line mode is sent again after the cursor mode is set, so that the view ends up with the
    // mode the radio buttons show.
    view->SetSectionLineMode(GetMode());
    // Passing the emptied line back through the setter turns the preview grey and updates the
    // history button.
    SetSectionViewCursorModeValues(m_line);
}

void CCursorModeSectionViewNewDlg::OnHorizontalButton()
{
    // The mode has to reach the view before it places the line, otherwise the line would be placed
    // under the previous mode.
    SetLineMode(1);
    m_frame.GetImageView()->PlaceSectionLine();
    if (!m_line.profile.empty())
        m_frame.UpdateSectionViewGraphLink(m_line);
}

void CCursorModeSectionViewNewDlg::OnVerticalButton()
{
    SetLineMode(2);
    m_frame.GetImageView()->PlaceSectionLine();
    if (!m_line.profile.empty())
        m_frame.UpdateSectionViewGraphLink(m_line);
}

void CCursorModeSectionViewNewDlg::OnOtherButton()
{
    // Free mode has no fixed direction, so no line is placed and the graph is left alone.
    SetLineMode(0);
}

void CCursorModeSectionViewNewDlg::EnableShowHistoryButton()
{
    const CKyvPage* page = m_frame.GetPage();
    // GetPage can return null, which disables the button; the mode test means this must run again
    // after each mode change.
    m_pHistory->setEnabled(page != nullptr && page->HasHistory() && GetMode() == 1);
}

bool CCursorModeSectionViewNewDlg::HistoryPixels(int& first, int& last) const
{
    const CKyvPage* page = m_frame.GetPage();
    if (page == nullptr || GetMode() != 1 || m_line.profile.empty())
        return false;
    tagRECT_SIZE rect{};
    page->GetPageRect(rect);
    // On a page 512 wide and 256 high, a line at y = 100 gives pixels 51200 to 51711, both
    // included. A y of 300 is held to row 255, giving 130560 to 131071. The inner maximum keeps
    // the clamp's upper limit from falling below 0 when the height is 0.
    const int row = std::clamp(std::min(m_line.nStartY, rect.height - 1), 0, std::max(0, rect.height - 1));
    first = row * rect.width;
    last = first + rect.width - 1;
    return true;
}

void CCursorModeSectionViewNewDlg::OnSectionViewShowHistory()
{
    int first = 0;
    int last = 0;
    // On failure the function leaves both values untouched, so they are used only when it returns
    // true.
    if (HistoryPixels(first, last))
        m_frame.ShowHistory(first, last);
}

void CCursorModeSectionViewNewDlg::SetSectionViewCursorModeValues(const tagSectionViewCMLineParams& line)
{
    // The points across belong to the panel: an incoming line replaces everything else, while the
    // count changes only through the combo box handler and SetCrossSectionPoints. The old count is
    // saved first because the assignment overwrites it.
    const int points = m_line.nPointsAcross;
    m_line = line;
    m_line.nPointsAcross = points;
    m_pPreview->UpdateSectionPlot(m_line);
    EnableShowHistoryButton();
}

std::wstring CCursorModeSectionViewNewDlg::GetSectionViewLabel() const
{
    return m_pLabel->currentText().toStdWString();
}

void CCursorModeSectionViewNewDlg::SetSectionViewLabel(const std::wstring& label)
{
    // This fills the edit field only; the label joins the list when a section is made with it.
    m_pLabel->setEditText(QString::fromStdWString(label));
}

void CCursorModeSectionViewNewDlg::SetSectionViewColor(COLORREF colour)
{
    // The button and the line each hold a colour and are set together here. No redraw is
    // requested.
    m_pColor->SetColor(colour);
    m_line.clrLine = colour;
}

COLORREF CCursorModeSectionViewNewDlg::GetSectionViewColor() const
{
    return m_pColor->GetColor();
}

BOOL CCursorModeSectionViewNewDlg::GetDualScan() const
{
    return m_pDualScan->isChecked() ? TRUE : FALSE;
}

BOOL CCursorModeSectionViewNewDlg::GetRelatedPages() const
{
    return m_pRelatedScale->isChecked() ? TRUE : FALSE;
}

void CCursorModeSectionViewNewDlg::SetDualScan(BOOL on)
{
    // Any nonzero value counts as on.
    m_pDualScan->setChecked(on != FALSE);
}

void CCursorModeSectionViewNewDlg::SetRelatedPages(BOOL on)
{
    m_pRelatedScale->setChecked(on != FALSE);
}

LRESULT CCursorModeSectionViewNewDlg::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message == CPN_SELENDOK) {
        // The message carries the chosen colour in wParam. It is stored before the redraw so that
        // the view finds it in the line.
        m_line.clrLine = static_cast<COLORREF>(wParam);
        m_frame.GetImageView()->UpdateDisplay();
    }
    return 0;
}

void CCursorModeSectionViewNewDlg::SetCrossSectionPoints(int points)
{
    m_pPoints->setCurrentIndex(EntryOfPoints(points));
    // Going through the table keeps the stored count equal to the entry shown, so 7 is stored as
    // 25. Neither the view nor the graph is refreshed here.
    m_line.nPointsAcross = kPoints[EntryOfPoints(points)];
}

QPushButton* CCursorModeSectionViewNewDlg::GetButton(UINT id) const
{
    switch (id) {
    case IDC_SECTION: return m_pSection;
    case IDC_CLEAR: return m_pClear;
    case IDC_SHOW_HISTORY: return m_pHistory;
    // Callers must expect null for any other identifier.
    default: return nullptr;
    }
}

QRadioButton* CCursorModeSectionViewNewDlg::GetRadio(int mode) const
{
    // An out-of-range mode gives the nearest button, so 5 returns the vertical one and the result
    // is never null.
    return m_pModes[std::clamp(mode, 0, 2)];
}
