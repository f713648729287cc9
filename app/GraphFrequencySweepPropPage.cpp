/*
 * Carries the item's range and drive into the edits, the edits or the cursor bounds back into the
 * item before a run, and the results read from the charts into the item after it. UpdateControls
 * stores the peak's position and height, from which UpdateQFactor and UpdateSignalToDrive
 * calculate, so it goes first. SetFlags holds off item events and cursor-following during a sweep
 * run, so that the range written for it stays put. m_bFilling marks the page's own changes to its
 * controls, which OnNotify and the expected-Q list then ignore.
 */
#include "app/GraphFrequencySweepPropPage.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/LumoRootNode.h"
#include "app/ProcedureButtons.h"
#include "app/SpecChDispUI.h"
#include "app/SweepProcConfigDlg.h"
#include "kzo/items/FrequencySweepSettingsItem.h"
#include "kzo/items/RampSpecSettingsItem.h"
#include "kzo/model/ItemParams.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/Event.h"
#include "orvane/graphframe/GraphMDIChildFrm.h"
#include "orvane/pagegraph/KyvGraphChart.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/realtime/RealTimeGraphWnd.h"
#include "platform/Format.h"
#include "qmvfileformat/Utility.h"

namespace {

namespace FreqP = KzoParams::FrequencySweepSettings;

using FreqDlg = CGraphFrequencySweepConfigDlg;

std::wstring FreqPhys(double dValue, const std::wstring& strUnit, int nDigits)
{
    CUtility utility;
    return utility.PhysUnit(dValue, strUnit, -1, nDigits);
}

QLabel* FreqValueText(QWidget* pParent, UINT nId)
{
    auto* pLabel = new QLabel(pParent);
    SetControlId(pLabel, static_cast<int>(nId));
    pLabel->setFrameShape(QFrame::StyledPanel);
    pLabel->setMinimumWidth(110);
    pLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return pLabel;
}

}  // namespace

CGraphFrequencySweepPropPage::CGraphFrequencySweepPropPage(QWidget* parent)
    : CSweepPropPageBase(IDD, L"Frequency Sweep", parent)
{
    Layout();
}

CGraphFrequencySweepPropPage::~CGraphFrequencySweepPropPage() = default;

// --- The rules ---

std::wstring CGraphFrequencySweepPropPage::FormatPercent(double dPercent)
{
    // Three decimals would turn 0.0002 into 0.000, so anything below 0.001 takes the exponent
    // form, here 2.000e-04, while 12.3456 gives 12.346. Zero and negative values take the exponent
    // form too.
    return dPercent < 0.001 ? platform::Format(L"%0.3e", dPercent) : platform::Format(L"%.3f", dPercent);
}

// A full scale of zero, infinity or NaN gives no percentage, and the callers then show an empty
// text. Otherwise 0.5 on a full scale of 10 gives 5.
std::optional<double> CGraphFrequencySweepPropPage::PercentOf(double dValue, double dFullScale)
{
    if (dFullScale == 0.0 || !std::isfinite(dFullScale))
        return std::nullopt;
    return dValue / dFullScale * 100.0;
}

// Raises the step to the smallest spacing that covers the range within nMaxPoints, and gives it
// the sweep's direction. From 100 to 200 with 101 points the spacing is at least 100 / 100 = 1, so
// a step of 0.5 becomes 1 and one of 2 stays; from 200 to 100 they become -1 and -2. With equal
// ends the minimum is 0 and the step comes back positive.
double CGraphFrequencySweepPropPage::ValidatedStep(double dStart, double dEnd, double dStep, int nMaxPoints)
{
    // One point or none: there is no spacing to keep.
    if (nMaxPoints <= 1)
        return dStep;
    const double dMin = std::fabs(dEnd - dStart) / (nMaxPoints - 1);
    const double dNew = std::max(std::fabs(dStep), dMin);
    return dEnd < dStart ? -dNew : dNew;
}

// Bandwidth is the distance between the half-power points and Q is f0 divided by it: 1000 with
// points at 995 and 1005 gives 10 and 100. The negated test turns away NaN as well as points that
// coincide or lie in the wrong order.
std::optional<CGraphFrequencySweepPropPage::SQResult> CGraphFrequencySweepPropPage::QFromHalfPower(double dF0,
                                                                                                 double dLower,
                                                                                                 double dUpper)
{
    const double dBandwidth = dUpper - dLower;
    if (!(dBandwidth > 0.0))
        return std::nullopt;
    return SQResult{dBandwidth, dF0 / dBandwidth};
}

// --- Controls ---

