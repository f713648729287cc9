/*
 * Shows and edits the parameters of a PLL item and runs the procedures assigned to it. Values flow
 * from the item through the Show methods into the controls, and back through WriteEdit and the
 * parameter handler; the updating flag keeps a shown value from being written back. A button click
 * starts a procedure with a record whose address identifies the run, and the execution listener
 * uses that record to learn when the run has ended. The pairs of buttons show states held by the
 * item, while the two tune buttons show whether their own run is going on. The table of buttons
 * and parameters links loading, clicking and configuring the procedures.
 */
#include "app/PLLItemPropertyPage.h"

#include <cmath>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/CompositeEditControl.h"
#include "app/KzoInstrumentItemObjects.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPage.h"
#include "app/MainFormCallbacks.h"
#include "app/ProcedureButtons.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoItemInfo.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Guid.h"
#include "yod/ExecutionManager.h"

namespace App {

namespace {

using namespace KzoParams::LmqPLL;
using Role = CPLLProcedureConfigForm::ERole;

// The sub-parameter that holds a control composite's value.
constexpr int32_t kSubValue = KzoParams::Control::kValue;
// The composites whose value sub-parameter the page edits.
constexpr int32_t kCompositeEdits[] = {kReferenceFrequency, kRelativePhaseOffset, kOscillationAmplitude,
                                       kAmplitudeSetpoint};
// The plain parameters the page edits.
constexpr int32_t kPlainEdits[] = {kMaxPhaseDeviation, kMaxPhaseChangeRate, kAmplitudeGain, kAmplitudeErrorLimit,
                                   kAmplitudeLockThreshold, kFrequencyGain, kFrequencyErrorLimit,
                                   kFrequencyLockThreshold};
// The parameter of each role of the configuration form, in its order.
constexpr int32_t kRoleParams[CPLLProcedureConfigForm::kRoleCount] = {
    kPLLOnProcedure,         kPLLOffProcedure,         kLockGuardOnProcedure,   kLockGuardOffProcedure,
    kConstantDriveProcedure, kConstantSignalProcedure, kTuneFrequencyFeedbackProcedure, kTuneAmplitudeFeedbackProcedure};

// The two states of the pairs' parameters.
constexpr int32_t kStateOff = 1;
// Value 0, which StateOf also gives for a missing property, is neither state, so a pair then shows
// no pressed half.
constexpr int32_t kStateOn = 2;
// The lock states.
constexpr int32_t kLockGuardOff = 0;
// ShowLockState takes every value other than these two as locked.
constexpr int32_t kUnlocked = 1;

// Decides how a parameter is addressed: a composite's value is read and written as kSubValue with
// the composite's id beside it, a plain parameter by its own id.
constexpr bool IsComposite(int32_t nID)
{
    for (const int32_t n : kCompositeEdits) {
        if (n == nID)
            return true;
    }
    return false;
}

// The range edits write r, -r, 2r and -2r to the four ids from their first.
constexpr bool IsRangeEdit(int32_t nID)
{
    // The three ids after each of these must belong to the same range, because WriteEdit reaches
    // them by adding 1, 2 and 3.
    return nID == kAmplitudeLockThreshold || nID == kFrequencyLockThreshold;
}

QString Coloured(const QString& strColour)
{
    return QStringLiteral("QLabel { background-color: %1; color: black; }").arg(strColour);
}

}  // namespace

// The handler gets functions instead of pointers, so it can ask for the item, the sender and the
// updating flag when it needs them; no item is attached yet at this point.
KzoPLLItemPropertyPage::KzoPLLItemPropertyPage(int nPosition, QWidget* pParent)
    : KzoItemPropertyPageBase(pParent),
      m_handler([this] { return GetKzoItem(); }, [this] { return GetSender(); }, [this] { return IsUpdatingControls(); }),
      m_listener([this](int nKind, void* pObject) { OnExecutionState(nKind, pObject); })
{
    SetDisplayLocation(nPosition);
    BuildControls();
    resize(kCollapsedSize);
}

KzoPLLItemPropertyPage::~KzoPLLItemPropertyPage()
{
    // The object's pointer is cleared only while it still names this page; another page may have
    // taken its place, and that link must stay. Done before Dispose, while the item object can
    // still be asked for.
    if (auto* pObject = dynamic_cast<CKzoPLLItemObject*>(GetItemObject()); pObject != nullptr &&
                                                                          pObject->GetPLLPage() == this)
        pObject->SetPLLPage(nullptr);
    Dispose();
}

// Builds a fixed main column and a hidden panel beside it, and fills the two maps the rest of the
// page works with: m_edits from parameter id to edit, and m_procedureParams from button to
// procedure parameter. It reads nothing from the item; InitControls does that later.
void KzoPLLItemPropertyPage::BuildControls()
{
    auto* pTop = new QHBoxLayout(this);
    pTop->setContentsMargins(4, 4, 4, 4);
    auto* pMain = new QWidget(this);
    // The 8 pixels are the left and right margins of 4. The fixed width keeps the main column
    // unchanged when the panel opens beside it.
    pMain->setFixedWidth(kCollapsedSize.width() - 8);
    pTop->addWidget(pMain, 0, Qt::AlignTop);
    auto* pGrid = new QGridLayout(pMain);
    pGrid->setContentsMargins(0, 0, 0, 0);
    pGrid->setVerticalSpacing(3);

    // Registers the edit under its parameter id, so that showing, limits and writing work for it
    // without further code. The label is returned for the callers that hide it together with its
    // edit.
    auto addEdit = [this](QGridLayout& grid, int nRow, int32_t nID, const char* pszLabel, QWidget* pParent) {
        auto* pLabel = new QLabel(QString::fromUtf8(pszLabel), pParent);
        auto* pEdit = new CompositeEditControl(pParent);
        grid.addWidget(pLabel, nRow, 0);
        grid.addWidget(pEdit, nRow, 1);
        m_edits[nID] = pEdit;
        pEdit->AddValueChangedHandler([this, nID](CompositeEditControl&, double dValue) { WriteEdit(nID, dValue); });
        return pLabel;
    };
    auto addValueLabel = [](QGridLayout& grid, int nRow, const char* pszLabel, QWidget* pParent) {
        grid.addWidget(new QLabel(QString::fromUtf8(pszLabel), pParent), nRow, 0);
        auto* pValue = new QLabel(pParent);
        grid.addWidget(pValue, nRow, 1);
        return pValue;
    };

    int nRow = 0;
    addEdit(*pGrid, nRow++, kReferenceFrequency, "Center Frequency", pMain);
    addEdit(*pGrid, nRow++, kRelativePhaseOffset, "Drive \u03a6 Offset", pMain);
    m_pDriveAmplitudeLabel = addEdit(*pGrid, nRow++, kOscillationAmplitude, "Drive Amplitude", pMain);
    m_pPISetpointLabel = addEdit(*pGrid, nRow++, kAmplitudeSetpoint, "PI Setpoint", pMain);
    m_pDriveRange = addValueLabel(*pGrid, nRow++, "Drive Range", pMain);
    m_pSetpoint = addValueLabel(*pGrid, nRow++, "Setpoint Value", pMain);

    m_pLockState = new QLabel(pMain);
    m_pLockState->setAlignment(Qt::AlignCenter);
    m_pLockState->setMinimumHeight(22);
    pGrid->addWidget(m_pLockState, nRow++, 0, 1, 2);
    m_pPLLPair = new CProcedureButtonPair(QStringLiteral("PLL On"), QStringLiteral("PLL Off"), pMain);
    pGrid->addWidget(m_pPLLPair, nRow++, 0, 1, 2);
    m_pLockGuardPair = new CProcedureButtonPair(QStringLiteral("Lock Guard On"), QStringLiteral("Lock Guard Off"), pMain);
    pGrid->addWidget(m_pLockGuardPair, nRow++, 0, 1, 2);
    m_pAmplitudePair = new CProcedureButtonPair(QStringLiteral("Const Signal"), QStringLiteral("Const Drive"), pMain);
    pGrid->addWidget(m_pAmplitudePair, nRow++, 0, 1, 2);

    auto* pButtons = new QHBoxLayout;
    m_pProcedures = new QPushButton(QStringLiteral("Procedures"), pMain);
    m_pMore = new QPushButton(QStringLiteral("More >>"), pMain);
    m_pMore->setCheckable(true);
    pButtons->addWidget(m_pProcedures);
    pButtons->addWidget(m_pMore);
    pGrid->addLayout(pButtons, nRow++, 0, 1, 2);
    m_pClipping = new QLabel(QStringLiteral("  Input Clipping"), pMain);
    m_pClipping->setStyleSheet(Coloured(QStringLiteral("red")));
    m_pClipping->hide();
    pGrid->addWidget(m_pClipping, nRow++, 0, 1, 2);
    // nRow now stands one past the last used row; the stretch there takes up spare height, so the
    // rows above stay together.
    pGrid->setRowStretch(nRow, 1);

    // What "More >>" shows beside.
    m_pMorePanel = new QWidget(this);
    pTop->addWidget(m_pMorePanel, 1, Qt::AlignTop);
    auto* pMore = new QVBoxLayout(m_pMorePanel);
    pMore->setContentsMargins(0, 0, 0, 0);
    auto* pLimits = new QGridLayout;
    addEdit(*pLimits, 0, kMaxPhaseDeviation, "Max \u03a6 Deviation", m_pMorePanel);
    addEdit(*pLimits, 1, kMaxPhaseChangeRate, "Max d\u03a6/dt", m_pMorePanel);
    pLimits->addWidget(new QLabel(QStringLiteral("Drive Attenuation"), m_pMorePanel), 2, 0);
    m_pAttenuation = new QComboBox(m_pMorePanel);
    pLimits->addWidget(m_pAttenuation, 2, 1);
    pMore->addLayout(pLimits);

    // Lays out one feedback group: three edits in the same rows and the tune button under them.
    // The edits register themselves through addEdit; the button is returned, to be linked with its
    // procedure below.
    auto addGroup = [&](const char* pszTitle, int32_t nGain, int32_t nPeriod, int32_t nRange, const char* pszTune) {
        auto* pGroup = new QGroupBox(QString::fromLatin1(pszTitle), m_pMorePanel);
        auto* pGroupGrid = new QGridLayout(pGroup);
        pGroupGrid->setVerticalSpacing(3);
        addEdit(*pGroupGrid, 0, nGain, "Pl gain value", pGroup);
        addEdit(*pGroupGrid, 1, nPeriod, "Period", pGroup);
        addEdit(*pGroupGrid, 2, nRange, "Range", pGroup);
        auto* pTune = new CProcedureButton(QString::fromLatin1(pszTune), pGroup);
        pGroupGrid->addWidget(pTune, 3, 0, 1, 2);
        pMore->addWidget(pGroup);
        return pTune;
    };
    m_pTuneAmplitude = addGroup("Amplitude", kAmplitudeGain, kAmplitudeErrorLimit, kAmplitudeLockThreshold,
                                "Tune Amplitude Feedback");
    m_pTuneFrequency = addGroup("Frequency", kFrequencyGain, kFrequencyErrorLimit, kFrequencyLockThreshold,
                                "Tune Frequency Feedback");
    pMore->addStretch(1);
    m_pMorePanel->hide();

    // InitControls loads the procedures through this table and ApplyProcedures stores them through
    // it. Its order differs from that of kRoleParams, so the two are matched by parameter id and
    // not by position.
    m_procedureParams = {
        {m_pPLLPair->GetLeft(), kPLLOnProcedure},
        {m_pPLLPair->GetRight(), kPLLOffProcedure},
        {m_pLockGuardPair->GetLeft(), kLockGuardOnProcedure},
        {m_pLockGuardPair->GetRight(), kLockGuardOffProcedure},
        {m_pAmplitudePair->GetLeft(), kConstantSignalProcedure},
        {m_pAmplitudePair->GetRight(), kConstantDriveProcedure},
        {m_pTuneFrequency, kTuneFrequencyFeedbackProcedure},
        {m_pTuneAmplitude, kTuneAmplitudeFeedbackProcedure},
    };
    for (const auto& [pButton, nParam] : m_procedureParams) {
        // A structured binding cannot be captured by a lambda before C++20, so the pointer is
        // copied into a plain variable.
        CProcedureButton* pClicked = pButton;
        QObject::connect(pButton, &QAbstractButton::clicked, this, [this, pClicked] { OnButtonClicked(*pClicked); });
    }
    // The activated signal comes only from a choice by the user, so refilling the list in
    // ShowAttenuation writes nothing to the item. The position in the list is the value written.
    QObject::connect(m_pAttenuation, &QComboBox::activated, this,
                     [this](int nIndex) { m_handler.WriteValue(kDriveAttenuation, KYVVARIANT(int32_t{nIndex})); });
    QObject::connect(m_pProcedures, &QPushButton::clicked, this, [this] { ShowProcedureConfiguration(); });
    // The toggled signal also comes when the state is set by code, which SetExpanded relies on.
    QObject::connect(m_pMore, &QPushButton::toggled, this, [this](bool bOn) { SetExpanded(bOn); });
}

void KzoPLLItemPropertyPage::CreatePropetyPage(CKzoItemObject* pObject)
{
    // The object is attached first, since InitControls reads its properties. The listener is
    // registered last, when the controls are filled.
    SetPagePtr(pObject);
    SetHasProperties(true);
    if (auto* pPLL = dynamic_cast<CKzoPLLItemObject*>(pObject))
        pPLL->SetPLLPage(this);
    InitControls();
    m_listener.Register();
}

void KzoPLLItemPropertyPage::InitControls()
{
    // Setting values may raise the edits' change handlers; WriteEdit returns while the flag is
    // set, so opening the page does not write to the item.
    SetUpdatingControls(true);
    for (const auto& [nID, pEdit] : m_edits) {
        // Unit, decimals and limits come before the value, so that the value is shown under the
        // limits that belong to it.
        ShowLimits(nID);
        ShowEdit(nID);
    }
    ShowAttenuation();
    ShowDriveRange();
    ShowSetpoint();
    ShowLockState();
    // The procedures by GUID among the main form's procedure spaces.
    std::vector<CKzoModelDiagram*> spaces;
    // Without a main form the list stays empty and every button ends up without a procedure, hence
    // disabled.
    if (IMainFormCallbacks* pForm = GetMainFormCallbacks())
        spaces = pForm->GetProcedureSpaceDiagrams();
    for (const auto& [pButton, nParam] : m_procedureParams) {
        CKzoParam param;
        CKzoModelDiagram* pFound = nullptr;
        if (GetProperty(nParam, param)) {
            // Text that is no GUID, and the zero GUID, count as no procedure assigned.
            if (const std::optional<GUID> guid = platform::GuidFromString(param.GetStringValue());
                guid && *guid != GUID{}) {
                for (CKzoModelDiagram* pSpace : spaces) {
                    if (pSpace != nullptr && pSpace->GetGUID() == *guid)
                        pFound = pSpace;
                }
            }
        }
        // Called also with null, so that a procedure from an earlier call does not stay on the
        // button.
        pButton->SetProcedure(pFound);
    }
    SetUpdatingControls(false);
    // These come after the procedures are set, because UpdateTuneButtons enables a button only if
    // it has one.
    OnPLLStateChange();
    OnLockGuardStateChange();
    OnAmplitudeControlStateChange();
}

// Null for an id without an edit. ShowEdit and ShowLimits depend on it, as change notices arrive
// for parameters this page does not edit.
CompositeEditControl* KzoPLLItemPropertyPage::GetEdit(int32_t nID) const
{
    const auto it = m_edits.find(nID);
    return it != m_edits.end() ? it->second : nullptr;
}

void KzoPLLItemPropertyPage::ShowEdit(int32_t nID)
{
    CompositeEditControl* pEdit = GetEdit(nID);
    CKzoParam param;
    // A composite is asked for kSubValue within composite nID, a plain parameter for nID with -1,
    // meaning no composite. A property that cannot be read leaves the edit as it is.
    if (pEdit == nullptr || !GetProperty(IsComposite(nID) ? kSubValue : nID, param, IsComposite(nID) ? nID : -1))
        return;
    pEdit->SetValue(param.m_vtValue.GetValue<double>());
}

void KzoPLLItemPropertyPage::ShowLimits(int32_t nID)
{
    CompositeEditControl* pEdit = GetEdit(nID);
    CKzoParam param;
    if (pEdit == nullptr || !GetProperty(IsComposite(nID) ? kSubValue : nID, param, IsComposite(nID) ? nID : -1))
        return;
    pEdit->SetUnit(param.m_strUnit);
    // The unit and limits come from the property, but the decimals from the item's description,
    // which is looked up under nID itself, also for a composite. Without a description the edit
    // keeps its decimals.
    if (CKzoItem* pItem = GetKzoItem(); pItem != nullptr && pItem->GetItemInfo() != nullptr) {
        if (const CKzoParamInfo* pInfo = pItem->GetItemInfo()->GetParamInfo(nID))
            pEdit->SetDecimals(pInfo->m_nDecimalPoint);
    }
    // Both limits must be present; with only one the edit keeps the range it had.
    if (param.m_vtMin.vt != KYV_EMPTY && param.m_vtMax.vt != KYV_EMPTY)
        pEdit->SetMinMax(param.m_vtMin.GetValue<double>(), param.m_vtMax.GetValue<double>());
}

namespace {

QString WithUnit(double dValue, const std::wstring& strUnit)
{
    // Six significant digits: 0.25 with unit V gives "0.25 V", and 1234567 gives "1.23457e+06".
    // Without a unit no trailing space is added.
    QString strText = QString::number(dValue, 'g', 6);
    if (!strUnit.empty())
        strText += QStringLiteral(" ") + QString::fromStdWString(strUnit);
    return strText;
}

}  // namespace

void KzoPLLItemPropertyPage::ShowDriveRange()
{
    CKzoParam param;
    // Shows the size of the upper limit, not the present value, so it has to be refreshed when the
    // limits change as well. A limit of -10 is shown as 10.
    if (GetProperty(kSubValue, param, kDriveAmplitude))
        m_pDriveRange->setText(WithUnit(std::fabs(param.m_vtMax.GetValue<double>()), param.m_strUnit));
    else
        m_pDriveRange->clear();
}

void KzoPLLItemPropertyPage::ShowSetpoint()
{
    CKzoParam param;
    if (GetProperty(kPhaseSetpoint, param))
        m_pSetpoint->setText(WithUnit(param.m_vtValue.GetValue<double>(), param.m_strUnit));
    else
        m_pSetpoint->clear();
}

void KzoPLLItemPropertyPage::ShowLockState()
{
    // A missing property reads as 0 and is therefore shown as lock guard off.
    const int32_t nState = StateOf(kLockState);
    if (nState == kLockGuardOff) {
        m_pLockState->setText(QStringLiteral("Lockguard Off"));
        m_pLockState->setStyleSheet(Coloured(QStringLiteral("#c0c0c0")));
    } else if (nState == kUnlocked) {
        m_pLockState->setText(QStringLiteral("PLL Unlocked"));
        m_pLockState->setStyleSheet(Coloured(QStringLiteral("#ff0000")));
    } else {
        m_pLockState->setText(QStringLiteral("PLL Locked"));
        m_pLockState->setStyleSheet(Coloured(QStringLiteral("#00ff00")));
    }
}

// Rebuilds the whole list, because a change of limits can change the steps. The texts come from
// the property, then from the item's description, and last from the plain numbers between the
// limits.
void KzoPLLItemPropertyPage::ShowAttenuation()
{
    CKzoParam param;
    if (!GetProperty(kDriveAttenuation, param))
        return;
    // Clearing and filling a combo box changes its current index; the blocker keeps those steps
    // from being signalled.
    const QSignalBlocker blocker(m_pAttenuation);
    m_pAttenuation->clear();
    std::map<int32_t, std::wstring> options = param.m_mapOptions;
    if (options.empty() && GetKzoItem()->GetItemInfo() != nullptr) {
        if (const CKzoParamInfo* pInfo = GetKzoItem()->GetItemInfo()->GetParamInfo(kDriveAttenuation))
            options = pInfo->m_mapOptions;
    }
    // Limits 0 and 3 give the entries 0, 1, 2 and 3. The bound of 64 keeps a very wide range from
    // filling the list without end: limits 0 and 100 stop at 63.
    if (options.empty() && param.m_vtMin.vt != KYV_EMPTY && param.m_vtMax.vt != KYV_EMPTY) {
        // Without option texts the attenuation steps are offered by number.
        for (int32_t n = param.m_vtMin.GetValue<int32_t>(); n <= param.m_vtMax.GetValue<int32_t>() && n < 64; ++n)
            options[n] = std::to_wstring(n);
    }
    for (const auto& [nIndex, strText] : options)
        m_pAttenuation->addItem(QString::fromStdWString(strText));
    // The value is used as a list position, as in the activated handler. The map is sorted by key,
    // so position and value agree for options numbered 0, 1, 2 and so on.
    m_pAttenuation->setCurrentIndex(param.m_vtValue.GetValue<int32_t>());
}

int32_t KzoPLLItemPropertyPage::StateOf(int32_t nID) const
{
    CKzoParam param;
    return GetProperty(nID, param) ? param.m_vtValue.GetValue<int32_t>() : 0;
}

void KzoPLLItemPropertyPage::OnPLLStateChange()
{
    // State 2 presses the left half, 1 the right half, anything else neither. The frequency tune
    // is allowed only while the PLL is on, so the tune buttons follow.
    const int32_t nState = StateOf(kPLLState);
    m_pPLLPair->SetPressedHalf(nState == kStateOn    ? CProcedureButtonPair::kLeft
                               : nState == kStateOff ? CProcedureButtonPair::kRight
                                                     : CProcedureButtonPair::kNone);
    UpdateTuneButtons();
}

void KzoPLLItemPropertyPage::OnLockGuardStateChange()
{
    // Neither tune button depends on the lock guard, so UpdateTuneButtons is not needed here.
    const int32_t nState = StateOf(kLockGuardState);
    m_pLockGuardPair->SetPressedHalf(nState == kStateOn    ? CProcedureButtonPair::kLeft
                                     : nState == kStateOff ? CProcedureButtonPair::kRight
                                                           : CProcedureButtonPair::kNone);
}

// Besides the pair it swaps two edits that take turns: the drive amplitude is shown in
// constant-drive or unknown state, the setpoint in constant-signal state. Labels and edits are
// switched together.
void KzoPLLItemPropertyPage::OnAmplitudeControlStateChange()
{
    const int32_t nState = StateOf(kAmplitudeMode);
    const bool bConstSignal = nState == kStateOn;
    m_pAmplitudePair->SetPressedHalf(bConstSignal          ? CProcedureButtonPair::kLeft
                                     : nState == kStateOff ? CProcedureButtonPair::kRight
                                                           : CProcedureButtonPair::kNone);
    m_pDriveAmplitudeLabel->setVisible(!bConstSignal);
    m_edits[kOscillationAmplitude]->setVisible(!bConstSignal);
    m_pPISetpointLabel->setVisible(bConstSignal);
    m_edits[kAmplitudeSetpoint]->setVisible(bConstSignal);
    // Leaving constant-signal mode ends the amplitude tune.
    if (!bConstSignal && m_pRunning == m_pTuneAmplitude)
        StopRunningProcedure();
    UpdateTuneButtons();
}

// Enables each button only if a procedure is assigned. The tune buttons also need their control to
// be on, read from the item and not from the pairs, so it must be called after either state or the
// assignment changes.
void KzoPLLItemPropertyPage::UpdateTuneButtons()
{
    for (CProcedureButtonPair* pPair : {m_pPLLPair, m_pLockGuardPair, m_pAmplitudePair}) {
        pPair->GetLeft()->setEnabled(pPair->GetLeft()->GetProcedure() != nullptr);
        pPair->GetRight()->setEnabled(pPair->GetRight()->GetProcedure() != nullptr);
    }
    m_pTuneFrequency->setEnabled(m_pTuneFrequency->GetProcedure() != nullptr && StateOf(kPLLState) == kStateOn);
    m_pTuneAmplitude->setEnabled(m_pTuneAmplitude->GetProcedure() != nullptr && StateOf(kAmplitudeMode) == kStateOn);
}

void KzoPLLItemPropertyPage::WriteEdit(int32_t nID, double dValue)
{
    // Without this test, a value just shown by ShowEdit would be sent back to the item.
    if (IsUpdatingControls())
        return;
    if (IsComposite(nID)) {
        // The composite id stays set in the handler until changed, so it goes back to -1 right
        // after the write; otherwise the next plain parameter would be looked for inside this
        // composite.
        m_handler.SetCompositeID(nID);
        m_handler.WriteNumber(kSubValue, dValue);
        m_handler.SetCompositeID(-1);
    } else if (IsRangeEdit(nID)) {
        // An entry of 5 writes 5, -5, 10 and -10 to four consecutive ids. The edit itself shows
        // only the first of them.
        m_handler.WriteNumber(nID, dValue);
        m_handler.WriteNumber(nID + 1, -dValue);
        m_handler.WriteNumber(nID + 2, 2 * dValue);
        m_handler.WriteNumber(nID + 3, -2 * dValue);
    } else {
        m_handler.WriteNumber(nID, dValue);
    }
}

// Refreshes just the control that shows the changed parameter, reading the value again through
// GetProperty instead of taking it from param. A 0 from the base class ends the handling at once.
int KzoPLLItemPropertyPage::OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                  const SSenderInfo& sender)
{
    if (KzoItemPropertyPageBase::OnItemPropertyChanged(nIdentifier, param, sender) == 0)
        return 0;
    const auto nID = static_cast<int32_t>(nIdentifier);
    SetUpdatingControls(true);
    if (nID == kDriveAttenuation)
        ShowAttenuation();
    else if (nID == kLockState)
        ShowLockState();
    else if (nID == kDriveAmplitude)
        ShowDriveRange();
    else if (nID == kPhaseSetpoint)
        ShowSetpoint();
    else if (m_edits.count(nID) != 0)
        ShowEdit(nID);
    SetUpdatingControls(false);
    // Run with the updating flag down, because a change of the amplitude mode can stop a running
    // procedure and is more than a refresh of controls.
    if (nID == kPLLState)
        OnPLLStateChange();
    else if (nID == kLockGuardState)
        OnLockGuardStateChange();
    else if (nID == kAmplitudeMode)
        OnAmplitudeControlStateChange();
    return 1;
}

