/*
 * Panel for measuring a lattice on an image and correcting the image's scales from known periods.
 * Edits of the five measured values arrive in OnNotify, which moves the lattice points in the
 * view; the view reports the resulting values back through the setters, and m_bMoving stops that
 * answer from starting another round. The three correction values take effect only when Rescale is
 * pressed. They are shown multiplied by the frame's LatticePeriodUnit and divided by it again
 * before they go to the frame. The panel keeps a reference to the frame, which must therefore
 * outlive it.
 */
#include "orvane/analysis/CursorModeAngleLatticeDlg.h"

#include <vector>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/controls/ColorButton.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/Help.h"
#include "qmvfileformat/KyvPage.h"

namespace cursor_mode_lattice {

constexpr float kLimit = 1e32f;
constexpr float kAngleLimit = 360.0f;

// A label and its control on one row; the label's key goes to the control.
void AddRow(QGridLayout* grid, int row, const QString& text, QWidget* control)
{
    auto* label = new QLabel(text, control->parentWidget());
    label->setBuddy(control);
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1);
}

}  // namespace cursor_mode_lattice

CCursorModeAngleLatticeDlg::CCursorModeAngleLatticeDlg(CImageMDIChildFrm& frame, QWidget* parent)
    : QWidget(parent), CTWin(this), m_frame(frame)
{
    using namespace cursor_mode_lattice;
    setObjectName(QStringLiteral("CursorModeAngleLatticeDlg"));
    // F1 on a control opens its topic in the analysis help.
    std::vector<SHelpTopic> topics;
    // The control id doubles as the number of its help topic.
    for (const UINT id : {IDC_CENTER_X, IDC_CENTER_Y, IDC_LENGTH_A, IDC_LENGTH_B, IDC_ANGLE, IDC_RESCALE,
                          IDC_LATTICE_PERIODS, IDC_LATTICE_CLEAR, IDC_RESCALE_ALL})
        topics.push_back({static_cast<int>(id), static_cast<DWORD>(id)});
    InstallHelpKey(*this, EHelpFile::Analysis, std::move(topics));
    auto* grid = new QGridLayout(this);
    static const char* const kMeasured[5] = {"Centre &X:", "Centre &Y:", "Length &A:", "Length &B:", "A&ngle:"};
    static constexpr UINT kIds[5] = {IDC_CENTER_X, IDC_CENTER_Y, IDC_LENGTH_A, IDC_LENGTH_B, IDC_ANGLE};
    int row = 0;
    for (int i = 0; i < 5; ++i, ++row) {
        // The order of kIds fixes the index of each field: the setters, GetEdit and OnNotify
        // address m_measured by position, so a reordering here must be carried through there.
        m_measured[i].Create(this, kIds[i]);
        SetControlId(m_measured[i].GetEditWindow(), static_cast<int>(kIds[i]));
        const bool angle = kIds[i] == IDC_ANGLE;
        m_measured[i].SetMinMaxValue(angle ? -kAngleLimit : -kLimit, angle ? kAngleLimit : kLimit, 0);
        m_measured[i].SetPrecision(4, 0);
        if (angle)
            m_measured[i].SetUnitType(1);
        AddRow(grid, row, QString::fromUtf8(kMeasured[i]), m_measured[i].GetEditWindow());
    }
    static const char* const kCorrect[3] = {"Period &1:", "Period &2:", "Correct an&gle:"};
    for (int i = 0; i < 3; ++i, ++row) {
        // Created with id 0 rather than one of the ids OnNotify acts on, so typing a known period
        // does not move the lattice points.
        m_correct[i].Create(this, 0);
        m_correct[i].SetMinMaxValue(i == 2 ? -kAngleLimit : -kLimit, i == 2 ? kAngleLimit : kLimit, 0);
        m_correct[i].SetPrecision(4, 0);
        AddRow(grid, row, QString::fromUtf8(kCorrect[i]), m_correct[i].GetEditWindow());
    }
    m_pRescale = new QPushButton(QStringLiteral("&Rescale"), this);
    SetControlId(m_pRescale, static_cast<int>(IDC_RESCALE));
    m_pRescaleAll = new QCheckBox(QStringLiteral("Rescale all related &pages"), this);
    SetControlId(m_pRescaleAll, static_cast<int>(IDC_RESCALE_ALL));
    grid->addWidget(m_pRescale, row, 0);
    // The row advances only with the second widget, which puts button and check box side by side.
    grid->addWidget(m_pRescaleAll, row++, 1);
    m_pCount1 = new QSpinBox(this);
    m_pCount2 = new QSpinBox(this);
    for (QSpinBox* count : {m_pCount1, m_pCount2}) {
        // Counts outside 1 to 20 cannot be entered.
        count->setRange(kMinCount, kMaxCount);
        count->setValue(1);
    }
    AddRow(grid, row++, QStringLiteral("Periods A:"), m_pCount1);
    AddRow(grid, row++, QStringLiteral("Periods B:"), m_pCount2);
    m_pColor = new CColorButton(this);
    m_pColor->SetColor(kLatticeColor);
    AddRow(grid, row++, QStringLiteral("Lattice c&olour:"), m_pColor);
    m_pPeriods = new QPushButton(QStringLiteral("&Lattice Periods"), this);
    SetControlId(m_pPeriods, static_cast<int>(IDC_LATTICE_PERIODS));
    m_pClear = new QPushButton(QStringLiteral("&Clear"), this);
    SetControlId(m_pClear, static_cast<int>(IDC_LATTICE_CLEAR));
    grid->addWidget(m_pPeriods, row, 0);
    grid->addWidget(m_pClear, row++, 1);
    // The empty row below the last control takes the spare height, so the controls stay together
    // at the top.
    grid->setRowStretch(row, 1);
    connect(m_pRescale, &QPushButton::clicked, this, [this] { OnReScaleButton(); });
    connect(m_pPeriods, &QPushButton::clicked, this, [this] { OnLatticePeriodsButton(); });
    connect(m_pClear, &QPushButton::clicked, this, [this] { OnLatticePeriodClearButton(); });
}

