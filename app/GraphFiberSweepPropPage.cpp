/*
 * Moves values between the page's controls, the chart's cursors and the settings item. The item's
 * range parameters come into the edits through GetItemParam; cursor positions come in through
 * UpdateControls, which keeps them in members for later use. A click on a checked button writes
 * that button's inputs to the item and only then goes on to the base class's handler. Change
 * events refresh the cursor texts, the edits' values or just their limits.
 */
#include "app/GraphFiberSweepPropPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/GraphFiberSweepProcConfigDlg.h"
#include "app/LumoRootNode.h"
#include "app/ProcedureButtons.h"
#include "app/SpecChDispUI.h"
#include "kzo/items/RampSpecSettingsItem.h"
#include "kzo/model/ItemParams.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/Event.h"
#include "orvane/pagegraph/KyvGraphChart.h"
#include "qmvfileformat/Utility.h"

namespace {

namespace FiberP = KzoParams::FiberSweepSettings;
using FiberDlg = CGraphFiberSweepProcConfigDlg;

constexpr int kFiberPrecision = 3;
constexpr int kFiberDigits = 6;

}  // namespace

CGraphFiberSweepPropPage::CGraphFiberSweepPropPage(QWidget* parent) : CSweepPropPageBase(IDD, L"Fiber Sweep", parent)
{
    Layout();
}

CGraphFiberSweepPropPage::~CGraphFiberSweepPropPage() = default;

void CGraphFiberSweepPropPage::Layout()
{
    auto* pTop = new QVBoxLayout(this);
    pTop->setContentsMargins(6, 6, 6, 6);
    auto* pProcedures = new QGroupBox(QStringLiteral("Procedures"), this);
    auto* pButtons = new QGridLayout(pProcedures);
    m_pFiberSweep = AddButton(IDC_FIBER_SWEEP, L"Fiber Sweep", FiberP::kFiberSweepProcedure, FiberDlg::IDC_FIBER_SWEEP);
    m_pSelectSetpoint = AddButton(IDC_SELECT_SETPOINT, L"Select Setpoint", FiberP::kSelectSetpointProcedure,
                                  FiberDlg::IDC_SELECT_SETPOINT);
    pButtons->addWidget(m_pFiberSweep, 0, 0);
    pButtons->addWidget(m_pSelectSetpoint, 0, 1);
    m_pConfigure = new QPushButton(QStringLiteral("Configure..."), pProcedures);
    SetControlId(m_pConfigure, static_cast<int>(IDC_CONFIGURE));
    pButtons->addWidget(m_pConfigure, 1, 0, 1, 2);
    QObject::connect(m_pConfigure, &QPushButton::clicked, this, [this] { ShowConfigDialog(); });
    pTop->addWidget(pProcedures);

    auto* pSweep = new QGroupBox(QStringLiteral("Sweep"), this);
    auto* pGrid = new QGridLayout(pSweep);
    const struct {
        CKyvEditEx* pEdit;
        UINT nId;
        const char* pszCaption;
    } edits[] = {{&m_start, IDC_START, "Start:"}, {&m_end, IDC_END, "End:"}, {&m_step, IDC_STEP, "Step:"}};
    int nRow = 0;
    for (const auto& row : edits) {
        pGrid->addWidget(new QLabel(QString::fromLatin1(row.pszCaption), pSweep), nRow, 0);
        row.pEdit->Create(pSweep, row.nId);
        // There is no window to place until Create has run. If there is none even then, the row
        // keeps its caption and the count still advances, so later rows stay in line.
        if (CEditWindow* pWindow = row.pEdit->GetEditWindow()) {
            SetControlId(pWindow, static_cast<int>(row.nId));
            pWindow->setMinimumWidth(120);
            pGrid->addWidget(pWindow, nRow, 1);
        }
        ++nRow;
    }
    pTop->addWidget(pSweep);

    auto* pCursor = new QGroupBox(QStringLiteral("Setpoint"), this);
    auto* pCursorGrid = new QGridLayout(pCursor);
    const struct {
        const char* pszCaption;
        UINT nId;
    } texts[] = {{"Setpoint:", IDC_SETPOINT_TEXT}, {"Left bound:", IDC_LEFT_TEXT}, {"Right bound:", IDC_RIGHT_TEXT}};
    nRow = 0;
    for (const auto& text : texts) {
        pCursorGrid->addWidget(new QLabel(QString::fromLatin1(text.pszCaption), pCursor), nRow, 0);
        auto* pLabel = new QLabel(pCursor);
        SetControlId(pLabel, static_cast<int>(text.nId));
        pLabel->setFrameShape(QFrame::StyledPanel);
        pLabel->setMinimumWidth(110);
        pCursorGrid->addWidget(pLabel, nRow++, 1);
    }
    pTop->addWidget(pCursor);
    pTop->addStretch(1);
}

