/*
 * Lets the user type a bias, invert its sign, set its limits and run an increment or decrement
 * procedure. CreatePropetyPage binds the item and repairs the procedure choices before it shows
 * the value and starts listening for execution states. Edits go to the item through the property
 * calls, and item notifications come back to ShowValue. The updating flag separates the two
 * directions: while it is set, OnValueTyped and WriteExtra do nothing. The allowed range always
 * lies on one side of zero, kept in m_dSignMin and m_dSignMax, so the sign changes only through
 * the polarity button.
 */
#include "app/KzoBiasItemPropertyPage.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <QGridLayout>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>

#include "app/BiasRangeDlg.h"
#include "app/CheckDropDownButton.h"
#include "app/CompositeEditControl.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoModelDiagram.h"
#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Guid.h"
#include "yod/ExecutionManager.h"

namespace App {

namespace {

using namespace KzoParams::Bias;
// Set to 1 when the page changed the polarity.
constexpr int32_t kPolarityChanged = kSecondVariable;

}  // namespace

// The listener is only built here; it is registered in CreatePropetyPage, when the page has its
// item.
KzoBiasItemPropertyPage::KzoBiasItemPropertyPage(int nPosition, QWidget* pParent)
    : KzoItemPropertyPageBase(pParent),
      m_listener([this](int nKind, void* pObject) { OnExecutionState(nKind, pObject); })
{
    SetDisplayLocation(nPosition);
    setWindowTitle(QStringLiteral("Bias Control"));
    BuildControls();
}

KzoBiasItemPropertyPage::~KzoBiasItemPropertyPage()
{
    Dispose();
}

void KzoBiasItemPropertyPage::BuildControls()
{
    auto* pGrid = new QGridLayout(this);
    pGrid->setContentsMargins(4, 4, 4, 4);
    pGrid->setHorizontalSpacing(3);
    m_pDecrement = new CheckDropDownButton(this);
    m_pDecrement->setText(QStringLiteral("-"));
    m_pDecrement->setToolTip(QStringLiteral("Run the decrement procedure"));
    m_pValue = new CompositeEditControl(this);
    m_pValue->SetUnit(L"V");
    m_pValue->SetDecimals(3);
    m_pValue->setMinimumWidth(110);
    m_pIncrement = new CheckDropDownButton(this);
    m_pIncrement->setText(QStringLiteral("+"));
    m_pIncrement->setToolTip(QStringLiteral("Run the increment procedure"));
    m_pPolarity = new QPushButton(QStringLiteral("\u00b1"), this);
    m_pPolarity->setToolTip(QStringLiteral("Invert the bias polarity"));
    m_pPolarity->setFixedWidth(28);
    m_pConfigure = new QPushButton(QStringLiteral("..."), this);
    m_pConfigure->setToolTip(QStringLiteral("Set the bias range"));
    m_pConfigure->setFixedWidth(28);
    pGrid->addWidget(m_pDecrement, 0, 0);
    pGrid->addWidget(m_pValue, 0, 1);
    pGrid->addWidget(m_pIncrement, 0, 2);
    pGrid->addWidget(m_pPolarity, 0, 3);
    pGrid->addWidget(m_pConfigure, 0, 4);
    pGrid->setColumnStretch(1, 1);
    pGrid->setRowStretch(1, 1);
    resize(260, 34);

    m_pValue->AddValueChangedHandler([this](CompositeEditControl&, double dValue) { OnValueTyped(dValue); });
    connect(m_pPolarity, &QPushButton::clicked, this, [this] { SetBiasVoltage(); });
    connect(m_pConfigure, &QPushButton::clicked, this, [this] { ShowRangeDialog(); });
    // Ties each button to the parameter that stores its procedure and to the kind under which the
    // workspaces run it.
    const std::pair<CheckDropDownButton*, std::pair<int32_t, int>> buttons[] = {
        {m_pIncrement, {kIncrementProcedure, CLWorkspaces::kKindBiasIncrement}},
        {m_pDecrement, {kDecrementProcedure, CLWorkspaces::kKindBiasDecrement}},
    };
    for (const auto& [pButton, role] : buttons) {
        // The lambdas run long after this local table is gone, so they capture plain copies
        // instead of the loop's bindings.
        CheckDropDownButton* pThis = pButton;
        const int32_t nParam = role.first;
        const int nKind = role.second;
        connect(pButton, &QToolButton::clicked, this, [this, pThis, nParam, nKind] { RunProcedure(*pThis, nParam, nKind); });
        // The menu is filled each time it opens, so procedure spaces added, removed or renamed
        // meanwhile show correctly.
        connect(&pButton->GetDropDownMenu(), &QMenu::aboutToShow, this,
                [this, pThis, nParam] { FillProcedureMenu(*pThis, nParam); });
    }
}

// The order matters: stored ids are first turned into GUIDs, since SetDefaultBiasProcedures would
// take an id for no choice and overwrite it. The defaults then fill whatever still names no
// existing space.
void KzoBiasItemPropertyPage::CreatePropetyPage(CKzoItemObject* pObject)
{
    SetPagePtr(pObject);
    SetHasProperties(true);
    FixBiasProcedureSelection();
    SetDefaultBiasProcedures();
    ShowValue();
    m_listener.Register();
}

double KzoBiasItemPropertyPage::Number(int32_t nID, double dDefault) const
{
    CKzoParam param;
    return GetProperty(nID, param) ? param.m_vtValue.GetValue<double>() : dDefault;
}

// The updating flag keeps SetValue from coming back through OnValueTyped as user input. The range
// is set before the value, so that the edit's old limits do not apply to the new value.
void KzoBiasItemPropertyPage::ShowValue()
{
    CKzoParam param;
    if (!GetProperty(kBias, param))
        return;
    SetUpdatingControls(true);
    m_pValue->SetUnit(param.m_strUnit.empty() ? std::wstring(L"V") : param.m_strUnit);
    ApplySignRange(param.m_vtValue.GetValue<double>() < 0.0, false);
    m_pValue->SetValue(param.m_vtValue.GetValue<double>());
    SetUpdatingControls(false);
}

// Works out the range for one sign. With bias limits -10 and 10 and a minimum of 0.01, a positive
// bias gets 0.01 to 10 and a negative one -10 to -0.01. The largest magnitude is taken from both
// ends, so it is still 10 after one of these half ranges was written to the item. With bWrite
// false only the page and its edit change.
void KzoBiasItemPropertyPage::ApplySignRange(bool bNegative, bool bWrite)
{
    CKzoParam param;
    if (!GetProperty(kBias, param))
        return;
    const double dLargest = std::max(std::fabs(param.m_vtMin.GetValue<double>()), std::fabs(param.m_vtMax.GetValue<double>()));
    // A minimum above the largest magnitude is cut to it, so the lower end never passes the upper
    // one, as the clamp in OnValueTyped requires.
    const double dLimit = std::min(std::fabs(Number(kMinimumBias)), dLargest);
    m_dSignMin = bNegative ? -dLargest : dLimit;
    m_dSignMax = bNegative ? -dLimit : dLargest;
    // The edit takes both signs, so that a value of the other sign reaches the page, which
    // refuses it; the page keeps a value of the bias's sign within its range.
    m_pValue->SetMinMax(-dLargest, dLargest);
    if (bWrite)
        SetMinMaxValue(kBias, KYVVARIANT(m_dSignMin), KYVVARIANT(m_dSignMax));
}

void KzoBiasItemPropertyPage::OnValueTyped(double dValue)
{
    if (IsUpdatingControls())
        return;
    const double dCurrent = Number(kBias);
    // Zero belongs to neither sign and is never refused, but the clamp below moves it to the
    // nearest end: with a range of 0.01 to 10 it becomes 0.01.
    const bool bRefused = dValue != 0.0 && (dValue < 0.0) != (dCurrent < 0.0);
    if (!bRefused) {
        SetDoubleProperty(kBias, std::clamp(dValue, m_dSignMin, m_dSignMax));
        SetFlag(kSetByOutsideProgram);
    }
    // The edit takes the typed value after this call: it shows the item's value once it did.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reads the bias again, so a refused or clamped entry is replaced by what the item
            // really holds.
            SetUpdatingControls(true);
            m_pValue->SetValue(Number(kBias));
            SetUpdatingControls(false);
        },
        Qt::QueuedConnection);
    if (bRefused)
        GetUserDialogs().MessageBox(this, QString::fromLatin1(kOppositeSignText).toStdWString(), L"Lumo",
                                    MB_OK | MB_ICONWARNING);
}