// Drive amplitude and attenuation have no edit and are built from their limits, so they are shown
// anew as a whole; other ids go to ShowLimits, which ignores those without an edit.
int KzoPLLItemPropertyPage::OnItemPropertyMinMaxChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                        const SSenderInfo& sender)
{
    KzoItemPropertyPageBase::OnItemPropertyMinMaxChanged(nIdentifier, param, sender);
    const auto nID = static_cast<int32_t>(nIdentifier);
    if (nID == kDriveAmplitude)
        ShowDriveRange();
    else if (nID == kDriveAttenuation)
        ShowAttenuation();
    else
        ShowLimits(nID);
    return 1;
}

QWidget* KzoPLLItemPropertyPage::GetPropertyControl(const std::wstring& strName)
{
    // Searches by the name each property reports, since m_edits is keyed by id. Edits whose
    // property cannot be read are passed over, and null means no match.
    for (const auto& [nID, pEdit] : m_edits) {
        CKzoParam param;
        if (GetProperty(nID, param) && param.m_strName == strName)
            return pEdit;
    }
    return nullptr;
}

void KzoPLLItemPropertyPage::UpdateInputClippingStatus(bool bClipping)
{
    m_pClipping->setVisible(bClipping);
}

// --- Running the procedures ---

void KzoPLLItemPropertyPage::OnButtonClicked(CProcedureButton& button)
{
    // The tune buttons stay checked for as long as their run lasts, the pairs show a state of the
    // item; hence the two separate ways.
    if (&button == m_pTuneFrequency || &button == m_pTuneAmplitude) {
        // A second click on a running tune ends it.
        if (!button.isChecked()) {
            // Only the button that started the present run may stop it. One that was unchecked
            // without owning the run just stays off.
            if (m_pRunning == &button)
                StopRunningProcedure();
            return;
        }
        ExecuteToggleProcedure(button);
        return;
    }
    // The click has already altered the button, though no procedure started and the item's state
    // is unchanged.
    if (!ExecuteToggleProcedure(button)) {
        // The pair goes back to the state the item holds.
        OnPLLStateChange();
        OnLockGuardStateChange();
        OnAmplitudeControlStateChange();
        return;
    }
    // The state each half stands for. It is written once the procedure has started, without
    // waiting for its end.
    const std::map<CProcedureButton*, std::pair<int32_t, int32_t>> states = {
        {m_pPLLPair->GetLeft(), {kPLLState, kStateOn}},
        {m_pPLLPair->GetRight(), {kPLLState, kStateOff}},
        {m_pLockGuardPair->GetLeft(), {kLockGuardState, kStateOn}},
        {m_pLockGuardPair->GetRight(), {kLockGuardState, kStateOff}},
        {m_pAmplitudePair->GetLeft(), {kAmplitudeMode, kStateOn}},
        {m_pAmplitudePair->GetRight(), {kAmplitudeMode, kStateOff}},
    };
    if (const auto it = states.find(&button); it != states.end()) {
        m_handler.WriteValue(it->second.first, KYVVARIANT(it->second.second));
        // The pair is shown again from the item, so it displays what the item holds after the
        // write and not merely what was clicked.
        if (it->second.first == kPLLState)
            OnPLLStateChange();
        else if (it->second.first == kLockGuardState)
            OnLockGuardStateChange();
        else
            OnAmplitudeControlStateChange();
    }
}