QLabel* CGraphFiberSweepPropPage::GetText(UINT nId) const
{
    return qobject_cast<QLabel*>(FindControl(*this, nId, true));
}

void CGraphFiberSweepPropPage::OnInitDialog()
{
    InitProcedures();
    for (CKyvEditEx* pEdit : {&m_start, &m_end, &m_step}) {
        pEdit->CreateSpinCtrl();
        // Wide limits that hold until GetValuesFromFiberSweepItem puts in the item's own; an edit
        // whose parameter cannot be read keeps them.
        pEdit->SetMinMaxValue(-kEditLimit, kEditLimit, 0);
        pEdit->SetUnitValueFactor(0.5f);
        pEdit->SetPrecision(kFiberPrecision, 0);
    }
    m_bInitialised = true;
    UpdateControls();
    GetValuesFromFiberSweepItem();
}

// Reads the cursor values in one call and keeps them for OnButtonClicked. Without a chart, or when
// the chart reports no third cursor position, members and texts stay as they were.
void CGraphFiberSweepPropPage::UpdateControls()
{
    CKyvGraphChart* pChart = GetChart(0);
    double dX3 = 0.0;
    double dY3 = 0.0;
    double dX1 = 0.0;
    double dX2 = 0.0;
    if (pChart == nullptr || pChart->GetThirdCursorPosPhysValues(dX3, dY3, dX1, dX2) == 0)
        return;
    m_dCursorX = dX3;
    // The setpoint is the third cursor's y value and is shown in the y unit; the two bounds are x
    // positions and take the x unit.
    m_dSetpoint = dY3;
    m_dLeft = dX1;
    m_dRight = dX2;
    std::wstring strX;
    std::wstring strY;
    pChart->GetXYUnits(strX, strY);
    CUtility utility;
    const std::pair<UINT, std::wstring> texts[] = {
        {IDC_SETPOINT_TEXT, utility.PhysUnit(m_dSetpoint, strY, -1, kFiberDigits)},
        {IDC_LEFT_TEXT, utility.PhysUnit(m_dLeft, strX, -1, kFiberDigits)},
        {IDC_RIGHT_TEXT, utility.PhysUnit(m_dRight, strX, -1, kFiberDigits)},
    };
    for (const auto& [nId, strText] : texts) {
        if (QLabel* pLabel = GetText(nId))
            pLabel->setText(QString::fromStdWString(strText));
    }
}

// Copies limits, value and unit into the three edits. A parameter that cannot be read is skipped,
// which leaves that edit alone while the others are still updated.
void CGraphFiberSweepPropPage::GetValuesFromFiberSweepItem()
{
    for (const auto& [pEdit, nId] : {std::pair{&m_start, FiberP::kStart}, std::pair{&m_end, FiberP::kEnd}, std::pair{&m_step, FiberP::kStep}}) {
        CKzoParam param;
        if (!GetItemParam(nId, param))
            continue;
        // Limits go in before the value, so the value meets its own range and not the preceding
        // one. The item's numbers are read as double and these edits take float, so digits beyond
        // about seven are lost.
        pEdit->SetMinMax(static_cast<float>(param.m_vtMin.GetValue<double>()), static_cast<float>(param.m_vtMax.GetValue<double>()));
        pEdit->SetValue(static_cast<float>(param.m_vtValue.GetValue<double>()), param.m_strUnit.c_str());
    }
}