void CGraphFrequencySweepPropPage::Layout()
{
    auto* pTop = new QVBoxLayout(this);
    pTop->setContentsMargins(6, 6, 6, 6);

    auto* pProcedures = new QGroupBox(QStringLiteral("Procedures"), this);
    auto* pButtons = new QGridLayout(pProcedures);
    m_pCoarseSweep = AddButton(IDC_COARSE_SWEEP, L"Coarse Sweep", FreqP::kCoarseSweepProcedure, FreqDlg::IDC_COARSE_SWEEP);
    m_pMeasurePeak = AddButton(IDC_MEASURE_PEAK, L"Measure Peak", FreqP::kMeasurePeakProcedure, FreqDlg::IDC_MEASURE_PEAK);
    m_pSetFrequency = AddButton(IDC_SET_FREQUENCY, L"Set Frequency", FreqP::kSetFrequencyProcedure, FreqDlg::IDC_SET_FREQUENCY);
    m_pUnwrapPhase = AddButton(IDC_UNWRAP_PHASE, L"Unwrap Phase", FreqP::kUnwrapPhaseProcedure, FreqDlg::IDC_UNWRAP_PHASE);
    pButtons->addWidget(m_pCoarseSweep, 0, 0);
    pButtons->addWidget(m_pMeasurePeak, 0, 1);
    pButtons->addWidget(m_pSetFrequency, 1, 0);
    pButtons->addWidget(m_pUnwrapPhase, 1, 1);
    m_pConfigure = new QPushButton(QStringLiteral("Configure..."), pProcedures);
    SetControlId(m_pConfigure, static_cast<int>(IDC_CONFIGURE));
    pButtons->addWidget(m_pConfigure, 2, 0, 1, 2);
    QObject::connect(m_pConfigure, &QPushButton::clicked, this, [this] { ShowConfigDialog(); });
    pTop->addWidget(pProcedures);

    auto* pSweep = new QGroupBox(QStringLiteral("Sweep"), this);
    auto* pGrid = new QGridLayout(pSweep);
    const struct {
        CEditExT<double>* pEdit;
        UINT nId;
        const char* pszCaption;
        // 0 marks a row without a cursor text, as the step has no cursor to go with it.
        UINT nTextId;
    } rows[] = {
        {&m_start, IDC_START, "Start:", IDC_START_TEXT},
        {&m_end, IDC_END, "End:", IDC_END_TEXT},
        {&m_step, IDC_STEP, "Step:", 0},
    };
    int nRow = 0;
    pGrid->addWidget(new QLabel(QStringLiteral("Cursors"), pSweep), nRow++, 2);
    for (const auto& row : rows) {
        pGrid->addWidget(new QLabel(QString::fromLatin1(row.pszCaption), pSweep), nRow, 0);
        row.pEdit->Create(pSweep, row.nId);
        if (CEditWindow* pWindow = row.pEdit->GetEditWindow()) {
            SetControlId(pWindow, static_cast<int>(row.nId));
            pWindow->setMinimumWidth(120);
            pGrid->addWidget(pWindow, nRow, 1);
        }
        if (row.nTextId != 0)
            pGrid->addWidget(FreqValueText(pSweep, row.nTextId), nRow, 2);
        ++nRow;
    }
    pGrid->addWidget(new QLabel(QStringLiteral("Points:"), pSweep), nRow, 0);
    pGrid->addWidget(FreqValueText(pSweep, IDC_POINTS_TEXT), nRow++, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("Drive:"), pSweep), nRow, 0);
    m_drive.Create(pSweep, IDC_DRIVE);
    m_drive.SetAutoPrecision(1);
    if (CEditWindow* pWindow = m_drive.GetEditWindow()) {
        SetControlId(pWindow, static_cast<int>(IDC_DRIVE));
        pGrid->addWidget(pWindow, nRow, 1);
    }
    auto* pDrivePercent = FreqValueText(pSweep, IDC_DRIVE_PERCENT_TEXT);
    pDrivePercent->setToolTip(QStringLiteral("Drive in % of its full scale"));
    pGrid->addWidget(pDrivePercent, nRow++, 2);
    pTop->addWidget(pSweep);

    auto* pResults = new QGroupBox(QStringLiteral("Results"), this);
    auto* pResultGrid = new QGridLayout(pResults);
    const struct {
        const char* pszCaption;
        UINT nId;
    } results[] = {
        {"Resonance f0:", IDC_F0_TEXT},          {"Amplitude A:", IDC_AMPLITUDE_TEXT},
        {"A in % of full scale:", IDC_FULL_SCALE_PERCENT_TEXT},
        {"Signal / drive:", IDC_SIGNAL_DRIVE_TEXT}, {"Bandwidth:", IDC_BANDWIDTH_TEXT},
        {"Q factor:", IDC_Q_TEXT},               {"Phase at f0:", IDC_PHASE_TEXT},
    };
    nRow = 0;
    for (const auto& result : results) {
        pResultGrid->addWidget(new QLabel(QString::fromLatin1(result.pszCaption), pResults), nRow, 0);
        pResultGrid->addWidget(FreqValueText(pResults, result.nId), nRow++, 1);
    }
    pResultGrid->addWidget(new QLabel(QStringLiteral("Expected Q:"), pResults), nRow, 0);
    m_pExpectedQ = new QComboBox(pResults);
    SetControlId(m_pExpectedQ, static_cast<int>(IDC_EXPECTED_Q));
    pResultGrid->addWidget(m_pExpectedQ, nRow, 1);
    // Clearing the list gives index -1 and filling it gives others. Both are stopped here, so
    // rebuilding the list does not write to the item.
    QObject::connect(m_pExpectedQ, &QComboBox::currentIndexChanged, this, [this](int nIndex) {
        if (!m_bFilling && nIndex >= 0)
            SetItemProperty(FreqP::kExpectedQ, int32_t{nIndex});
    });
    pTop->addWidget(pResults);
    pTop->addStretch(1);
}

