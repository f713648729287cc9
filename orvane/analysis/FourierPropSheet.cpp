/*
 * Shows the settings of an interactive Fourier filter on three tabs and writes the user's edits
 * back to it. The filter state is fetched through the dialog at each use and may be missing; the
 * pages then show defaults and drop edits meant for it. Initialise copies the state into the
 * controls, while control signals and edit notifications carry values the other way, often
 * followed by a recomputation. Filling a control from code can fire the same signals as the user
 * does, so m_bFilling is raised around each fill. The Point page also shows and changes the size
 * of the region selected in the power view.
 */
#include "orvane/analysis/FourierPropSheet.h"

#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "fotrix/OrqInteractiveFFT.h"
#include "orvane/analysis/CursorModeFourierTabDlg.h"
#include "orvane/analysis/ImageFourierObjects.h"
#include "orvane/analysis/ImageFourierPowerPageView.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/PrivateMessage.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvPage.h"

namespace fourier_prop_sheet {

// Both bounds lie inside the normal float range (about 1.2e-38 to 3.4e38); zero and negative
// values fall outside them.
constexpr float kMinValue = 1e-35f;
constexpr float kMaxValue = 1e35f;

// Takes the unit from the page of the dialog's image frame and stays at metres when there is no
// frame or page. The X unit is used for the Y notch edit as well.
std::wstring LengthUnit(const CCursorModeFourierTabDlg& dialog)
{
    std::wstring unit = L"m";
    if (CImageMDIChildFrm* frame = dialog.GetImageFrame())
        if (CKyvPage* page = frame->GetPage())
            page->GetXUnits(unit);
    return unit;
}

}  // namespace fourier_prop_sheet

using namespace fourier_prop_sheet;

// ---- the shared part ----

CFourierPropPageBase::CFourierPropPageBase(CCursorModeFourierTabDlg& dialog, QWidget* parent)
    : QWidget(parent), CTWin(this), m_dialog(dialog)
{
}

// May be null, and is asked for again at each use instead of being kept, so callers must test it
// before they write.
fotrix::COrqInteractiveFFT* CFourierPropPageBase::State() const
{
    return m_dialog.GetState();
}

// The id given here comes back as header.idFrom in TwoEditsChanged, so it must match the id the
// page passes there. Call this before placing GetEditWindow() in a layout.
void CFourierPropPageBase::MakeEdit(CKyvEditEx& edit, UINT id)
{
    edit.Create(this, id);
    edit.SetMinMaxValue(kMinValue, kMaxValue, 0);
    edit.SetPrecision(2, 0);
    edit.SetSpinIncrValue(5.0f);
    edit.GetEditWindow()->setMinimumWidth(110);
}

// Handlers call this after their setters, so that the update starts from the new values.
void CFourierPropPageBase::Recompute()
{
    if (!m_bFilling)
        m_dialog.UpdateFourierImages();
}

// Serves both pages that have two numeric edits: idFrom picks which of the two member-function
// pointers receives the value. Notifications from other controls, or with another code, leave the
// state alone.
intptr_t CFourierPropPageBase::TwoEditsChanged(const NMHDR& header, void* record, UINT first, Setter setFirst,
                                               UINT second, Setter setSecond)
{
    if (header.code != CEditEx::NM_CHANGED_CODE || record == nullptr || m_bFilling || State() == nullptr ||
        (header.idFrom != first && header.idFrom != second))
        return 0;
    // The cast is valid only because the code was checked above; other notifications may carry a
    // different record.
    const float value = static_cast<const CEditEx::NM_CHANGED*>(record)->fValue;
    (State()->*(header.idFrom == first ? setFirst : setSecond))(value);
    Recompute();
    return 0;
}

// ---- Filter ----