// Starts the button's procedure and makes it the page's current run. On false the button is
// unchecked, and the record and m_pRunning of an earlier run are untouched.
bool KzoPLLItemPropertyPage::ExecuteToggleProcedure(CProcedureButton& button)
{
    CKzoModelDiagram* pProcedure = button.GetProcedure();
    IExecutionManager* pManager = IExecutionManager::GetInstance();
    CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    // Needs an assigned procedure, existing workspaces, running hardware, the global running state
    // and leave to start another execution.
    if (pProcedure == nullptr || pWorkspaces == nullptr || !pManager->IsHWRunning() ||
        !pManager->IsGlobalStateRunning() || !pWorkspaces->CanStartExecution()) {
        button.setChecked(false);
        return false;
    }
    // Only one run is tracked, so a tune button left checked by an earlier run is released before
    // the new one takes over.
    if (m_pRunning != nullptr && m_pRunning != &button &&
        (m_pRunning == m_pTuneFrequency || m_pRunning == m_pTuneAmplitude))
        m_pRunning->setChecked(false);
    // The workspaces get the bare address while the page keeps ownership. The record must
    // therefore live as long as the run, and its address tells this run from others. If the start
    // fails it is freed on return.
    auto pRecord = std::make_unique<SInitiatorRecord>(SInitiatorRecord{&button, this});
    if (!pWorkspaces->ExecuteProcedure(pProcedure, CLWorkspaces::kKindPllPage, pRecord.get(), FALSE)) {
        button.setChecked(false);
        return false;
    }
    // The record of an earlier run that never reported its end goes now: that run is over.
    m_pRecord = std::move(pRecord);
    // Cleared for the new run, so that a late notice about an earlier execution is not taken for
    // its end.
    m_bRunSeen = false;
    m_pRunning = &button;
    return true;
}