App::CProcedureButton* CGraphFrequencySweepPropPage::GetButton(UINT nId) const
{
    return dynamic_cast<App::CProcedureButton*>(FindControl(*this, nId, true));
}

QLabel* CGraphFrequencySweepPropPage::GetText(UINT nId) const
{
    return qobject_cast<QLabel*>(FindControl(*this, nId, true));
}

void CGraphFrequencySweepPropPage::SetText(UINT nId, const std::wstring& strText)
{
    if (QLabel* pLabel = GetText(nId))
        pLabel->setText(QString::fromStdWString(strText));
}

void CGraphFrequencySweepPropPage::OnInitDialog()
{
    InitProcedures();
    for (CEditExT<double>* pEdit : {static_cast<CEditExT<double>*>(&m_start), static_cast<CEditExT<double>*>(&m_end),
                                    static_cast<CEditExT<double>*>(&m_step)}) {
        pEdit->CreateSpinCtrl();
        pEdit->SetMinMaxValue(-kEditLimit, kEditLimit, 0);
    }
    m_start.SetUnitValueFactor(0.5);
    m_end.SetUnitValueFactor(0.5);
    m_step.SetUnitValueFactor(0.5);
    m_drive.CreateSpinCtrl();
    m_drive.SetMinMaxValue(static_cast<float>(-kEditLimit), static_cast<float>(kEditLimit), 0);
    m_drive.SetUnitValueFactor(0.5f);
    // The items carry no precision of their own: three decimals after the prefix.
    m_start.SetPrecision(kEditPrecision, 0);
    m_end.SetPrecision(kEditPrecision, 0);
    m_step.SetPrecision(kEditPrecision, 0);
    m_bInitialised = true;
    UpdateControls();
    GetValuesFromFrequencySweepItem(true);
    FillExpectedQ();
}

// The cursors may have moved since the texts were last written, so they are read again. Until
// OnInitDialog has set up the edits, only the base class acts.
BOOL CGraphFrequencySweepPropPage::OnSetActive()
{
    CTracelPropPage::OnSetActive();
    if (m_bInitialised)
        UpdateControls();
    return TRUE;
}

// --- Units and values of the chart and the items ---

std::wstring CGraphFrequencySweepPropPage::XUnit() const
{
    std::wstring strX;
    std::wstring strY;
    if (CKyvGraphChart* pChart = GetChart(0))
        pChart->GetXYUnits(strX, strY);
    return strX;
}

std::wstring CGraphFrequencySweepPropPage::YUnit(int nChart) const
{
    std::wstring strX;
    std::wstring strY;
    if (CKyvGraphChart* pChart = GetChart(nChart))
        pChart->GetXYUnits(strX, strY);
    return strY;
}

// Takes the factor of the first channel in the real-time window's table. With another kind of
// window, or no first channel, the last stored full scale is returned.
double CGraphFrequencySweepPropPage::ChannelFullScale() const
{
    auto* pGraph = dynamic_cast<CRealTimeGraphWnd*>(GetGraphWnd());
    const SRealTimeChannelInfo* pChannel = pGraph != nullptr ? pGraph->GetChannelTable().GetAt(0) : nullptr;
    return pChannel != nullptr ? pChannel->dFactor : m_dFullScale;
}