CFourierFilterPropPage::CFourierFilterPropPage(CCursorModeFourierTabDlg& dialog, QWidget* parent)
    : CFourierPropPageBase(dialog, parent)
{
    auto* form = new QFormLayout(this);
    m_pType = new QComboBox(this);
    SetControlId(m_pType, static_cast<int>(IDC_FILTER_TYPE));
    // The index of an entry is the mode number stored in the state, so entries must keep their
    // order; the same holds for the cut-off list below.
    m_pType->addItems({QStringLiteral("None"), QStringLiteral("Low Pass"), QStringLiteral("High Pass"),
                       QStringLiteral("Band Pass"), QStringLiteral("Two Level")});
    m_pEdge = new QComboBox(this);
    SetControlId(m_pEdge, static_cast<int>(IDC_EDGE));
    m_pEdge->addItems({QStringLiteral("Sharp"), QStringLiteral("Smooth 1"), QStringLiteral("Smooth 2"), QStringLiteral("Smooth 4")});
    MakeEdit(m_low, IDC_LOW_BAND);
    MakeEdit(m_high, IDC_HIGH_BAND);
    form->addRow(QStringLiteral("Filter &type:"), m_pType);
    form->addRow(QStringLiteral("&Cut-off:"), m_pEdge);
    form->addRow(QStringLiteral("&Low band:"), m_low.GetEditWindow());
    form->addRow(QStringLiteral("&High band:"), m_high.GetEditWindow());
    // The bands are enabled before the filling test, so they follow the type even when the change
    // comes from Initialise.
    QObject::connect(m_pType, &QComboBox::currentIndexChanged, this, [this](int type) {
        EnableBands();
        if (m_bFilling || State() == nullptr)
            return;
        State()->SetDataMode(type);
        Recompute();
    });
    QObject::connect(m_pEdge, &QComboBox::currentIndexChanged, this, [this](int edge) {
        if (m_bFilling || State() == nullptr)
            return;
        State()->SetDataEdge(edge);
        Recompute();
    });
}

// None disables both edits, Low Pass leaves only the low band, High Pass only the high band; Band
// Pass and Two Level (3 and 4) use both.
void CFourierFilterPropPage::EnableBands()
{
    const int type = m_pType->currentIndex();
    m_high.GetEditWindow()->setEnabled(type != 0 && type != 1);
    m_low.GetEditWindow()->setEnabled(type != 0 && type != 2);
}

void CFourierFilterPropPage::Initialise()
{
    fotrix::COrqInteractiveFFT* state = State();
    m_bFilling = true;
    const std::wstring unit = LengthUnit(m_dialog);
    // Clamped to the five entries of the list; a mode of 7, for example, would show as 4, Two
    // Level. Without a state the page shows Low Pass with Smooth 1.
    m_pType->setCurrentIndex(state != nullptr ? std::clamp(state->GetDataMode(), 0, 4) : 1);
    m_pEdge->setCurrentIndex(state != nullptr ? std::clamp(state->GetDataEdge(), 0, 3) : 1);
    m_low.SetValue(state != nullptr ? state->GetDataLowBand() : 1e-10f, unit.c_str());
    m_high.SetValue(state != nullptr ? state->GetDataHighBand() : 1e-8f, unit.c_str());
    // Needed although the type handler also does it: Qt sends no index signal when the type is
    // already the selected one, such as 0 on the first fill.
    EnableBands();
    m_bFilling = false;
}

intptr_t CFourierFilterPropPage::OnNotify(const NMHDR& header, void* record)
{
    return TwoEditsChanged(header, record, IDC_LOW_BAND, &fotrix::COrqInteractiveFFT::SetDataLowBand, IDC_HIGH_BAND,
                           &fotrix::COrqInteractiveFFT::SetDataHighBand);
}

// ---- Notch ----

