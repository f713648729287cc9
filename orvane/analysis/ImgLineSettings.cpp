/*
 * Builds and runs a dialog that edits its own copy of a graph window's settings record. The
 * record, the mode and the curve names are handed in before OnInitDialog, which fills the controls
 * and then enables them for the mode. Changes stay in the controls until OnOK gathers them into
 * the record; fonts are the exception and enter it as soon as their picker is accepted. On OK an
 * owner given in static mode receives the record, which can also be read back with
 * GetImageLineSettings.
 */
#include "orvane/analysis/ImgLineSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "orvane/controls/ColorButton.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/DrawHelpers.h"
#include "orvane/graphframe/GraphLayoutPropPage.h"

namespace img_line_settings {

// The widget with its control id.
template <class T>
T* Make(int id, T* widget)
{
    // The id is what GetControl and the help topics go by. Handing back the concrete type lets a
    // member be created, numbered and assigned in one expression.
    SetControlId(widget, id);
    return widget;
}

// Each topic number equals its control id, so IDC_TITLE (7977) opens topic 7977. The constructor
// and OnHelpInfo both take the list from here, which keeps the two ways to help in step.
std::vector<SHelpTopic> HelpTopics()
{
    std::vector<SHelpTopic> topics;
    for (int id : {CImgLineSettings::IDC_TITLE, CImgLineSettings::IDC_X_LABEL, CImgLineSettings::IDC_Y_LABEL,
                   CImgLineSettings::IDC_TITLE_FONT, CImgLineSettings::IDC_LABEL_FONT, CImgLineSettings::IDC_LAYOUT_FIRST,
                   CImgLineSettings::IDC_LAYOUT_SECOND, CImgLineSettings::IDC_TOOL_BAR, CImgLineSettings::IDC_STATUS_BAR,
                   CImgLineSettings::IDC_GRID, CImgLineSettings::IDC_BAR_GRAPH, CImgLineSettings::IDC_GRID_COLOR,
                   CImgLineSettings::IDC_AXIS_COLOR, CImgLineSettings::IDC_BACKGROUND_COLOR, CImgLineSettings::IDC_AVERAGING,
                   CImgLineSettings::IDC_FIRST_OVERLAY, CImgLineSettings::IDC_SECOND_OVERLAY})
        topics.push_back({id, static_cast<DWORD>(id)});
    return topics;
}

// A font of the record, or the dialog font for a record without one.
QFont FontOf(const LOGFONTW& font)
{
    // Only a zeroed LOGFONTW, with neither a face name nor a height, counts as no font. One of the
    // two is enough: a height of -12 without a face still goes through FontOfLogFont.
    return font.lfFaceName[0] != 0 || font.lfHeight != 0 ? FontOfLogFont(font) : DefaultGuiFont();
}

}  // namespace img_line_settings