void KzoBiasItemPropertyPage::SetFlag(int32_t nID)
{
    WriteExtra(nID, KYVVARIANT(int32_t{1}));
}

// Writes a parameter without asking whether the descriptor has it. Fields of an existing parameter
// are kept and only id and value replaced. The page's sender goes along, so the change can be
// recognised as its own. Nothing is written while the controls are being updated.
void KzoBiasItemPropertyPage::WriteExtra(int32_t nID, const KYVVARIANT& value)
{
    // These need not be in the descriptor: the item takes them as they come.
    CKzoItem* pItem = GetKzoItem();
    if (pItem == nullptr || IsUpdatingControls())
        return;
    CKzoParam param;
    pItem->GetProperty(nID, param);
    param.m_nID = nID;
    param.m_vtValue = value;
    SSenderInfo sender = GetSender();
    pItem->SetProperty(nID, param, &sender, true);
}

// Negates the bias: 2 in a range of 0.01 to 10 becomes -2 in -10 to -0.01. At zero the value has
// no sign to invert, so the current range decides: a positive range turns negative and a negative
// one positive.
void KzoBiasItemPropertyPage::SetBiasVoltage()
{
    const double dNew = -Number(kBias);
    // The range first, so that the bias takes the negated value.
    ApplySignRange(dNew < 0.0 || (dNew == 0.0 && m_dSignMin >= 0.0), true);
    SetDoubleProperty(kBias, dNew);
    // Has to stay before the updating flag is set, because WriteExtra drops writes under it.
    SetFlag(kPolarityChanged);
    SetUpdatingControls(true);
    m_pValue->SetValue(dNew);
    SetUpdatingControls(false);
}