// Follows the run in two steps. A notice with the page's kind and record marks it as seen; the
// first different notice after that means it is over. Notices before the run was seen are ignored,
// as they can still concern an earlier execution.
void KzoPLLItemPropertyPage::OnExecutionState(int nKind, void* pObject)
{
    if (!m_pRecord)
        return;
    if (nKind == CLWorkspaces::kKindPllPage && pObject == m_pRecord.get()) {
        m_bRunSeen = true;
        return;
    }
    if (!m_bRunSeen)
        return;
    // The page's run has ended.
    if (m_pRunning == m_pTuneFrequency || m_pRunning == m_pTuneAmplitude)
        m_pRunning->setChecked(false);
    m_pRunning = nullptr;
    m_pRecord.reset();
    m_bRunSeen = false;
}

void KzoPLLItemPropertyPage::StopRunningProcedure()
{
    CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    if (m_pRunning == nullptr || pWorkspaces == nullptr)
        return;
    // The workspaces may by now be running something else, so the stop is sent only if the current
    // execution carries this page's record.
    if (pWorkspaces->GetExecutionKind() == CLWorkspaces::kKindPllPage &&
        pWorkspaces->GetExecutionObject() == m_pRecord.get())
        pWorkspaces->StopProcedureExecution(TRUE);
    // The button is released at once, but m_pRunning and the record stay until OnExecutionState
    // reports the end, since the record's address is still in use for that.
    if (m_pRunning == m_pTuneFrequency || m_pRunning == m_pTuneAmplitude)
        m_pRunning->setChecked(false);
}