// Creates the controls without any record values; those arrive through SetImageLineSettings and
// OnInitDialog. The overlay lists stay empty here, since their names are known only when ApplyMode
// runs.
CImgLineSettings::CImgLineSettings(QWidget* parent) : CDialogBody(parent)
{
    using img_line_settings::Make;
    setWindowTitle(QStringLiteral("Line Settings"));
    setProperty("templateId", kTemplateId);
    auto* texts = new QGroupBox(QStringLiteral("Texts"), this);
    auto* grid = new QGridLayout(texts);
    // Makes one caption and edit pair and stores the edit in the member passed by reference. The
    // buddy link is needed for the caption's & key to move the focus to the edit. The 50-character
    // limit also holds for text set from a record.
    const auto textRow = [&](int row, const char* caption, QLineEdit*& edit, int id) {
        edit = Make(id, new QLineEdit(texts));
        edit->setMaxLength(kTextLimit);
        auto* label = new QLabel(QString::fromLatin1(caption), texts);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
    };
    textRow(0, "&Title:", m_pTitle, IDC_TITLE);
    textRow(1, "&X label:", m_pXLabel, IDC_X_LABEL);
    textRow(2, "&Y label:", m_pYLabel, IDC_Y_LABEL);
    auto* titleFont = Make(IDC_TITLE_FONT, new QPushButton(QStringLiteral("Title &Font..."), texts));
    auto* labelFont = Make(IDC_LABEL_FONT, new QPushButton(QStringLiteral("&Label Font..."), texts));
    grid->addWidget(titleFont, 0, 2);
    grid->addWidget(labelFont, 1, 2);
    connect(titleFont, &QPushButton::clicked, this, [this] { OnTitleFont(); });
    connect(labelFont, &QPushButton::clicked, this, [this] { OnLabelFont(); });

    auto* layoutBox = new QGroupBox(QStringLiteral("Layout"), this);
    auto* layoutGrid = new QGridLayout(layoutBox);
    m_pLayoutFirst = Make(IDC_LAYOUT_FIRST, new QRadioButton(QStringLiteral("&Separate curves"), layoutBox));
    m_pLayoutSecond = Make(IDC_LAYOUT_SECOND, new QRadioButton(QStringLiteral("&Two curves overlaid"), layoutBox));
    auto* group = new QButtonGroup(this);
    group->addButton(m_pLayoutFirst);
    group->addButton(m_pLayoutSecond);
    // clicked fires for the user's action but not for setChecked, so ShowSettings can set a radio
    // without touching the overlay controls. ApplyMode therefore calls OnLayoutClicked itself.
    connect(m_pLayoutFirst, &QRadioButton::clicked, this, [this] { OnLayoutClicked(); });
    connect(m_pLayoutSecond, &QRadioButton::clicked, this, [this] { OnLayoutClicked(); });
    m_pFirstOverlayLabel = Make(IDC_FIRST_OVERLAY_LABEL, new QLabel(QStringLiteral("First curve:"), layoutBox));
    m_pSecondOverlayLabel = Make(IDC_SECOND_OVERLAY_LABEL, new QLabel(QStringLiteral("Second curve:"), layoutBox));
    m_pFirstOverlay = Make(IDC_FIRST_OVERLAY, new QComboBox(layoutBox));
    m_pSecondOverlay = Make(IDC_SECOND_OVERLAY, new QComboBox(layoutBox));
    layoutGrid->addWidget(m_pLayoutFirst, 0, 0, 1, 2);
    layoutGrid->addWidget(m_pLayoutSecond, 1, 0, 1, 2);
    layoutGrid->addWidget(m_pFirstOverlayLabel, 2, 0);
    layoutGrid->addWidget(m_pFirstOverlay, 2, 1);
    layoutGrid->addWidget(m_pSecondOverlayLabel, 3, 0);
    layoutGrid->addWidget(m_pSecondOverlay, 3, 1);

    auto* showBox = new QGroupBox(QStringLiteral("Show"), this);
    auto* showGrid = new QGridLayout(showBox);
    m_pToolBar = Make(IDC_TOOL_BAR, new QCheckBox(QStringLiteral("T&ool bar"), showBox));
    m_pStatusBar = Make(IDC_STATUS_BAR, new QCheckBox(QStringLiteral("St&atus bar"), showBox));
    m_pGrid = Make(IDC_GRID, new QCheckBox(QStringLiteral("&Grid"), showBox));
    m_pBarGraph = Make(IDC_BAR_GRAPH, new QCheckBox(QStringLiteral("&Bar graph"), showBox));
    showGrid->addWidget(m_pToolBar, 0, 0);
    showGrid->addWidget(m_pStatusBar, 1, 0);
    showGrid->addWidget(m_pGrid, 2, 0);
    showGrid->addWidget(m_pBarGraph, 3, 0);
    // The same pattern for a colour button, placed in columns 1 and 2 beside the check box of that
    // row.
    const auto colourRow = [&](int row, const char* caption, CColorButton*& button, int id) {
        button = Make(id, new CColorButton(showBox));
        button->setMinimumWidth(60);
        showGrid->addWidget(new QLabel(QString::fromLatin1(caption), showBox), row, 1);
        showGrid->addWidget(button, row, 2);
    };
    colourRow(0, "Axis colour:", m_pAxisColor, IDC_AXIS_COLOR);
    colourRow(1, "Background:", m_pBackgroundColor, IDC_BACKGROUND_COLOR);
    colourRow(2, "Grid colour:", m_pGridColor, IDC_GRID_COLOR);
    m_pAveraging = Make(IDC_AVERAGING, new QComboBox(showBox));
    // The position in this list is the value stored in nAveragingMode, from 0 for "Lines only" to
    // 4 for "Average of all lines". Reordering the entries would change the meaning of records
    // already kept.
    for (const char* mode : {"Lines only", "Lines and average", "Average only", "Chosen lines and average", "Average of all lines"})
        m_pAveraging->addItem(QString::fromLatin1(mode));
    showGrid->addWidget(new QLabel(QStringLiteral("Averaging:"), showBox), 3, 1);
    showGrid->addWidget(m_pAveraging, 3, 2);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The standard buttons get the usual dialog ids, so they can be looked up like the other
    // controls.
    SetControlId(buttons->button(QDialogButtonBox::Ok), IDOK);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), IDCANCEL);
    ConnectOkCancel(buttons->button(QDialogButtonBox::Ok), buttons->button(QDialogButtonBox::Cancel));
    auto* layout = new QGridLayout(this);
    layout->addWidget(texts, 0, 0, 1, 2);
    layout->addWidget(layoutBox, 1, 0);
    layout->addWidget(showBox, 1, 1);
    layout->addWidget(buttons, 2, 0, 1, 2);
    InstallHelpTopics(EHelpFile::Analysis, img_line_settings::HelpTopics());
}