CFourierNotchPropPage::CFourierNotchPropPage(CCursorModeFourierTabDlg& dialog, QWidget* parent)
    : CFourierPropPageBase(dialog, parent)
{
    auto* grid = new QGridLayout(this);
    m_pX = new QCheckBox(QStringLiteral("&X notch"), this);
    SetControlId(m_pX, static_cast<int>(IDC_X_NOTCH));
    m_pY = new QCheckBox(QStringLiteral("&Y notch"), this);
    SetControlId(m_pY, static_cast<int>(IDC_Y_NOTCH));
    MakeEdit(m_xFrequency, IDC_X_FREQUENCY);
    MakeEdit(m_yFrequency, IDC_Y_FREQUENCY);
    m_pXWidth = new QSpinBox(this);
    SetControlId(m_pXWidth, static_cast<int>(IDC_X_WIDTH));
    m_pYWidth = new QSpinBox(this);
    SetControlId(m_pYWidth, static_cast<int>(IDC_Y_WIDTH));
    for (QSpinBox* width : {m_pXWidth, m_pYWidth})
        width->setRange(0, 1024);
    grid->addWidget(m_pX, 0, 0);
    grid->addWidget(m_xFrequency.GetEditWindow(), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Width:"), this), 0, 2);
    grid->addWidget(m_pXWidth, 0, 3);
    grid->addWidget(m_pY, 1, 0);
    grid->addWidget(m_yFrequency.GetEditWindow(), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Width:"), this), 1, 2);
    grid->addWidget(m_pYWidth, 1, 3);
    grid->setRowStretch(2, 1);
    // One handler for all four controls: it copies every value, so it need not know which control
    // changed. The two frequencies are not included; they arrive through OnNotify.
    const auto changed = [this] {
        if (m_bFilling || State() == nullptr)
            return;
        State()->SetDataXNotch(m_pX->isChecked() ? 1 : 0);
        State()->SetDataYNotch(m_pY->isChecked() ? 1 : 0);
        State()->SetDataXNotchWide(m_pXWidth->value());
        State()->SetDataYNotchWide(m_pYWidth->value());
        Recompute();
    };
    QObject::connect(m_pX, &QCheckBox::toggled, this, changed);
    QObject::connect(m_pY, &QCheckBox::toggled, this, changed);
    QObject::connect(m_pXWidth, &QSpinBox::valueChanged, this, changed);
    QObject::connect(m_pYWidth, &QSpinBox::valueChanged, this, changed);
}

void CFourierNotchPropPage::Initialise()
{
    fotrix::COrqInteractiveFFT* state = State();
    // Without the flag, setting the X box would run the shared handler and overwrite the state's Y
    // notch and widths with the old control contents before the lines below have read them.
    m_bFilling = true;
    const std::wstring unit = LengthUnit(m_dialog);
    m_pX->setChecked(state != nullptr && state->GetDataXNotch() != 0);
    m_pY->setChecked(state != nullptr && state->GetDataYNotch() != 0);
    m_xFrequency.SetValue(state != nullptr ? state->GetDataXNotchFreq() : 1e-9f, unit.c_str());
    m_yFrequency.SetValue(state != nullptr ? state->GetDataYNotchFreq() : 1e-9f, unit.c_str());
    m_pXWidth->setValue(state != nullptr ? state->GetDataXNotchWide() : 1);
    m_pYWidth->setValue(state != nullptr ? state->GetDataYNotchWide() : 1);
    m_bFilling = false;
}

intptr_t CFourierNotchPropPage::OnNotify(const NMHDR& header, void* record)
{
    return TwoEditsChanged(header, record, IDC_X_FREQUENCY, &fotrix::COrqInteractiveFFT::SetDataXNotchFreq,
                           IDC_Y_FREQUENCY, &fotrix::COrqInteractiveFFT::SetDataYNotchFreq);
}

// ---- Point ----

CFourierPointPropPage::CFourierPointPropPage(CCursorModeFourierTabDlg& dialog, QWidget* parent)
    : CFourierPropPageBase(dialog, parent)
{
    auto* grid = new QGridLayout(this);
    m_pPointSize = new QSpinBox(this);
    SetControlId(m_pPointSize, static_cast<int>(IDC_POINT_SIZE));
    // Set before the signal is connected, since raising the minimum to 1 moves the spin box from
    // its initial 0 and would otherwise count as an edit.
    m_pPointSize->setRange(1, 1024);
    m_pCount = new QLabel(QStringLiteral("0"), this);
    SetControlId(m_pCount, static_cast<int>(IDC_POINT_COUNT));
    grid->addWidget(new QLabel(QStringLiteral("Point &size:"), this), 0, 0);
    grid->addWidget(m_pPointSize, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Points:"), this), 0, 2);
    grid->addWidget(m_pCount, 0, 3);
    static constexpr struct {
        UINT id;
        const char* text;
        int operation;
    } kButtons[4] = {{IDC_ADD_POINTS, "&Add Points", CImageMDIChildFrm::kFourierAddPoints},
                     {IDC_UNDO_LAST, "&Undo Last", CImageMDIChildFrm::kFourierUndo},
                     {IDC_LATTICE, "&Lattice", CImageMDIChildFrm::kFourierLattice},
                     {IDC_RESET, "&Reset", CImageMDIChildFrm::kFourierReset}};
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i] = new QPushButton(QString::fromUtf8(kButtons[i].text), this);
        SetControlId(m_buttons[i], static_cast<int>(kButtons[i].id));
        // Places the four buttons two by two, each across two columns: index 0 at row 1, column 0;
        // index 1 at row 1, column 2; index 3 at row 2, column 2.
        grid->addWidget(m_buttons[i], 1 + static_cast<int>(i) / 2, static_cast<int>(i % 2) * 2, 1, 2);
        const int operation = kButtons[i].operation;
        QObject::connect(m_buttons[i], &QPushButton::clicked, this,
                         [this, operation] { m_dialog.PerformFourierPointsPageDlgOperation(operation); });
    }
    m_pBrush = new QCheckBox(QStringLiteral("&Brush mode"), this);
    SetControlId(m_pBrush, static_cast<int>(IDC_BRUSH_MODE));
    m_pShape = new QComboBox(this);
    SetControlId(m_pShape, static_cast<int>(IDC_SELECTION_TYPE));
    m_pShape->addItems({QStringLiteral("Circle"), QStringLiteral("Rectangle"), QStringLiteral("Ellipse")});
    m_pInclude = new QRadioButton(QStringLiteral("&Include"), this);
    SetControlId(m_pInclude, static_cast<int>(IDC_INCLUDE));
    m_pExclude = new QRadioButton(QStringLiteral("E&xclude"), this);
    SetControlId(m_pExclude, static_cast<int>(IDC_EXCLUDE));
    auto* modes = new QButtonGroup(this);
    modes->addButton(m_pInclude);
    modes->addButton(m_pExclude);
    grid->addWidget(m_pBrush, 3, 0, 1, 2);
    grid->addWidget(m_pShape, 3, 2, 1, 2);
    grid->addWidget(m_pInclude, 4, 0, 1, 2);
    grid->addWidget(m_pExclude, 4, 2, 1, 2);
    for (size_t i = 0; i < m_sizes.size(); ++i) {
        m_sizeLabels[i] = new QLabel(this);
        m_sizes[i] = new QSpinBox(this);
        m_sizes[i]->setRange(1, 4096);
        SetControlId(m_sizes[i], static_cast<int>(i == 0 ? IDC_SIZE_1 : IDC_SIZE_2));
        grid->addWidget(m_sizeLabels[i], 5, static_cast<int>(i) * 2);
        grid->addWidget(m_sizes[i], 5, static_cast<int>(i) * 2 + 1);
        QObject::connect(m_sizes[i], &QSpinBox::valueChanged, this, [this] { OnSizeEdited(); });
    }
    grid->setRowStretch(6, 1);
    LabelSizes(0);
    // Only stores the size; unlike the filter and notch handlers it starts no recomputation.
    QObject::connect(m_pPointSize, &QSpinBox::valueChanged, this, [this](int size) {
        if (!m_bFilling && State() != nullptr)
            State()->SetDataPointSize(size);
    });
    // The labels follow any change of shape, but the frame is told only about the user's choice,
    // not about one made by OnInputsChanged.
    QObject::connect(m_pShape, &QComboBox::currentIndexChanged, this, [this](int shape) {
        LabelSizes(shape);
        if (CImageMDIChildFrm* frame = m_dialog.GetImageFrame(); frame != nullptr && !m_bFilling)
            SendPrivateMessage(frame, CImageMDIChildFrm::WM_FILTER_TYPE_CHANGE, static_cast<WPARAM>(shape), 0);
    });
    // Connecting one radio button is enough: the two exclude each other, so choosing Exclude
    // toggles Include off and stores 0.
    QObject::connect(m_pInclude, &QRadioButton::toggled, this, [this](bool include) {
        if (!m_bFilling && State() != nullptr)
            State()->SetDataPointMode(include ? 1 : 0);
    });
}

void CFourierPointPropPage::LabelSizes(int shape)
{
    // A circle has one size; rectangles and ellipses two.
    static const char* const kLabels[3][2] = {{"Radius", ""}, {"Width", "Height"}, {"Radius1", "Radius2"}};
    // Keeps the table lookup in range, also for the -1 a combo box reports when nothing is
    // selected.
    const int s = std::clamp(shape, 0, 2);
    for (size_t i = 0; i < m_sizeLabels.size(); ++i) {
        m_sizeLabels[i]->setText(QString::fromUtf8(kLabels[s][i]));
        m_sizeLabels[i]->setVisible(s != 0 || i == 0);
        m_sizes[i]->setVisible(s != 0 || i == 0);
    }
}

QPushButton* CFourierPointPropPage::GetButton(UINT id) const
{
    for (QPushButton* button : m_buttons)
        if (button != nullptr && ControlId(button) == id)
            return button;
    return nullptr;
}

// Fills only what comes from the filter state; the shape and sizes depend on the selected region
// and are filled by OnInputsChanged.
void CFourierPointPropPage::Initialise()
{
    fotrix::COrqInteractiveFFT* state = State();
    m_bFilling = true;
    m_pPointSize->setValue(state != nullptr ? std::clamp(state->GetDataPointSize(), 1, 1024) : 3);
    const bool include = state != nullptr && state->GetDataPointMode() == 1;
    m_pInclude->setChecked(include);
    // Both buttons are set because an exclusive group ignores unchecking its checked button;
    // checking the other one is what clears it.
    m_pExclude->setChecked(!include);
    m_bFilling = false;
    UpdatePointCount();
}

void CFourierPointPropPage::UpdatePointCount()
{
    fotrix::COrqInteractiveFFT* state = State();
    m_pCount->setText(QString::fromStdWString(platform::Format(L"%d", state != nullptr ? state->GetDataPointsCount() : 0)));
}

// Does nothing unless the active object of the power view is a Fourier region, so the inputs then
// keep their last values.
void CFourierPointPropPage::OnInputsChanged()
{
    CImageMDIChildFrm* frame = m_dialog.GetImageFrame();
    if (frame == nullptr)
        return;
    const auto* region = dynamic_cast<const CImageFourierObject*>(frame->GetFourierPowerView()->GetSelectionTool().GetActiveObject());
    if (region == nullptr)
        return;
    // Keeps the new shape and sizes from being sent back to the region they were just read from.
    m_bFilling = true;
    const int shape = region->GetShapeType();
    m_pShape->setCurrentIndex(shape);
    LabelSizes(shape);
    const CTSizeF size = region->GetSize();
    const bool radii = shape != CImageFourierObject::kRectangle;
    // The region stores full extents, while circles and ellipses are shown by radius. An ellipse
    // 40 wide shows 20, a rectangle 40 wide shows 40; the sign of the extent is dropped.
    m_sizes[0]->setValue(static_cast<int>(std::lround(std::fabs(size.Width) / (radii ? 2.0f : 1.0f))));
    m_sizes[1]->setValue(static_cast<int>(std::lround(std::fabs(size.Height) / (radii ? 2.0f : 1.0f))));
    m_bFilling = false;
}

// The reverse of OnInputsChanged. Both extents are taken from the inputs, whichever one was
// edited, and the power page is filtered again afterwards.
void CFourierPointPropPage::OnSizeEdited()
{
    CImageMDIChildFrm* frame = m_dialog.GetImageFrame();
    if (m_bFilling || frame == nullptr)
        return;
    auto* region = dynamic_cast<CImageFourierObject*>(frame->GetFourierPowerView()->GetSelectionTool().GetActiveObject());
    if (region == nullptr)
        return;
    const int shape = region->GetShapeType();
    const float factor = shape == CImageFourierObject::kRectangle ? 1.0f : 2.0f;
    const float w = static_cast<float>(m_sizes[0]->value()) * factor;
    // A circle's second input is hidden, so its height copies the width. Ellipse radii of 10 and 6
    // give a size of 20 by 12.
    const float h = shape == CImageFourierObject::kCircle ? w : static_cast<float>(m_sizes[1]->value()) * factor;
    region->SetSize(w, h);
    frame->GetFourierPowerView()->update();
    frame->ApplyFilterOnFourierPowerPage();
}

// ---- the sheet ----

CFourierPropSheet::CFourierPropSheet(CCursorModeFourierTabDlg& dialog, QWidget* parent) : QTabWidget(parent)
{
    m_pFilter = new CFourierFilterPropPage(dialog, this);
    m_pPoint = new CFourierPointPropPage(dialog, this);
    m_pNotch = new CFourierNotchPropPage(dialog, this);
    addTab(m_pFilter, QStringLiteral("Filter"));
    addTab(m_pPoint, QStringLiteral("Point"));
    addTab(m_pNotch, QStringLiteral("Notch"));
}

// The constructors leave the controls at their initial values and the band edits not yet matched
// to the type, so call this once the dialog can supply its state, and again to reload it.
void CFourierPropSheet::Initialise()
{
    m_pFilter->Initialise();
    m_pPoint->Initialise();
    m_pNotch->Initialise();
}