// Sets limits only: a number typed but not yet written to the item is not replaced by the item's
// value.
void CGraphFiberSweepPropPage::GetMinMaxValuesFromFiberSweepItem()
{
    for (const auto& [pEdit, nId] : {std::pair{&m_start, FiberP::kStart}, std::pair{&m_end, FiberP::kEnd}, std::pair{&m_step, FiberP::kStep}}) {
        CKzoParam param;
        if (GetItemParam(nId, param))
            pEdit->SetMinMax(static_cast<float>(param.m_vtMin.GetValue<double>()), static_cast<float>(param.m_vtMax.GetValue<double>()));
    }
}

std::unique_ptr<CSweepProcConfigDlg> CGraphFiberSweepPropPage::CreateConfigDialog()
{
    return std::make_unique<CGraphFiberSweepProcConfigDlg>();
}

// A checked button is about to start its procedure, so its inputs are written first; an unchecked
// one writes nothing and goes straight to the base handler.
void CGraphFiberSweepPropPage::OnButtonClicked(App::CProcedureButton& button)
{
    if (button.GetCheck() != 0) {
        if (&button == m_pFiberSweep) {
            SetItemProperty(FiberP::kStart, static_cast<double>(m_start.GetValue()));
            SetItemProperty(FiberP::kEnd, static_cast<double>(m_end.GetValue()));
            SetItemProperty(FiberP::kStep, static_cast<double>(m_step.GetValue()));
        } else if (&button == m_pSelectSetpoint) {
            // Takes the cursors as they stand at the click, since the stored values may date from
            // an earlier curve event.
            UpdateControls();
            // The polarity is taken from the chart at the cursor's x and written only when the
            // chart can tell it; otherwise the item keeps the polarity it had.
            if (CKyvGraphChart* pChart = GetChart(0);
                pChart != nullptr && pChart->GetSetPointPolarityFromChart(static_cast<float>(m_dCursorX), m_nPolarity) != 0)
                SetItemProperty(FiberP::kPolarity, int32_t{m_nPolarity});
            SetItemProperty(FiberP::kSetpoint, m_dSetpoint);
            SetItemProperty(FiberP::kLeftBound, m_dLeft);
            SetItemProperty(FiberP::kRightBound, m_dRight);
            SetItemProperty(FiberP::kCursorX, m_dCursorX);
        }
    }
    // Comes last, because a run started here works from the item properties written above.
    OnProcExeButton_ClickEvent(button);
}

const EVENT_CONNECTION& CGraphFiberSweepPropPage::GetClassEventConnection()
{
    using Page = CGraphFiberSweepPropPage;
    // Built on the first call and then shared by all pages of this class. The entries are static
    // as well, so they outlast the call that builds the connection from them.
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&Page::OnUpdateCursormodeCurveStatus>(CMutationEvent::DOMDataModified, 0, NDataModified::SelectedCurve,
                                                         NDataModified::SelectedCurve),
        EventEntry<&Page::GetValuesFromFiberSweepItemEvent>(CMutationEvent::DOMDataModified, 0,
                                                            App::NLumoRootEvent::SpectroscopyItemProperty,
                                                            App::NLumoRootEvent::SpectroscopyItemProperty),
        EventEntry<&Page::GetMinMaxValuesFromFiberSweepItemEvent>(CMutationEvent::DOMDataModified, 0,
                                                                  App::NLumoRootEvent::SpectroscopyItemValueRange,
                                                                  App::NLumoRootEvent::SpectroscopyItemValueRange),
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CSweepPropPageBase>(entries);
    return connection;
}

const EVENT_CONNECTION* CGraphFiberSweepPropPage::GetEventConnection() const
{
    return &GetClassEventConnection();
}

void CGraphFiberSweepPropPage::OnUpdateCursormodeCurveStatus(CMutationEvent&)
{
    UpdateControls();
}

void CGraphFiberSweepPropPage::GetValuesFromFiberSweepItemEvent(CMutationEvent& event)
{
    // The values are reloaded only while item events are accepted, and only for an event that
    // passes IsOwnItemEvent.
    if (IsAcceptingItemEvents() && IsOwnItemEvent(event))
        GetValuesFromFiberSweepItem();
}

void CGraphFiberSweepPropPage::GetMinMaxValuesFromFiberSweepItemEvent(CMutationEvent& event)
{
    // Unlike the value event, this one does not ask IsAcceptingItemEvents: new limits are taken
    // even while values are held off.
    if (IsOwnItemEvent(event))
        GetMinMaxValuesFromFiberSweepItem();
}