// Reads the drive from its item and not from the edit, whose number may not have been written yet.
// When it cannot be read, the last drive value stands in.
double CGraphFrequencySweepPropPage::DriveValue() const
{
    CSpecChDispChildFrm* pFrame = GetSpecChildFrame();
    CKzoParam param;
    if (pFrame == nullptr || !pFrame->GetDriveItemParam(kDriveAmplitudeParam, param, kDriveCompositeParam))
        return m_dDrive;
    return param.m_vtValue.GetValue<double>();
}

// --- Texts ---

void CGraphFrequencySweepPropPage::UpdateControls()
{
    CKyvGraphChart* pChart = GetChart(0);
    if (pChart == nullptr)
        return;
    double dX3 = 0.0;
    double dY3 = 0.0;
    double dX1 = 0.0;
    double dX2 = 0.0;
    // Without a third cursor position these texts are emptied, but the members keep the last
    // reading.
    if (pChart->GetThirdCursorPosPhysValues(dX3, dY3, dX1, dX2) == 0) {
        for (UINT nId : {IDC_START_TEXT, IDC_END_TEXT, IDC_F0_TEXT, IDC_AMPLITUDE_TEXT})
            SetText(nId, L"");
        return;
    }
    const std::wstring strX = XUnit();
    m_dF0 = dX3;
    m_dAmplitude = dY3;
    // While a run holds the flag down, the bounds stay those it was started with, even if the
    // cursors move; the peak's position and amplitude are still updated.
    if (m_bFollowCursors) {
        m_dLeft = dX1;
        m_dRight = dX2;
        SetText(IDC_START_TEXT, FreqPhys(m_dLeft, strX, 8));
        SetText(IDC_END_TEXT, FreqPhys(m_dRight, strX, 8));
    }
    SetText(IDC_F0_TEXT, FreqPhys(m_dF0, strX, 8));
    SetText(IDC_AMPLITUDE_TEXT, FreqPhys(m_dAmplitude, YUnit(0), 6));
    UpdatePhase();
    m_dFullScale = ChannelFullScale();
    const std::optional<double> dPercent = PercentOf(m_dAmplitude, m_dFullScale);
    m_dPercentFullScale = dPercent.value_or(0.0);
    SetText(IDC_FULL_SCALE_PERCENT_TEXT, dPercent ? FormatPercent(*dPercent) : std::wstring());
}

// Finds the points on either side of the peak where the curve is at kHalfPowerLevel of the
// amplitude, and takes Q from the distance between them. It relies on m_dF0 and m_dAmplitude from
// UpdateControls. If either point is missing, or the two give no positive bandwidth, the earlier
// results and texts stay.
void CGraphFrequencySweepPropPage::UpdateQFactor()
{
    CKyvGraphChart* pChart = GetChart(0);
    if (pChart == nullptr)
        return;
    const float fLevel = static_cast<float>(kHalfPowerLevel * m_dAmplitude);
    float fLower = 0.0f;
    float fUpper = 0.0f;
    if (pChart->GetHalfPowerPointFromChart(fLower, fLevel, static_cast<float>(m_dF0), 0) == 0 ||
        pChart->GetHalfPowerPointFromChart(fUpper, fLevel, static_cast<float>(m_dF0), 1) == 0)
        return;
    const std::optional<SQResult> result = QFromHalfPower(m_dF0, fLower, fUpper);
    if (!result)
        return;
    m_dBandwidth = result->dBandwidth;
    m_dQ = result->dQ;
    SetText(IDC_BANDWIDTH_TEXT, FreqPhys(m_dBandwidth, XUnit(), 8));
    SetText(IDC_Q_TEXT, platform::Format(L"%0.6e", m_dQ));
}

// Divides the peak amplitude by the drive: 0.02 over 0.1 gives 0.2. A drive of zero leaves the
// last ratio and its text in place instead of dividing.
void CGraphFrequencySweepPropPage::UpdateSignalToDrive()
{
    m_dDrive = DriveValue();
    if (m_dDrive == 0.0)
        return;
    m_dSignalToDrive = m_dAmplitude / m_dDrive;
    SetText(IDC_SIGNAL_DRIVE_TEXT, FreqPhys(m_dSignalToDrive, L"", 6));
}

// Looks up the second chart's curve at the peak's x, so m_dF0 must be current. If there is no such
// point the text is emptied and m_dPhase keeps its last value.
void CGraphFrequencySweepPropPage::UpdatePhase()
{
    CKyvGraphChart* pChart = GetChart(1);
    float fPhase = 0.0f;
    if (pChart == nullptr || pChart->GetYPointFromXPointChart(static_cast<float>(m_dF0), fPhase) == 0) {
        SetText(IDC_PHASE_TEXT, L"");
        return;
    }
    m_dPhase = fPhase;
    SetText(IDC_PHASE_TEXT, FreqPhys(m_dPhase, YUnit(1), 3));
}