void KzoBiasItemPropertyPage::ShowRangeDialog()
{
    CKzoParam limit;
    CKzoParam rate;
    if (!GetProperty(kMinimumBias, limit) || !GetProperty(kBiasRate, rate))
        return;
    const auto field = [](const CKzoParam& param) {
        return CBiasRangeDlg::SField{param.m_vtValue.GetValue<double>(), param.m_vtMin.GetValue<double>(),
                                     param.m_vtMax.GetValue<double>()};
    };
    CBiasRangeDlg dialog(m_pValue->GetUnit(), field(limit), field(rate), this);
    if (dialog.DoModal() != IDOK)
        return;
    SetDoubleProperty(kMinimumBias, dialog.GetLimit());
    SetDoubleProperty(kBiasRate, dialog.GetRate());
    SetFlag(kSetByOutsideProgram);
    // Comes after the new minimum is stored, since ApplySignRange reads it back from the item.
    ApplySignRange(Number(kBias) < 0.0, true);
}

// --- The procedures of the buttons ---

CKzoModelDiagram* KzoBiasItemPropertyPage::GetChosenProcedure(int32_t nParam) const
{
    CKzoParam param;
    if (!GetProperty(nParam, param))
        return nullptr;
    const std::optional<GUID> guid = platform::GuidFromString(param.GetStringValue());
    // Text that is no GUID and the all-zero GUID both count as no choice; a GUID whose space no
    // longer exists ends in null below.
    if (!guid || *guid == GUID{})
        return nullptr;
    for (CKzoModelDiagram* pSpace : GetProcedureSpaces()) {
        if (pSpace != nullptr && pSpace->GetGUID() == *guid)
            return pSpace;
    }
    return nullptr;
}

void KzoBiasItemPropertyPage::SetDefaultBiasProcedures()
{
    const std::vector<CKzoModelDiagram*> spaces = GetProcedureSpaces();
    if (spaces.empty())
        return;
    const int32_t params[] = {kIncrementProcedure, kDecrementProcedure};
    for (size_t i = 0; i < std::size(params); ++i) {
        if (GetChosenProcedure(params[i]) != nullptr)
            continue;
        // Increment takes the first space and decrement the second; with a single space the index
        // is cut to 0 and both share it.
        CKzoModelDiagram* pDefault = spaces[std::min(i, spaces.size() - 1)];
        WriteExtra(params[i], KYVVARIANT(platform::GuidToString(pDefault->GetGUID())));
    }
}

// Replaces a procedure stored as a space's numeric id by that space's GUID. Empty values and valid
// GUIDs are left alone, so a second run changes nothing that is already converted.
void KzoBiasItemPropertyPage::FixBiasProcedureSelection()
{
    for (const int32_t nParam : {kIncrementProcedure, kDecrementProcedure}) {
        CKzoParam param;
        if (!GetProperty(nParam, param) || param.m_vtValue.vt == KYV_EMPTY)
            continue;
        const std::wstring strValue = param.GetStringValue();
        if (platform::GuidFromString(strValue))
            continue;
        int32_t nId = -1;
        if (param.m_vtValue.vt == KYV_BSTR) {
            try {
                size_t nUsed = 0;
                nId = std::stoi(strValue, &nUsed);
                // The whole text has to be a number: "12" gives 12, while "12a" stops after two of
                // three characters and gives -1, which matches no space. Text that is no number or
                // too large throws and ends the same way.
                if (nUsed != strValue.size())
                    nId = -1;
            } catch (const std::exception&) {
                nId = -1;
            }
        } else {
            nId = param.m_vtValue.GetValue<int32_t>();
        }
        std::wstring strGuid;
        for (CKzoModelDiagram* pSpace : GetProcedureSpaces()) {
            if (pSpace != nullptr && nId >= 0 && pSpace->GetId() == nId)
                strGuid = platform::GuidToString(pSpace->GetGUID());
        }
        // An id that names no space any more leaves the button without a procedure.
        WriteExtra(nParam, KYVVARIANT(strGuid));
    }
}