// --- The configuration form ---

void KzoPLLItemPropertyPage::ShowProcedureConfiguration()
{
    // Assignments should not change under a run of this page, so it is stopped first, also when
    // the form is already open.
    StopRunningProcedure();
    if (m_pConfigForm && m_pConfigForm->isVisible()) {
        m_pConfigForm->raise();
        m_pConfigForm->activateWindow();
        return;
    }
    QWidget* pParent = parentWidget() != nullptr ? parentWidget() : this;
    // Made at first use and kept; its choices and present assignments are loaded anew each time
    // below.
    if (!m_pConfigForm)
        m_pConfigForm = std::make_unique<CPLLProcedureConfigForm>(pParent);
    // Starts as zero GUIDs, so a role whose property is missing or unreadable counts as
    // unassigned. The index is the role, in the order of kRoleParams.
    std::array<GUID, CPLLProcedureConfigForm::kRoleCount> current{};
    for (int i = 0; i < CPLLProcedureConfigForm::kRoleCount; ++i) {
        CKzoParam param;
        if (GetProperty(kRoleParams[i], param))
            current[i] = platform::GuidFromString(param.GetStringValue()).value_or(GUID{});
    }
    std::vector<CKzoModelDiagram*> spaces;
    if (IMainFormCallbacks* pForm = GetMainFormCallbacks())
        spaces = pForm->GetProcedureSpaceDiagrams();
    m_pConfigForm->SetChoices(std::move(spaces), current);
    m_pConfigForm->adjustSize();
    // At the right edge of the page's parent.
    const QPoint corner = pParent->mapToGlobal(QPoint(pParent->width(), 0));
    m_pConfigForm->move(corner);
    // Any result but OK leaves the buttons and the item as they were.
    if (m_pConfigForm->DoModal() != IDOK)
        return;
    std::array<CKzoModelDiagram*, CPLLProcedureConfigForm::kRoleCount> chosen{};
    for (int i = 0; i < CPLLProcedureConfigForm::kRoleCount; ++i)
        chosen[i] = m_pConfigForm->GetChosen(static_cast<Role>(i));
    ApplyProcedures(chosen);
}