void CCursorModeAngleLatticeDlg::Initialise()
{
    // Reads the correction fields and writes them back through the setter. The division here
    // cancels the setter's multiplication, so the numbers stay the same apart from float rounding,
    // while the unit text is taken afresh from the page.
    const double u = m_frame.LatticePeriodUnit();
    SetAngleLatticeCorrectValues(static_cast<float>(m_correct[0].GetValue() / u), static_cast<float>(m_correct[1].GetValue() / u),
                                 m_correct[2].GetValue());
}

int CCursorModeAngleLatticeDlg::OnReScaleButton()
{
    // The periods are divided by the unit factor before they go to the frame: with a factor of
    // 1e9, a field showing 0.5 is passed as 5e-10. The angle is passed as entered.
    const double u = m_frame.LatticePeriodUnit();
    const int changed = m_frame.CorrectAnglePlot(static_cast<float>(m_correct[0].GetValue() / u),
                                                 static_cast<float>(m_correct[1].GetValue() / u), m_correct[2].GetValue());
    // The measured lengths follow the new scales.
    if (changed != 0)
        if (CImageView* view = m_frame.GetImageView())
            view->UpdateDisplay();
    return changed;
}

void CCursorModeAngleLatticeDlg::OnLatticePeriodsButton()
{
    m_frame.DrawLatticePeriods(GetCount1(), GetCount2(), GetLatticeColor());
}

void CCursorModeAngleLatticeDlg::OnLatticePeriodClearButton()
{
    // Without a view there is nothing drawn to clear.
    if (CImageView* view = m_frame.GetImageView())
        view->ClearLatticePeriods();
}

void CCursorModeAngleLatticeDlg::SetAngleLatticeCursorModeValues(float lengthA, float lengthB, float angle, float centreX,
                                                                 float centreY)
{
    // Stays in use when the frame has no page.
    std::wstring unit = L"m";
    if (const CKyvPage* page = m_frame.GetPage())
        page->GetXUnits(unit);
    m_measured[0].SetValue(centreX, unit.c_str());
    m_measured[1].SetValue(centreY, unit.c_str());
    m_measured[2].SetValue(lengthA, unit.c_str());
    m_measured[3].SetValue(lengthB, unit.c_str());
    m_measured[4].SetValue(angle, L"°");
}