CImgLineSettings::~CImgLineSettings() = default;

QWidget* CImgLineSettings::GetControl(int id) const
{
    return FindControl(*this, static_cast<UINT>(id), true);
}

void CImgLineSettings::SetImageLineSettings(const tagSImgLineSettings& settings)
{
    // The copy is what ShowSettings later reads for the whole dialog; the lines below set just the
    // averaging list and the colour buttons ahead of that.
    m_sSettings = settings;
    m_pAveraging->setCurrentIndex(settings.nAveragingMode);
    m_pGridColor->SetColor(settings.crGrid);
    m_pAxisColor->SetColor(settings.crAxis);
    m_pBackgroundColor->SetColor(settings.crBackground);
}

void CImgLineSettings::SetStaticMode(BOOL on, IImgLineSettingsOwner* owner)
{
    // ApplyMode reads the mode during OnInitDialog, so set it before the dialog starts. The owner
    // is kept as a plain pointer and must still exist when OnOK calls it.
    m_bStaticMode = on;
    m_pOwner = owner;
}

BOOL CImgLineSettings::OnInitDialog()
{
    // The order matters: ApplyMode ends in OnLayoutClicked, which reads the layout radio that
    // ShowSettings has just checked.
    ShowSettings();
    ApplyMode();
    return TRUE;
}

void CImgLineSettings::ShowSettings()
{
    // The integer flags count as set for every value but 0. A layout of 1 checks the first radio
    // and any other value the second; OnOK writes back 1 or 2.
    const tagSImgLineSettings& s = m_sSettings;
    m_pTitle->setText(QString::fromStdWString(s.strTitle));
    m_pXLabel->setText(QString::fromStdWString(s.strXLabel));
    m_pYLabel->setText(QString::fromStdWString(s.strYLabel));
    m_pToolBar->setChecked(s.nToolBar != 0);
    m_pStatusBar->setChecked(s.nStatusBar != 0);
    m_pGrid->setChecked(s.nGrid != 0);
    m_pBarGraph->setChecked(s.nBarGraph != 0);
    m_pGridColor->SetColor(s.crGrid);
    m_pAxisColor->SetColor(s.crAxis);
    m_pBackgroundColor->SetColor(s.crBackground);
    // A mode outside the list falls back to the first entry: with five entries, both -1 and 5 show
    // as 0.
    m_pAveraging->setCurrentIndex(s.nAveragingMode >= 0 && s.nAveragingMode < m_pAveraging->count() ? s.nAveragingMode : 0);
    (s.nLayout == 1 ? m_pLayoutFirst : m_pLayoutSecond)->setChecked(true);
}