// Takes one procedure per role, in the order of kRoleParams, and puts each on its button and into
// the item. The GUID is stored as text, the form InitControls reads back.
void KzoPLLItemPropertyPage::ApplyProcedures(
    const std::array<CKzoModelDiagram*, CPLLProcedureConfigForm::kRoleCount>& procedures)
{
    for (int i = 0; i < CPLLProcedureConfigForm::kRoleCount; ++i) {
        for (const auto& [pButton, nParam] : m_procedureParams) {
            if (nParam != kRoleParams[i])
                continue;
            pButton->SetProcedure(procedures[i]);
            m_handler.WriteText(nParam, platform::GuidToString(pButton->GetProcedureGUID()));
        }
    }
    // A button may have gained or lost its procedure, so which ones are enabled is worked out
    // again.
    UpdateTuneButtons();
}

// --- Size and layout ---

QWidget* KzoPLLItemPropertyPage::SizedWidget()
{
    // A docked page, or one without a parent, is resized itself. Otherwise the parent is the
    // window around the page and has to change size with it.
    const CKzoItemObject* pObject = GetItemObject();
    const bool bDocked = pObject != nullptr && pObject->GetDockPanelID() != GUID{};
    return bDocked || parentWidget() == nullptr ? static_cast<QWidget*>(this) : parentWidget();
}