// OnNotify hands over the value from its notice; called without one, the edit is read. The text is
// empty when m_dDriveFullScale is zero.
void CGraphFrequencySweepPropPage::UpdateDrivePercent(std::optional<double> dDrive)
{
    const double dValue = dDrive.value_or(static_cast<double>(m_drive.GetValue()));
    const std::optional<double> dPercent = PercentOf(dValue, m_dDriveFullScale);
    SetText(IDC_DRIVE_PERCENT_TEXT, dPercent ? FormatPercent(*dPercent) : std::wstring());
}

// The count is the item's own and not worked out here, so WriteRangeFromEdits calls this after its
// writes. When the item gives none, the text stays.
void CGraphFrequencySweepPropPage::UpdatePointCount()
{
    if (const std::optional<int32_t> nPoints = GetItemInt(FreqP::kPoints))
        SetText(IDC_POINTS_TEXT, platform::Format(L"%d", *nPoints));
}

void CGraphFrequencySweepPropPage::PlaceCursorOnPeak()
{
    CKyvGraphWnd* pGraph = GetGraphWnd();
    CKyvGraphChart* pChart = GetChart(0);
    if (pGraph == nullptr || pChart == nullptr)
        return;
    // Cursor mode comes on first, since the peak search and the ranges below belong to it.
    pGraph->SetCursorMode(TRUE);
    float fMaxY = 0.0f;
    float fXAtMax = 0.0f;
    float fMinY = 0.0f;
    float fXAtMin = 0.0f;
    std::wstring strX;
    std::wstring strY;
    if (pChart->GetCursorModeCurvePeaks(fMaxY, fXAtMax, fMinY, fXAtMin, strX, strY) != 0) {
        float fLine1 = 0.0f;
        float fLine2 = 0.0f;
        // The two bound cursors are read and put back unchanged; only the third one moves.
        pGraph->GetCursorModeRanges(fLine1, fLine2);
        pGraph->SetCursorModeRanges(fLine1, fLine2, fXAtMax);
    }
    pGraph->Redraw();
    UpdateControls();
    UpdateQFactor();
    UpdateSignalToDrive();
}

// --- The item ---

void CGraphFrequencySweepPropPage::SetValuesToFrequencySweepItem()
{
    // Writes the stored results as they are and reads nothing anew, so after a sweep
    // PlaceCursorOnPeak has to come before this.
    SetItemProperty(FreqP::kPeakFrequency, m_dF0);
    SetItemProperty(FreqP::kPeakAmplitude, m_dAmplitude);
    SetItemProperty(FreqP::kSignalToDrive, m_dSignalToDrive);
    SetItemProperty(FreqP::kQFactor, m_dQ);
    SetItemProperty(FreqP::kPhaseAtPeak, m_dPhase);
    SetItemProperty(FreqP::kBandwidth, m_dBandwidth);
}

// Loads the limits, and with bSetValues the values too, for the range edits and the drive.
// m_bFilling is up while the edits change, so OnNotify does not take these changes for the user's
// and adjust the step against a range only half loaded.
void CGraphFrequencySweepPropPage::GetValuesFromFrequencySweepItem(bool bSetValues)
{
    CSpecChDispChildFrm* pFrame = GetSpecChildFrame();
    if (pFrame == nullptr)
        return;
    m_bFilling = true;
    for (const auto& [pEdit, nId] : {std::pair{&m_start, FreqP::kStart}, std::pair{&m_end, FreqP::kEnd}, std::pair{&m_step, FreqP::kStep}}) {
        CKzoParam param;
        if (!GetItemParam(nId, param))
            continue;
        pEdit->SetMinMax(param.m_vtMin.GetValue<double>(), param.m_vtMax.GetValue<double>());
        if (bSetValues)
            pEdit->SetValue(param.m_vtValue.GetValue<double>(), param.m_strUnit.c_str());
    }
    if (const std::optional<double> dFullScale = pFrame->GetDriveItemProperty<double>(kDriveFullScaleParam))
        m_dDriveFullScale = *dFullScale;
    CKzoParam drive;
    if (pFrame->GetDriveItemParam(kDriveAmplitudeParam, drive, kDriveCompositeParam)) {
        m_drive.SetMinMax(static_cast<float>(drive.m_vtMin.GetValue<double>()), static_cast<float>(drive.m_vtMax.GetValue<double>()));
        // A drive parameter without a unit is shown in volts.
        const std::wstring strUnit = drive.m_strUnit.empty() ? std::wstring(L"V") : drive.m_strUnit;
        if (bSetValues)
            m_drive.SetValue(static_cast<float>(drive.m_vtValue.GetValue<double>()), strUnit.c_str());
    }
    m_bFilling = false;
    // These read the edits and the drive full scale filled in above, so they come last.
    UpdatePointCount();
    UpdateDrivePercent();
    UpdateControls();
}