void CImgLineSettings::ApplyMode()
{
    // Static mode has one fixed layout choice, so the radios, overlay controls and status bar box
    // are disabled. Returning here also leaves the overlay lists unfilled, with a current index of
    // -1, which OnOK relies on.
    if (m_bStaticMode) {
        for (QWidget* control : {static_cast<QWidget*>(m_pLayoutFirst), static_cast<QWidget*>(m_pLayoutSecond),
                                 static_cast<QWidget*>(m_pFirstOverlayLabel), static_cast<QWidget*>(m_pSecondOverlayLabel),
                                 static_cast<QWidget*>(m_pFirstOverlay), static_cast<QWidget*>(m_pSecondOverlay),
                                 static_cast<QWidget*>(m_pStatusBar)})
            control->setEnabled(false);
        m_pBarGraph->setEnabled(true);
        m_pAveraging->setEnabled(true);
        return;
    }
    for (QComboBox* list : {m_pFirstOverlay, m_pSecondOverlay}) {
        // Clearing first keeps a second pass from listing the curve names twice.
        list->clear();
        for (const std::wstring& name : m_CurveNames)
            list->addItem(QString::fromStdWString(name));
    }
    // An index past the last curve selects nothing: with three curves, 2 picks the third and 3
    // gives -1. OnOK then leaves the stored index as it was.
    m_pFirstOverlay->setCurrentIndex(m_sSettings.nFirstOverlay < m_pFirstOverlay->count() ? m_sSettings.nFirstOverlay : -1);
    m_pSecondOverlay->setCurrentIndex(m_sSettings.nSecondOverlay < m_pSecondOverlay->count() ? m_sSettings.nSecondOverlay : -1);
    // Disabled controls keep their state, so OnOK still writes the bar graph and averaging values
    // that ShowSettings put there.
    m_pBarGraph->setEnabled(false);
    m_pAveraging->setEnabled(false);
    OnLayoutClicked();
}

void CImgLineSettings::OnLayoutClicked()
{
    // ApplyMode has disabled the overlay controls in static mode, and they must stay so whatever
    // the radio says.
    if (m_bStaticMode)
        return;
    const bool overlay = m_pLayoutSecond->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(m_pFirstOverlay), static_cast<QWidget*>(m_pSecondOverlay),
                             static_cast<QWidget*>(m_pFirstOverlayLabel), static_cast<QWidget*>(m_pSecondOverlayLabel)})
        control->setEnabled(overlay);
}

void CImgLineSettings::OnTitleFont()
{
    // The picker opens on the record's title font. Cancelling it leaves the record's font
    // unchanged.
    QFontDialog dialog(img_line_settings::FontOf(m_sSettings.sTitleFont), this);
    if (GetUserDialogs().DoModal(dialog) == IDOK)
        m_sSettings.sTitleFont = LogFontOfFont(dialog.currentFont());
}

void CImgLineSettings::OnLabelFont()
{
    // Works as OnTitleFont does, for the one font that both axis labels share.
    QFontDialog dialog(img_line_settings::FontOf(m_sSettings.sLabelFont), this);
    if (GetUserDialogs().DoModal(dialog) == IDOK)
        m_sSettings.sLabelFont = LogFontOfFont(dialog.currentFont());
}

void CImgLineSettings::OnOK()
{
    // The record is changed in place, so fields without a control here, such as crTitle and
    // crLabel, keep the values they came with.
    tagSImgLineSettings& s = m_sSettings;
    s.nToolBar = m_pToolBar->isChecked() ? 1 : 0;
    s.nStatusBar = m_pStatusBar->isChecked() ? 1 : 0;
    s.nGrid = m_pGrid->isChecked() ? 1 : 0;
    s.strTitle = m_pTitle->text().toStdWString();
    s.strXLabel = m_pXLabel->text().toStdWString();
    s.strYLabel = m_pYLabel->text().toStdWString();
    s.crGrid = m_pGridColor->GetColor();
    s.crAxis = m_pAxisColor->GetColor();
    s.crBackground = m_pBackgroundColor->GetColor();
    s.nLayout = m_pLayoutFirst->isChecked() ? 1 : 2;
    s.nBarGraph = m_pBarGraph->isChecked() ? 1 : 0;
    s.nAveragingMode = m_pAveraging->currentIndex();
    // Lists without curves (static mode) keep the record's choices.
    if (m_pFirstOverlay->currentIndex() >= 0)
        s.nFirstOverlay = m_pFirstOverlay->currentIndex();
    // The second list is tested on its own, so one list without a selection does not hold back the
    // other's choice.
    if (m_pSecondOverlay->currentIndex() >= 0)
        s.nSecondOverlay = m_pSecondOverlay->currentIndex();
    // The owner is called once every field has been gathered and before the dialog closes.
    if (m_bStaticMode && m_pOwner != nullptr)
        m_pOwner->ApplyDisplaySettings(s);
    accept();
}

BOOL CImgLineSettings::OnHelpInfo(int contextType, int controlId)
{
    return OnHelpRequest(this, EHelpFile::Analysis, contextType, controlId, img_line_settings::HelpTopics());
}