void KzoBiasItemPropertyPage::FillProcedureMenu(CheckDropDownButton& button, int32_t nParam)
{
    QMenu& menu = button.GetDropDownMenu();
    menu.clear();
    const CKzoModelDiagram* pChosen = GetChosenProcedure(nParam);
    for (CKzoModelDiagram* pSpace : GetProcedureSpaces()) {
        if (pSpace == nullptr)
            continue;
        QAction* pAction = menu.addAction(QString::fromStdWString(pSpace->GetTitle()));
        pAction->setCheckable(true);
        pAction->setChecked(pSpace == pChosen);
        // The action keeps the GUID text and not the pointer, so it does not depend on the space
        // still existing when triggered.
        const std::wstring strGuid = platform::GuidToString(pSpace->GetGUID());
        connect(pAction, &QAction::triggered, this, [this, nParam, strGuid] { WriteExtra(nParam, KYVVARIANT(strGuid)); });
    }
}

// The tests run from left to right, so ExecuteProcedure is called only with a chosen procedure, a
// running global state and free workspaces. When a test or the start fails, the button is
// unchecked to undo the click.
void KzoBiasItemPropertyPage::RunProcedure(CheckDropDownButton& button, int32_t nParam, int nKind)
{
    IExecutionManager* pManager = IExecutionManager::GetInstance();
    CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    CKzoModelDiagram* pProcedure = GetChosenProcedure(nParam);
    if (pProcedure == nullptr || pManager == nullptr || pWorkspaces == nullptr || !pManager->IsGlobalStateRunning() ||
        !pWorkspaces->CanStartExecution() || !pWorkspaces->ExecuteProcedure(pProcedure, nKind, this, FALSE)) {
        button.setChecked(false);
        return;
    }
    // One button at most is tracked as running; starting the other takes over the mark.
    if (m_pRunning != nullptr && m_pRunning != &button)
        m_pRunning->setChecked(false);
    m_pRunning = &button;
    m_bRunSeen = false;
    button.setChecked(true);
}

// A notification with this page as object and a bias kind shows that the run has begun. Anything
// arriving before that belongs to something else and is ignored; the first different state
// afterwards means the run is over and releases the button.
void KzoBiasItemPropertyPage::OnExecutionState(int nKind, void* pObject)
{
    if (m_pRunning == nullptr)
        return;
    const bool bMine = pObject == this &&
                       (nKind == CLWorkspaces::kKindBiasIncrement || nKind == CLWorkspaces::kKindBiasDecrement);
    if (bMine) {
        m_bRunSeen = true;
        return;
    }
    if (!m_bRunSeen)
        return;
    m_pRunning->setChecked(false);
    m_pRunning = nullptr;
    m_bRunSeen = false;
}

// --- Notifications ---

int KzoBiasItemPropertyPage::OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                   const SSenderInfo& sender)
{
    if (KzoItemPropertyPageBase::OnItemPropertyChanged(nIdentifier, param, sender) == 0)
        return 0;
    // The minimum counts too, because the range derives from it.
    if (nIdentifier == kBias || nIdentifier == kMinimumBias)
        ShowValue();
    return 1;
}

int KzoBiasItemPropertyPage::OnItemPropertyMinMaxChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                         const SSenderInfo& sender)
{
    KzoItemPropertyPageBase::OnItemPropertyMinMaxChanged(nIdentifier, param, sender);
    // An own range write is skipped because ApplySignRange has already set the page's fields. In
    // SetBiasVoltage the bias still has its old sign at that moment, and ShowValue would work the
    // range out for that sign again.
    if (nIdentifier == kBias && !IsOwnChange(sender))
        ShowValue();
    return 1;
}

// Only the bias has a control to offer; the name is compared with the one the item's parameter
// carries, and any other name gives null.
QWidget* KzoBiasItemPropertyPage::GetPropertyControl(const std::wstring& strName)
{
    CKzoParam param;
    return GetProperty(kBias, param) && param.m_strName == strName ? m_pValue : nullptr;
}

void KzoBiasItemPropertyPage::Register()
{
    KzoItemPropertyPage::RegisterPageClass<KzoBiasItemPropertyPage>(kItemBias);
}

}  // namespace App