void CGraphFrequencySweepPropPage::GetMinMaxValuesFromFrequencySweepItem()
{
    m_bFilling = true;
    for (const auto& [pEdit, nId] : {std::pair{&m_start, FreqP::kStart}, std::pair{&m_end, FreqP::kEnd}, std::pair{&m_step, FreqP::kStep}}) {
        CKzoParam param;
        if (GetItemParam(nId, param))
            pEdit->SetMinMax(param.m_vtMin.GetValue<double>(), param.m_vtMax.GetValue<double>());
    }
    m_bFilling = false;
}

// Keeps the step valid when one end of the sweep changes. An end that is not passed is read from
// its edit. Nothing happens while item events are held off, or when the item allows one point or
// fewer, as there is no spacing to check.
void CGraphFrequencySweepPropPage::ValidateOutputIncrement(std::optional<double> dStartIn, std::optional<double> dEndIn)
{
    if (!IsAcceptingItemEvents())
        return;
    CKzoParam points;
    if (!GetItemParam(FreqP::kPoints, points))
        return;
    const int nMax = points.m_vtMax.GetValue<int32_t>();
    if (nMax <= 1)
        return;
    const double dStart = dStartIn.value_or(m_start.GetValue());
    const double dEnd = dEndIn.value_or(m_end.GetValue());
    const double dStep = m_step.GetValue();
    // The step limit nearest zero, signed by the sweep's direction: from 200 to 100 with 101
    // points it is -1.
    double dMin = std::fabs(dEnd - dStart) / (nMax - 1);
    if (dEnd < dStart)
        dMin = -dMin;
    double dLow = 0.0;
    double dHigh = 0.0;
    m_step.GetMinMaxValue(dLow, dHigh);
    // Brings the edit's present limits to the same form: -500 to -1 yields -1, and 1 to 500 yields
    // 1. They are set again only when the two differ.
    double dLower = std::min(std::fabs(dLow), std::fabs(dHigh));
    if (dLow < 0.0)
        dLower = -dLower;
    if (dLower != dMin)
        SetOutputIncrMinMax(dStart, dEnd);
    const double dNew = ValidatedStep(dStart, dEnd, dStep, nMax);
    if (dNew != dStep) {
        CKzoParam step;
        const std::wstring strUnit = GetItemParam(FreqP::kStep, step) ? step.m_strUnit : m_step.GetUnit();
        m_bFilling = true;
        m_step.SetValue(dNew, strUnit.c_str());
        m_bFilling = false;
    }
}

// Confines the step to the direction of the sweep, with the start parameter's maximum as the
// largest size. With 101 points and a maximum of 500, a sweep from 100 to 200 allows 1 to 500, and
// one from 200 to 100 allows -500 to -1; the negated limits swap places so that the lower one
// still comes first.
void CGraphFrequencySweepPropPage::SetOutputIncrMinMax(double dStart, double dEnd)
{
    CKzoParam points;
    CKzoParam start;
    if (!GetItemParam(FreqP::kPoints, points) || !GetItemParam(FreqP::kStart, start))
        return;
    const int nMax = points.m_vtMax.GetValue<int32_t>();
    if (nMax <= 1)
        return;
    const double dRange = dEnd - dStart;
    const double dMin = std::fabs(dRange) / (nMax - 1);
    const double dMax = std::fabs(start.m_vtMax.GetValue<double>());
    m_bFilling = true;
    if (dRange >= 0.0)
        m_step.SetMinMax(dMin, dMax);
    else
        m_step.SetMinMax(-dMax, -dMin);
    m_bFilling = false;
}

// Rebuilds the list from the item's options. The value is used as a row index here, and the
// handler in Layout writes the row index back as the value, so the options must be listed in the
// order of their values, from 0 without gaps.
void CGraphFrequencySweepPropPage::FillExpectedQ()
{
    CKzoParam param;
    if (!GetItemParam(FreqP::kExpectedQ, param))
        return;
    m_bFilling = true;
    m_pExpectedQ->clear();
    for (const auto& [nKey, strText] : param.m_mapOptions)
        m_pExpectedQ->addItem(QString::fromStdWString(strText), nKey);
    m_pExpectedQ->setCurrentIndex(param.m_vtValue.GetValue<int32_t>());
    m_bFilling = false;
}