void CCursorModeAngleLatticeDlg::SetAngleLatticeCorrectValues(float period1, float period2, float angle)
{
    std::wstring unit = L"m";
    if (const CKyvPage* page = m_frame.GetPage())
        page->GetXUnits(unit);
    // The reverse of the division in OnReScaleButton: with a factor of 1e9, a period of 5e-10 is
    // shown as 0.5. A caller must therefore pass unscaled periods, not numbers read from the
    // fields.
    const double u = m_frame.LatticePeriodUnit();
    m_correct[0].SetValue(static_cast<float>(period1 * u), unit.c_str());
    m_correct[1].SetValue(static_cast<float>(period2 * u), unit.c_str());
    m_correct[2].SetValue(angle, L"°");
}

void CCursorModeAngleLatticeDlg::SetPeriodValues(int count1, int count2)
{
    // The spin boxes limit the value to their range, so 0 becomes 1 and 25 becomes 20.
    m_pCount1->setValue(count1);
    m_pCount2->setValue(count2);
}

void CCursorModeAngleLatticeDlg::SetAngle(float angle)
{
    // Changes the measured angle alone; the lengths, the centre and the correction angle keep
    // their values.
    m_measured[4].SetValue(angle, L"°");
}

void CCursorModeAngleLatticeDlg::SetLatticeColor(COLORREF colour)
{
    m_pColor->SetColor(colour);
}

int CCursorModeAngleLatticeDlg::GetCount1() const
{
    return m_pCount1->value();
}

int CCursorModeAngleLatticeDlg::GetCount2() const
{
    return m_pCount2->value();
}

COLORREF CCursorModeAngleLatticeDlg::GetLatticeColor() const
{
    return m_pColor->GetColor();
}

CKyvEditEx& CCursorModeAngleLatticeDlg::GetEdit(UINT id)
{
    switch (id) {
    case IDC_CENTER_X: return m_measured[0];
    case IDC_CENTER_Y: return m_measured[1];
    case IDC_LENGTH_A: return m_measured[2];
    case IDC_LENGTH_B: return m_measured[3];
    // A reference cannot be null, so IDC_ANGLE and every id not listed above lead to the angle
    // field.
    default: return m_measured[4];
    }
}

QPushButton* CCursorModeAngleLatticeDlg::GetButton(UINT id) const
{
    switch (id) {
    case IDC_RESCALE: return m_pRescale;
    case IDC_LATTICE_PERIODS: return m_pPeriods;
    case IDC_LATTICE_CLEAR: return m_pClear;
    // Unlike GetEdit, an unlisted id gives null, so the caller has to check.
    default: return nullptr;
    }
}

intptr_t CCursorModeAngleLatticeDlg::OnNotify(const NMHDR& header, void* record)
{
    // The view tells the panel the values again after it moved the points.
    if (header.code != CEditEx::NM_CHANGED_CODE || record == nullptr || m_bMoving)
        return 0;
    CImageView* view = m_frame.GetImageView();
    if (view == nullptr)
        return 0;
    // The cast relies on the code test above, because the notification code is what tells the type
    // of the record.
    const float value = static_cast<CEditEx::NM_CHANGED*>(record)->fValue;
    // Set for the whole call into the view. When the view writes its new values into the fields, a
    // change notification raised by that returns at the test above instead of moving the points
    // again.
    m_bMoving = true;
    switch (header.idFrom) {
    case IDC_LENGTH_A:
        view->UpdateLatticeABLengths(0, value);
        break;
    case IDC_LENGTH_B:
        view->UpdateLatticeABLengths(1, value);
        break;
    case IDC_ANGLE:
        view->UpdateLatticeAngle(value);
        break;
    case IDC_CENTER_X:
        // Only one coordinate was edited; the other is read from its own field, so the centre
        // moves along a single axis.
        view->UpdateCenterPoint(value, m_measured[1].GetValue());
        break;
    case IDC_CENTER_Y:
        view->UpdateCenterPoint(m_measured[0].GetValue(), value);
        break;
    default:
        break;
    }
    // Cleared only after the view has finished; left set, it would make the panel ignore every
    // later edit.
    m_bMoving = false;
    m_frame.UpdateStatusPanes();
    return 0;
}
