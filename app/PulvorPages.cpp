/*
 * Lets the user pick an approach procedure and run it one click at a time per axis, and keeps the
 * stored choice and the ± buttons in step with the procedures. The settings page holds the tile,
 * which builds the positioner and configuration forms on first opening. The two forms share state
 * through the item: the configuration page writes the procedure's GUID and the step counts, and
 * the positioner reads them back at each click. A stop message goes from the notifier through the
 * listener to the user-interface thread, then by way of the settings page and the tile to the
 * buttons.
 */
#include "app/PulvorPages.h"

#include <algorithm>
#include <cstdarg>
#include <exception>
#include <optional>
#include <string>
#include <limits>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/CompositeEditControl.h"
#include "app/KzoInstrumentItemObjects.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoPageForm.h"
#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "app/MainFormMessages.h"
#include "app/ProcedureSpaceListener.h"
#include "app/SAWItemProcGroupForm.h"
#include "app/UINotify.h"
#include "app/UiHandOff.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "orvane/foundation/UserDialogs.h"

namespace App {

namespace {

using namespace KzoParams::KyvPulvor;

// Compared as exact text with a space's procedure type, so case and spelling count.
constexpr const wchar_t* kApproachType = L"Approach";
// Upper bound of both step edits; it lies well inside int32_t, to which the change handlers cast
// the edit's double.
constexpr double kMaxStepCount = 10000.0;

// The GUID parameter 101 names, when it is a valid one.
std::optional<GUID> SelectedProcedure(const KzoItemPropertyPageBase& page)
{
    CKzoParam param;
    if (!page.GetProperty(kApproachProcedure, param))
        return std::nullopt;
    const std::optional<GUID> guid = platform::GuidFromString(param.GetStringValue());
    // Text that is no GUID and the null GUID both count as "nothing selected", so callers have a
    // single case to handle.
    if (!guid || *guid == GUID{})
        return std::nullopt;
    return guid;
}

// Parameter 101 := the GUID's text, with the page as sender.
void WriteProcedure(const KzoItemPropertyPageBase& page, const GUID& guid)
{
    SSenderInfo sender = page.GetSender();
    // A page without an item writes nothing.
    if (CKzoItem* pItem = page.GetKzoItem())
        pItem->SetTextPropertyValue(kApproachProcedure, platform::GuidToString(guid), &sender, true);
}

// The default stands in only for a property that cannot be read; a stored 0 comes back as 0, so
// the default is no lower limit.
int32_t IntOf(const KzoItemPropertyPageBase& page, int32_t nID, int32_t nDefault)
{
    CKzoParam param;
    if (!page.GetProperty(nID, param))
        return nDefault;
    return param.m_vtValue.GetValue<int32_t>();
}

// Whole steps from 1 to 10000. The starting value of 1 matches the default the pages pass to IntOf
// for a count that cannot be read.
void SetUpStepEdit(CompositeEditControl& edit)
{
    edit.SetDecimals(0);
    edit.SetMinMax(1.0, kMaxStepCount);
    edit.SetIncrement(1.0);
    edit.SetValue(1.0);
}

}  // namespace

// Collected anew on each call, so the pointers are borrowed and should not be kept across a change
// of the procedures. The order matters: FixPulvorProcedureSelection counts places in it. Without a
// main form the result is empty.
std::vector<CKzoModelDiagram*> ApproachProcedures()
{
    std::vector<CKzoModelDiagram*> procedures;
    if (IMainFormCallbacks* pForm = GetMainFormCallbacks()) {
        for (CKzoModelDiagram* pSpace : pForm->GetProcedureSpaceDiagrams()) {
            if (pSpace != nullptr && pSpace->GetProcedureType() == kApproachType)
                procedures.push_back(pSpace);
        }
    }
    return procedures;
}

// --- KzoXYZMotorPage ---

KzoXYZMotorPage::KzoXYZMotorPage(QWidget* pParent) : KzoItemPropertyPageBase(pParent)
{
    auto* const pOuter = new QVBoxLayout(this);
    auto* const pGroup = new QGroupBox(QStringLiteral("XYZ Motor"), this);
    pOuter->addWidget(pGroup);
    auto* const pGrid = new QGridLayout(pGroup);
    static constexpr const char* kPlus[kAxisCount] = {"+ X", "+ Y", "+Z"};
    static constexpr const char* kMinus[kAxisCount] = {"- X", "- Y", "-Z"};
    static constexpr const char* kAxes[kAxisCount] = {"X", "Y", "Z"};
    for (int i = 0; i < kAxisCount; ++i) {
        // The axes count from 1 and the arrays from 0: i = 2 gives kAxisZ (3), which Slot turns
        // back into 2.
        const auto eAxis = static_cast<EAxis>(i + 1);
        const auto n = static_cast<size_t>(i);
        m_plus[n] = new QPushButton(QString::fromLatin1(kPlus[i]), pGroup);
        m_minus[n] = new QPushButton(QString::fromLatin1(kMinus[i]), pGroup);
        m_axisLabels[n] = new QLabel(QString::fromLatin1(kAxes[i]), pGroup);
        m_counterLabels[n] = new QLabel(QStringLiteral("0"), pGroup);
        m_counterLabels[n]->setFrameShape(QFrame::StyledPanel);
        m_counterLabels[n]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_counterLabels[n]->setMinimumWidth(80);
        m_reset[n] = new QPushButton(QStringLiteral("Reset"), pGroup);
        pGrid->addWidget(m_plus[n], i, 0);
        pGrid->addWidget(m_minus[n], i, 1);
        pGrid->addWidget(m_axisLabels[n], i, 2);
        pGrid->addWidget(m_counterLabels[n], i, 3);
        pGrid->addWidget(m_reset[n], i, 4);
        connect(m_plus[n], &QPushButton::clicked, this, [this, eAxis] { Move(eAxis, true); });
        connect(m_minus[n], &QPushButton::clicked, this, [this, eAxis] { Move(eAxis, false); });
        // Reset changes the displayed count alone; it runs no procedure and writes nothing to the
        // item.
        connect(m_reset[n], &QPushButton::clicked, this, [this, eAxis] { SetCounter(eAxis, 0); });
    }
    m_pClose = new QPushButton(QStringLiteral("Close"), this);
    pOuter->addWidget(m_pClose, 0, Qt::AlignRight);
    // Hides the top-level window and not just this page. The form lives on, so the counters and
    // the button state are still there at the next opening.
    connect(m_pClose, &QPushButton::clicked, this, [this] { window()->hide(); });
}

// Number and label change together here, so code that sets a counter should come through this
// method.
void KzoXYZMotorPage::SetCounter(EAxis eAxis, int32_t nValue)
{
    m_counters[Slot(eAxis)] = nValue;
    m_counterLabels[Slot(eAxis)]->setText(QString::number(nValue));
}

void KzoXYZMotorPage::HideButton()
{
    const size_t n = Slot(kAxisZ);
    // The casts give the braced list one element type, without which the loop could not deduce it
    // from buttons and labels.
    for (QWidget* pWidget : {static_cast<QWidget*>(m_plus[n]), static_cast<QWidget*>(m_minus[n]),
                             static_cast<QWidget*>(m_axisLabels[n]), static_cast<QWidget*>(m_counterLabels[n]),
                             static_cast<QWidget*>(m_reset[n])})
        pWidget->hide();
}

// The flag holds the opposite of bEnable. Without bApplyNow the widgets keep their old look until
// a later call applies the flag.
void KzoXYZMotorPage::EnableButtonState(bool bEnable, bool bApplyNow)
{
    m_bDisabled = !bEnable;
    if (bApplyNow)
        ApplyButtonState();
}

void KzoXYZMotorPage::ApplyButtonState()
{
    // Covers the ± buttons of the Z axis too, hidden or not; the reset buttons stay usable during
    // a run.
    for (int i = 0; i < kAxisCount; ++i) {
        m_plus[static_cast<size_t>(i)]->setEnabled(!m_bDisabled);
        m_minus[static_cast<size_t>(i)]->setEnabled(!m_bDisabled);
    }
}

// Checks the selection before anything is written, so a click without a procedure leaves the item
// and the counter untouched. Direction and axis must both be on the item before the run starts,
// because the procedure takes them from there.
void KzoXYZMotorPage::Move(EAxis eAxis, bool bPlus)
{
    const std::optional<GUID> guid = SelectedProcedure(*this);
    if (!guid) {
        GetUserDialogs().MessageBox(this, L"Please select a procedure", kAppCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    // The direction goes before the axis: the procedure reads both.
    SetIntProperty(kDirection, bPlus ? 1 : 0);
    // Plus adds the approach count and minus subtracts the retract count: from 5, a minus click
    // with a retract count of 8 gives -3. Widening before the negation keeps even the smallest
    // int32_t from overflowing.
    const int64_t nSteps = bPlus ? IntOf(*this, kApproachStepCount, 1) : -int64_t{IntOf(*this, kRetractStepCount, 1)};
    // The sum is formed in 64 bits and then limited: 2147483640 plus 10000 stops at 2147483647 and
    // does not wrap to a negative count.
    const int64_t nCounter = std::clamp<int64_t>(int64_t{m_counters[Slot(eAxis)]} + nSteps,
                                                 std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max());
    // The counter adds up requested steps; it is not read back from the motor.
    SetCounter(eAxis, static_cast<int32_t>(nCounter));
    SetIntProperty(kMotorSelection, static_cast<int32_t>(eAxis));
    // The buttons are disabled only for a run that started, since the stop message of that run is
    // what enables them again.
    if (RunApproachProcedure(*guid))
        EnableButtonState(false, true);
}

// Looks the GUID up among the present procedures, so one that was removed or is no longer of the
// "Approach" type gives false, as does a lack of workspaces.
bool KzoXYZMotorPage::RunApproachProcedure(const GUID& guid)
{
    CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    if (pWorkspaces == nullptr)
        return false;
    // Whatever is executing is stopped before the new run is requested.
    if (pWorkspaces->GetExecutionKind() != 0)
        pWorkspaces->StopProcedureExecution(TRUE);
    for (CKzoModelDiagram* pProcedure : ApproachProcedures()) {
        if (pProcedure->GetGUID() == guid)
            return pWorkspaces->ExecuteProcedure(pProcedure, CLWorkspaces::kKindApproach, this, FALSE) != FALSE;
    }
    return false;
}

// --- KzoPulvorConfigurePage ---

KzoPulvorConfigurePage::KzoPulvorConfigurePage(QWidget* pParent) : KzoItemPropertyPageBase(pParent)
{
    auto* const pGrid = new QGridLayout(this);
    pGrid->addWidget(new QLabel(QStringLiteral("Select Procedure"), this), 0, 0);
    m_pProcedure = new QComboBox(this);
    m_pProcedure->setMinimumWidth(180);
    pGrid->addWidget(m_pProcedure, 0, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("Approach Step Count"), this), 1, 0);
    m_pApproachSteps = new CompositeEditControl(this);
    SetUpStepEdit(*m_pApproachSteps);
    pGrid->addWidget(m_pApproachSteps, 1, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("Retract Step Count"), this), 2, 0);
    m_pRetractSteps = new CompositeEditControl(this);
    SetUpStepEdit(*m_pRetractSteps);
    pGrid->addWidget(m_pRetractSteps, 2, 1);
    m_pOK = new QPushButton(QStringLiteral("OK"), this);
    pGrid->addWidget(m_pOK, 3, 1, Qt::AlignRight);

    // The combo box emits activated only for a user's choice, so the index set by
    // LoadProcedureList does not come back here as a write.
    connect(m_pProcedure, &QComboBox::activated, this, [this](int nIndex) { OnProcedureChosen(nIndex); });
    // Attached after SetUpStepEdit, so the starting values set there cannot reach the item through
    // these handlers.
    m_pApproachSteps->AddValueChangedHandler(
        [this](CompositeEditControl&, double dValue) { SetIntProperty(kApproachStepCount, static_cast<int32_t>(dValue)); });
    m_pRetractSteps->AddValueChangedHandler(
        [this](CompositeEditControl&, double dValue) { SetIntProperty(kRetractStepCount, static_cast<int32_t>(dValue)); });
    // There is nothing left to commit: each change was written to the item when it was made.
    connect(m_pOK, &QPushButton::clicked, this, [this] { window()->hide(); });
}

void KzoPulvorConfigurePage::CreatePropetyPage(CKzoItemObject* pObject)
{
    // The object must be bound first, because UpdateControls reads the counts and the selection
    // through it.
    SetItemObject(pObject);
    UpdateControls();
}

void KzoPulvorConfigurePage::UpdateControls()
{
    // The change handlers of the edits write to the item; the flag marks the values set here as
    // coming from the item.
    SetUpdatingControls(true);
    m_pApproachSteps->SetValue(IntOf(*this, kApproachStepCount, 1));
    m_pRetractSteps->SetValue(IntOf(*this, kRetractStepCount, 1));
    SetUpdatingControls(false);
    LoadProcedureList(nullptr);
}

void KzoPulvorConfigurePage::LoadProcedureList(CKzoModelDiagram* pLeaveOut)
{
    // Read before the list is rebuilt, as a rebuild without a match overwrites the stored
    // selection at the end.
    const std::optional<GUID> selected = SelectedProcedure(*this);
    const QSignalBlocker blocker(m_pProcedure);
    m_pProcedure->clear();
    int nSelect = -1;
    for (CKzoModelDiagram* pProcedure : ApproachProcedures()) {
        // Compared by pointer, so a procedure being removed stays out of the list even while the
        // main form still reports it.
        if (pProcedure == pLeaveOut)
            continue;
        // The count before the insertion is the index the entry is about to get. With A, B and C,
        // A left out and C selected, C gets index 1 and not 2. The first match wins.
        if (nSelect == -1 && selected && pProcedure->GetGUID() == *selected)
            nSelect = m_pProcedure->count();
        // The entry carries a borrowed pointer, which OnProcedureChosen follows later; the list
        // has to be reloaded when a procedure goes away.
        m_pProcedure->addItem(QString::fromStdWString(pProcedure->GetSpaceName()),
                              QVariant::fromValue(static_cast<void*>(pProcedure)));
    }
    m_pProcedure->setCurrentIndex(nSelect);
    // Clears a stored GUID that no listed procedure has, so that the next ± click asks for a
    // procedure.
    if (nSelect == -1)
        WriteProcedure(*this, GUID{});
}

void KzoPulvorConfigurePage::OnProcedureChosen(int nIndex)
{
    // An index without an entry yields an invalid variant and hence a null pointer, which ends the
    // call without a write.
    auto* pProcedure = static_cast<CKzoModelDiagram*>(m_pProcedure->itemData(nIndex).value<void*>());
    if (pProcedure == nullptr)
        return;
    WriteProcedure(*this, pProcedure->GetGUID());
}

// --- KzoPulvorPropertyPage ---

KzoPulvorPropertyPage::KzoPulvorPropertyPage(QWidget* pParent) : KzoItemPropertyPageBase(pParent)
{
    auto* const pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(6, 6, 6, 6);
    m_pOpen = new QPushButton(QStringLiteral("Open XYZ..."), this);
    m_pConfig = new QPushButton(QStringLiteral("Config Settings..."), this);
    pLayout->addWidget(m_pOpen);
    pLayout->addWidget(m_pConfig);
    connect(m_pOpen, &QPushButton::clicked, this, [this] { OpenPositioner(); });
    connect(m_pConfig, &QPushButton::clicked, this, [this] { OpenConfiguration(); });
}

KzoPulvorPropertyPage::~KzoPulvorPropertyPage()
{
    // The forms are children of this page but owned by smart pointers. Resetting them here deletes
    // them before QWidget's destructor goes through the remaining children.
    CloseChildForms();
    Dispose();
}

void KzoPulvorPropertyPage::CreatePropetyPage(CKzoItemObject* pObject)
{
    SetPagePtr(pObject);
    FixPulvorProcedureSelection();
}

// Text with both braces is taken as a GUID and left alone. Otherwise "2" becomes the GUID of the
// second procedure, while "0", "abc", an empty text, or "7" with three procedures becomes the null
// GUID. The result depends on the procedures' order at the time of binding.
void KzoPulvorPropertyPage::FixPulvorProcedureSelection()
{
    CKzoParam param;
    if (!GetProperty(kApproachProcedure, param))
        return;
    const std::wstring strValue = param.GetStringValue();
    if (strValue.find(L'{') != std::wstring::npos && strValue.find(L'}') != std::wstring::npos)
        return;
    // An older setting: the 1-based place among the "Approach" procedures.
    long long nIndex = 0;
    try {
        nIndex = std::stoll(strValue);
    } catch (const std::exception&) {
        // std::stoll throws for text without a leading number and for one out of range; 0 fails
        // the range check below in both cases.
        nIndex = 0;
    }
    const std::vector<CKzoModelDiagram*> procedures = ApproachProcedures();
    GUID guid{};
    // The range is checked while the index is still signed, so a negative number cannot turn into
    // a huge size_t.
    if (nIndex >= 1 && nIndex <= static_cast<long long>(procedures.size()))
        guid = procedures[static_cast<size_t>(nIndex - 1)]->GetGUID();
    WriteProcedure(*this, guid);
}

void KzoPulvorPropertyPage::OpenPositioner()
{
    // Built once and then reused, so the counters survive closing and reopening the form.
    if (!m_pPositionerForm) {
        m_pPositionerPage = new KzoXYZMotorPage;
        m_pPositionerPage->SetItemObject(GetItemObject());
        m_pPositionerPage->HideButton();
        m_pPositionerForm = std::make_unique<CKzoPageForm>(QStringLiteral("Kyv Pulvor Control"), m_pPositionerPage,
                                                           QSize(), this);
    }
    // Catches up on a stop that came while the form was hidden: a click disables the buttons,
    // Close hides the form, the stop sets the flag, and this opening enables them and uses the
    // flag up.
    if (m_bEnableOnActivate) {
        m_pPositionerPage->EnableButtonState(true, true);
        m_bEnableOnActivate = false;
    }
    m_pPositionerForm->ShowInFront();
}

void KzoPulvorPropertyPage::OpenConfiguration()
{
    if (!m_pConfigureForm) {
        m_pConfigurePage = new KzoPulvorConfigurePage;
        // Fills the controls at the first opening only; procedures added or removed later reach
        // the list through UpdateProcedure.
        m_pConfigurePage->CreatePropetyPage(GetItemObject());
        m_pConfigureForm = std::make_unique<CKzoPageForm>(QStringLiteral("Pulvor Config Settings"), m_pConfigurePage,
                                                          QSize(), this);
    }
    m_pConfigureForm->ShowInFront();
}

void KzoPulvorPropertyPage::OnProcedureStopped()
{
    // No positioner means nothing to enable, as a new page starts with its buttons enabled.
    if (!m_pPositionerForm)
        return;
    if (m_pPositionerForm->isVisible())
        m_pPositionerPage->EnableButtonState(true, true);
    else
        m_bEnableOnActivate = true;
}

void KzoPulvorPropertyPage::CloseChildForms()
{
    // The pages are deleted along with their forms, so the borrowed pointers are cleared first.
    // GetConfigurePage then returns null, and UpdateProcedure takes its path without a form.
    m_pPositionerPage = nullptr;
    m_pConfigurePage = nullptr;
    m_pPositionerForm.reset();
    m_pConfigureForm.reset();
}

// --- KzoPulvorSettingsPage ---

// The page's registration for stopped procedures: told on the notifier's thread, it hands the
// message to the page on the user-interface thread; the page clears it before it goes.
class KzoPulvorSettingsPage::CListener : public std::enable_shared_from_this<CListener> {
public:
    explicit CListener(KzoPulvorSettingsPage* pPage) : m_pPage(pPage) {}
    // Static because the notifier takes a plain function with a user pointer, which here is the
    // listener.
    static void OnMessage(void* pUser, int nMessage, va_list)
    {
        if (nMessage != CUINotify::kProcedureStopped)
            return;
        auto* pSelf = static_cast<CListener*>(pUser);
        // The captured shared pointer keeps the listener alive until the task runs, even if the
        // page is gone by then. The page pointer is tested inside the task, on the thread that
        // also clears it, so the two cannot overlap. This needs the listener to be owned by a
        // shared_ptr.
        RunOnUiThread([pKeep = pSelf->shared_from_this()] {
            if (pKeep->m_pPage != nullptr)
                pKeep->m_pPage->GetPropertyPage()->OnProcedureStopped();
        });
    }
    // User-interface thread.
    void Clear() { m_pPage = nullptr; }

private:
    KzoPulvorSettingsPage* m_pPage;   // user-interface thread only; null once the page went
};

KzoPulvorSettingsPage::KzoPulvorSettingsPage(int nPosition, QWidget* pParent)
    : KzoItemPropertyPageBase(pParent), m_pListener(std::make_shared<CListener>(this))
{
    SetDisplayLocation(nPosition);
    auto* const pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    m_pProperty = new KzoPulvorPropertyPage(this);
    pLayout->addWidget(m_pProperty);
    // The notifier gets a raw pointer; m_pListener keeps the object alive until the destructor has
    // removed the registration.
    if (CUINotify* pNotify = CUINotify::GetInstance())
        pNotify->AddListener(&CListener::OnMessage, m_pListener.get(), CUINotify::kProcedureStopped, false);
    // Created after the tile, since the callback reaches UpdateProcedure, which uses m_pProperty.
    m_pSpaces = std::make_unique<CProcedureSpaceListener>(
        [this](const SProcedureSpaceChange& change) { UpdateProcedure(change.pModel, change.nIndex, change.nChange); });
}

KzoPulvorSettingsPage::~KzoPulvorSettingsPage()
{
    // Goes first because its callback captures this page.
    m_pSpaces.reset();
    // After the removal no call is in flight: the notifier calls under the lock removal takes.
    if (CUINotify* pNotify = CUINotify::GetInstance())
        pNotify->RemoveListener(&CListener::OnMessage, m_pListener.get(), CUINotify::kProcedureStopped);
    // Tasks already queued for the user-interface thread still hold the listener; they find null
    // and do nothing.
    m_pListener->Clear();
    // Clears the object's link only if it still points here, so a page that has since taken this
    // one's place keeps its registration.
    if (auto* pObject = dynamic_cast<CKzoPulvorItemObject*>(GetItemObject());
        pObject != nullptr && pObject->GetPulvorPage() == this)
        pObject->SetPulvorPage(nullptr);
    Dispose();
}

void KzoPulvorSettingsPage::CreatePropetyPage(CKzoItemObject* pObject)
{
    SetItemObject(pObject);
    m_pProperty->CreatePropetyPage(pObject);
    // An object of another type gives null in the cast and gets no link back to this page.
    if (auto* pPulvor = dynamic_cast<CKzoPulvorItemObject*>(pObject))
        pPulvor->SetPulvorPage(this);
}

void KzoPulvorSettingsPage::CloseChildForms() { m_pProperty->CloseChildForms(); }

void KzoPulvorSettingsPage::UpdateProcedure(CKzoModelDiagram* pDiagram, int /*nIndex*/, int nChange)
{
    if (nChange == SAWItemProcGroupForm::kProcedureRenamed)
        return;
    const bool bRemoved = nChange == SAWItemProcGroupForm::kProcedureRemoved;
    if (KzoPulvorConfigurePage* pConfigure = m_pProperty->GetConfigurePage()) {
        // The reload also resets the stored selection when the removed procedure was the chosen
        // one, so nothing further is needed on this path.
        pConfigure->LoadProcedureList(bRemoved ? pDiagram : nullptr);
        return;
    }
    // Without the configuration form the selection still must not name a removed procedure.
    if (bRemoved && pDiagram != nullptr && SelectedProcedure(*m_pProperty) == pDiagram->GetGUID())
        WriteProcedure(*m_pProperty, GUID{});
}

void KzoPulvorSettingsPage::Register()
{
    KzoItemPropertyPage::RegisterPageClass<KzoPulvorSettingsPage>(kItemKyvPulvor);
}

}  // namespace App