// --- Buttons and runs ---

std::unique_ptr<CSweepProcConfigDlg> CGraphFrequencySweepPropPage::CreateConfigDialog()
{
    return std::make_unique<CGraphFrequencySweepConfigDlg>();
}

// The two switches move together. While they are off, property events do not reload the edits and
// cursor moves do not alter m_dLeft and m_dRight.
void CGraphFrequencySweepPropPage::SetFlags(bool bOn)
{
    SetAcceptItemEvents(bOn);
    m_bFollowCursors = bOn;
}

// Writes the range for a run from the cursor bounds or from the edits; step and drive come from
// the edits either way. With bFromCursors the amplitude range gets the same bounds as the sweep.
void CGraphFrequencySweepPropPage::WriteRangeFromEdits(bool bFromCursors)
{
    if (bFromCursors) {
        SetItemProperty(FreqP::kAmplitudeStart, m_dLeft);
        SetItemProperty(FreqP::kStart, m_dLeft);
        SetItemProperty(FreqP::kAmplitudeEnd, m_dRight);
        SetItemProperty(FreqP::kEnd, m_dRight);
    } else {
        SetItemProperty(FreqP::kStart, m_start.GetValue());
        SetItemProperty(FreqP::kEnd, m_end.GetValue());
    }
    SetItemProperty(FreqP::kStep, m_step.GetValue());
    SetItemProperty(FreqP::kDriveAmplitude, static_cast<double>(m_drive.GetValue()));
    UpdatePointCount();
}

void CGraphFrequencySweepPropPage::OnButtonClicked(App::CProcedureButton& button)
{
    if (button.GetCheck() != 0) {
        if (&button == m_pCoarseSweep || &button == m_pMeasurePeak || &button == m_pUnwrapPhase) {
            // Off before the first write: a property event could otherwise reload the edits, and
            // read the bounds anew, between two writes.
            SetFlags(false);
            // A coarse sweep covers the range in the edits; the other two work between the
            // cursors.
            WriteRangeFromEdits(&button != m_pCoarseSweep);
        } else if (&button == m_pSetFrequency) {
            SetValuesToFrequencySweepItem();
        }
    }
    OnProcExeButton_ClickEvent(button);
    // A start refused (or a stop) leaves no run to set the flags again at its end.
    if (GetRunningButton() == nullptr)
        SetFlags(true);
}

void CGraphFrequencySweepPropPage::OnRunStarted(App::CProcedureButton& button, const std::wstring& strProcType)
{
    if (strProcType != kProcedureKind)
        return;
    CSpecChDispChildFrm* pFrame = GetSpecChildFrame();
    auto* pItem = dynamic_cast<CFrequencySweepSettingsItem*>(pFrame != nullptr ? pFrame->GetSettingsItem() : nullptr);
    // Set Frequency is not a sweep, so for it the item is told that none is running.
    if (pItem != nullptr)
        pItem->SetSweepRunning(&button != m_pSetFrequency);
}

void CGraphFrequencySweepPropPage::OnRunEnded(App::CProcedureButton& button)
{
    if (&button == m_pCoarseSweep || &button == m_pMeasurePeak || &button == m_pUnwrapPhase) {
        // The order matters: the cursor goes to the peak, the readings taken there are written to
        // the item, and only then is the item asked to update its results.
        PlaceCursorOnPeak();
        SetValuesToFrequencySweepItem();
        CSpecChDispChildFrm* pFrame = GetSpecChildFrame();
        if (auto* pItem = dynamic_cast<CFrequencySweepSettingsItem*>(pFrame != nullptr ? pFrame->GetSettingsItem() : nullptr))
            pItem->OnUpdateFreqSweepResults();
        // These runs had the cursor bounds written as start and end, so the range in the edits
        // goes back in. After a coarse sweep the item already has it.
        if (&button != m_pCoarseSweep) {
            SetItemProperty(FreqP::kStart, m_start.GetValue());
            SetItemProperty(FreqP::kEnd, m_end.GetValue());
        }
    }
    // Comes last, so that the writes above do not come back as reloads of the edits.
    SetFlags(true);
}

// --- Showing ---

void CGraphFrequencySweepPropPage::showEvent(QShowEvent* event)
{
    CSweepPropPageBase::showEvent(event);
    // Spontaneous events come from the window system, as when the window is minimised or restored.
    // They are passed over, so only showing and hiding from within the application switches the
    // cursor.
    if (!event->spontaneous())
        OnShowWindow(true);
}