void KzoPLLItemPropertyPage::SetExpanded(bool bExpanded)
{
    // Makes the button the single record of the state. Called with a new state, it only sets the
    // button; toggled then calls it again with both equal, and the layout work is done once.
    if (m_pMore->isChecked() != bExpanded) {
        m_pMore->setChecked(bExpanded);   // comes back here through toggled
        return;
    }
    m_pMorePanel->setVisible(bExpanded);
    // The minimum of the collapsed page, before it is sized.
    layout()->activate();
    // The layout was activated just before, so its minimum no longer includes the hidden panel;
    // otherwise shrinking could stop at the old minimum.
    SizedWidget()->resize(bExpanded ? kExpandedSize : kCollapsedSize);
}

bool KzoPLLItemPropertyPage::IsExpanded() const
{
    return m_pMore->isChecked();
}

void KzoPLLItemPropertyPage::WriteLayout(IXmlWriter& writer) const
{
    // Stores only whether the page is expanded, under the tag and attribute names ReadLayout looks
    // for; the two must change together.
    writer.StartTag(L"Persistence");
    writer.Attribute(L"PllmoreButton", IsExpanded() ? L"TRUE" : L"FALSE");
    writer.CloseStartTag(1);
}

bool KzoPLLItemPropertyPage::ReadLayout(CTXmlReader& reader)
{
    std::wstring strName;
    reader.GetNodeName(strName);
    // Another element is left alone and reported with false, without changing the page. In a
    // matching one, an attribute that is absent falls back to collapsed.
    if (reader.GetDomNodeType() != CTXmlReader::kElement || strName != L"Persistence")
        return false;
    SetExpanded(reader.GetBoolAttribute(L"PllmoreButton", false));
    return true;
}

void KzoPLLItemPropertyPage::Register()
{
    // Links the page class to its item kind, so it has to run before a page for such an item is
    // asked for.
    KzoItemPropertyPage::RegisterPageClass<KzoPLLItemPropertyPage>(kItemLmqPLL);
}

}  // namespace App