void CGraphFrequencySweepPropPage::hideEvent(QHideEvent* event)
{
    CSweepPropPageBase::hideEvent(event);
    if (!event->spontaneous())
        OnShowWindow(false);
}

void CGraphFrequencySweepPropPage::OnShowWindow(bool bShow)
{
    CKyvGraphWnd* pGraph = GetGraphWnd();
    if (pGraph == nullptr)
        return;
    if (bShow && !pGraph->GetCursorMode()) {
        pGraph->SetCursorMode(TRUE);
        // Following is suspended for this one update, so that the positions the cursors have when
        // the mode comes on do not replace m_dLeft and m_dRight. The flag is then put back as it
        // was, which is off during a sweep run.
        const bool bFollow = m_bFollowCursors;
        m_bFollowCursors = false;
        UpdateControls();
        m_bFollowCursors = bFollow;
    }
    // The third cursor is shown and hidden with the page; the frame is told of the same change
    // below, as 1 or 0.
    pGraph->SetShowThirdVerticalCursor(bShow ? TRUE : FALSE);
    pGraph->Redraw();
    if (CSpecChDispChildFrm* pFrame = GetSpecChildFrame())
        SendPrivateMessage(pFrame, CGraphMDIChildFrm::WM_FREQUENCY_SWEEP_MODE_CHANGE, 0, bShow ? 1 : 0);
}

// --- Notifications and events ---

intptr_t CGraphFrequencySweepPropPage::OnNotify(const NMHDR& header, void* record)
{
    // Notices raised while the page fills its own edits stop here, as do those without a record to
    // read.
    if (record == nullptr || m_bFilling)
        return 0;
    // The record's type depends on the edit class, so both the code and the control id are checked
    // before the cast.
    if (header.code == CKyvEditExD::NM_CHANGED_CODE && (header.idFrom == IDC_START || header.idFrom == IDC_END)) {
        const double dValue = static_cast<const CKyvEditExD::NM_CHANGED*>(record)->fValue;
        if (header.idFrom == IDC_START)
            ValidateOutputIncrement(dValue, std::nullopt);
        else
            ValidateOutputIncrement(std::nullopt, dValue);
    } else if (header.code == CKyvEditEx::NM_CHANGED_CODE && header.idFrom == IDC_DRIVE) {
        UpdateDrivePercent(static_cast<const CKyvEditEx::NM_CHANGED*>(record)->fValue);
    }
    return 0;
}

const EVENT_CONNECTION& CGraphFrequencySweepPropPage::GetClassEventConnection()
{
    using Page = CGraphFrequencySweepPropPage;
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&Page::OnUpdateCursormodeCurveStatus>(CMutationEvent::DOMDataModified, 0, NDataModified::SelectedCurve,
                                                         NDataModified::SelectedCurve),
        EventEntry<&Page::GetValuesFromFrequencySweepItemEvent>(CMutationEvent::DOMDataModified, 0,
                                                                App::NLumoRootEvent::ScanItemProperty,
                                                                App::NLumoRootEvent::ScanItemProperty),
        EventEntry<&Page::GetMinMaxValuesFromFrequencySweepItemEvent>(CMutationEvent::DOMDataModified, 0,
                                                                      App::NLumoRootEvent::ScanItemValueRange,
                                                                      App::NLumoRootEvent::ScanItemValueRange),
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CSweepPropPageBase>(entries);
    return connection;
}

const EVENT_CONNECTION* CGraphFrequencySweepPropPage::GetEventConnection() const
{
    return &GetClassEventConnection();
}

void CGraphFrequencySweepPropPage::OnUpdateCursormodeCurveStatus(CMutationEvent& event)
{
    // The real-time window announces its own curve changes; the cursors are the frame's.
    if (dynamic_cast<CRealTimeGraphWnd*>(event.GetTarget()) != nullptr)
        return;
    UpdateControls();
    UpdateQFactor();
    UpdateSignalToDrive();
}

void CGraphFrequencySweepPropPage::GetValuesFromFrequencySweepItemEvent(CMutationEvent& event)
{
    // Held off during a sweep run, when the item may hold the cursor bounds instead of the range
    // in the edits.
    if (IsAcceptingItemEvents() && IsOwnItemEvent(event))
        GetValuesFromFrequencySweepItem(true);
}

void CGraphFrequencySweepPropPage::GetMinMaxValuesFromFrequencySweepItemEvent(CMutationEvent& event)
{
    // Limits are still taken during a run, because they leave the edits' values to the other
    // event.
    if (IsOwnItemEvent(event))
        GetMinMaxValuesFromFrequencySweepItem();
}
