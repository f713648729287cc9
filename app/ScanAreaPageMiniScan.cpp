// The scan page's mini scan: its tab (size, resolution, speed, bias, set point and the procedure),
// the start at a clicked point and the lock of its controls while it runs.

#include <algorithm>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/CompositeEditControl.h"
#include "app/KzoModelDiagram.h"
#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "app/ScanAreaPage.h"
#include "app/ScanAreaWindow.h"
#include "app/UiHandOff.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemParams.h"
#include "platform/Guid.h"
#include "yod/ExecutionManager.h"

namespace App {

namespace {

using namespace KzoParams::ScanAreaWindow;

// The procedure parameter takes its number from the page class, so the code here and the class
// agree on one definition.
constexpr int32_t kMiniScanProcedure = KzoScanAreaPage::kMiniScanProcedureParam;
// Sides double from 8: index 0 is 8 and index 7 is 8 << 7 = 1024. The count fills the combo and
// also bounds the index in UpdateMiniScanControl.
constexpr int kMiniScanResolutions = 8;   // "8x8" to "1024x1024"

// The edits in their order and the parameters they bind.
constexpr int32_t kMiniScanEditIds[] = {kMiniScanSize, kMiniScanSpeed, kMiniScanBias, kMiniScanSetpoint};

}  // namespace

// Makes the edits in a loop that ties each to one parameter id, then adds the resolution and
// procedure combos. User input goes from the handlers straight into the item; values come back
// through UpdateMiniScanControl, which raises the updating flag so that the handlers stay silent.
QWidget* KzoScanAreaPage::BuildMiniScanTab()
{
    auto* pTab = new QWidget;
    auto* pColumn = new QVBoxLayout(pTab);
    pColumn->setContentsMargins(4, 4, 4, 4);
    auto* pBox = new QGroupBox(QStringLiteral("Mini Scan"), pTab);
    auto* pGrid = new QGridLayout(pBox);
    // Labels, units and kMiniScanEditIds are picked by the same loop index, so their orders must
    // match. The set point starts without a unit because its parameter supplies one later.
    const char* const labels[] = {"Size", "Speed", "Bias", "Set Point"};
    const wchar_t* const units[] = {L"m", L"m/s", L"V", L""};
    for (size_t i = 0; i < m_pMiniScanEdits.size(); ++i) {
        // Row 1 is left free: i = 0 goes to row 0, and i = 1, 2, 3 go to rows 2, 3, 4. The
        // resolution fills row 1 and the procedure row 5.
        const int nRow = static_cast<int>(i) + (i > 0 ? 1 : 0);   // the resolution under the size
        pGrid->addWidget(new QLabel(QString::fromUtf8(labels[i]), pBox), nRow, 0);
        auto* pEdit = new CompositeEditControl(pBox);
        pEdit->setMinimumWidth(140);
        pEdit->SetUnit(units[i]);
        pGrid->addWidget(pEdit, nRow, 1);
        // Captured by value below, since the handler runs long after the loop variable is gone.
        const int32_t nID = kMiniScanEditIds[i];
        pEdit->AddValueChangedHandler([this, nID](CompositeEditControl& edit, double dValue) {
            // A value the page sets itself, or one that arrives before the page is loaded, must
            // not be written back to the item.
            if (IsUpdatingControls() || !m_bLoaded)
                return;
            edit.SetValue(dValue);
            CKzoItem* pItem = GetKzoItem();
            if (pItem == nullptr)
                return;
            SSenderInfo sender = GetSender();
            CKzoParam param;
            if (!pItem->GetProperty(nID, param)) {
                // The page keeps what the palette has no parameter for in one of its own.
                CKzoParam made;
                made.m_nID = nID;
                // The new parameter is made from the edit's double; the unit and limits are left
                // as CKzoParam sets them.
                made.m_vtValue = KYVVARIANT(dValue);
                pItem->SetProperty(nID, made, &sender);
            } else if (param.m_vtValue.vt == KYV_R4) {
                // A parameter held as a 4-byte float is written as one, so the edit's double is
                // narrowed here.
                pItem->SetFloatPropertyValue(nID, static_cast<float>(dValue), &sender);
            } else {
                pItem->SetDoublePropertyValue(nID, dValue, &sender);
            }
        });
        m_pMiniScanEdits[i] = pEdit;
    }
    pGrid->addWidget(new QLabel(QStringLiteral("Resolution"), pBox), 1, 0);
    m_pMiniScanResolution = new QComboBox(pBox);
    for (int i = 0; i < kMiniScanResolutions; ++i) {
        const int nSide = 8 << i;
        m_pMiniScanResolution->addItem(QStringLiteral("%1x%1").arg(nSide));
    }
    pGrid->addWidget(m_pMiniScanResolution, 1, 1);
    // Connected after the entries are in, because adding the first entry to an empty combo already
    // moves its current index to 0.
    connect(m_pMiniScanResolution, &QComboBox::currentIndexChanged, this, [this](int nIndex) {
        if (IsUpdatingControls() || !m_bLoaded || nIndex < 0)
            return;
        SSenderInfo sender = GetSender();
        // The item holds the index, not the side: choosing 128x128 stores 4, as 8 << 4 = 128.
        StoreInt(GetKzoItem(), kMiniScanResolution, nIndex, &sender);
    });
    pGrid->addWidget(new QLabel(QStringLiteral("Procedure"), pBox), 5, 0);
    m_pMiniScanProcedure = new QComboBox(pBox);
    m_pMiniScanProcedure->setMinimumWidth(140);
    pGrid->addWidget(m_pMiniScanProcedure, 5, 1);
    // FillMiniScanProcedures clears and refills this combo under the updating flag, so the index
    // changes on the way do not reach the item as choices.
    connect(m_pMiniScanProcedure, &QComboBox::currentIndexChanged, this, [this](int nIndex) {
        if (!IsUpdatingControls())
            OnMiniScanProcedureSelected(nIndex);
    });
    pColumn->addWidget(pBox);
    auto* pNote = new QLabel(QStringLiteral("Choose \"Atomic Manipulation\" and click into the scan area to run "
                                            "the mini scan there."),
                             pTab);
    pNote->setWordWrap(true);
    pColumn->addWidget(pNote);
    pColumn->addStretch(1);
    return pTab;
}

// Brings the control of one parameter in line with the item. The id selects the branch, and an id
// that belongs to no mini scan control changes nothing.
void KzoScanAreaPage::UpdateMiniScanControl(int32_t nID)
{
    // The resolution combo is made after the edits, so a non-null pointer here also means that the
    // edits exist.
    if (m_pMiniScanResolution == nullptr)
        return;
    // The earlier flag is kept and put back at the end, so a call made inside another update does
    // not end that update's protection too soon.
    const bool bUpdating = IsUpdatingControls();
    SetUpdatingControls(true);
    if (nID == kMiniScanResolution) {
        const int nIndex = IntOf(GetKzoItem(), kMiniScanResolution, 0);
        // An index outside the list is shown as the nearest entry: a stored 12 shows as 7, the
        // 1024x1024 entry. The stored value stays as it is.
        m_pMiniScanResolution->setCurrentIndex(std::clamp(nIndex, 0, kMiniScanResolutions - 1));
    } else if (nID == kMiniScanProcedure) {
        FillMiniScanProcedures();
    } else {
        const auto* pEnd = std::end(kMiniScanEditIds);
        const auto* pAt = std::find(std::begin(kMiniScanEditIds), pEnd, nID);
        if (pAt != pEnd) {
            // The distance from the start of the id list is the edit's index: kMiniScanBias is
            // third, which gives edit 2.
            CompositeEditControl& edit = *m_pMiniScanEdits[static_cast<size_t>(pAt - std::begin(kMiniScanEditIds))];
            CKzoParam param;
            if (GetProperty(nID, param)) {
                // The set point takes its unit and limits from its parameter, the size those of the scan size.
                if (nID == kMiniScanSetpoint || nID == kMiniScanSize) {
                    if (param.m_pParamInfo != nullptr)
                        edit.SetDecimals(param.m_pParamInfo->m_nDecimalPoint);
                    // An empty unit is passed on for the set point. For the size it is skipped,
                    // which leaves the unit already shown, at first the "m" from building the tab.
                    if (nID == kMiniScanSetpoint || !param.m_strUnit.empty())
                        edit.SetUnit(param.m_strUnit);
                    // Limits are applied when both ends are given. They go in before the value, as
                    // do the decimals and the unit, so the edit already has them when the value
                    // arrives.
                    if (param.m_vtMin.vt != KYV_EMPTY && param.m_vtMax.vt != KYV_EMPTY)
                        edit.SetMinMax(param.m_vtMin.GetValue<double>(), param.m_vtMax.GetValue<double>());
                }
                edit.SetValue(param.m_vtValue.GetValue<double>());
            }
        }
    }
    SetUpdatingControls(bUpdating);
}

// The base class handles the change first and its result is returned. The set point and the size
// are then refreshed, as theirs are the edits that take limits from the parameter.
int KzoScanAreaPage::OnItemPropertyMinMaxChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender)
{
    const int nResult = KzoItemPropertyPageBase::OnItemPropertyMinMaxChanged(nIdentifier, param, sender);
    if (static_cast<int32_t>(nIdentifier) == kMiniScanSetpoint || static_cast<int32_t>(nIdentifier) == kMiniScanSize)
        UpdateMiniScanControl(static_cast<int32_t>(nIdentifier));
    return nResult;
}

// The item updates its set point parameter first and the edit reads it afterwards; the other way
// round the edit would show the state before the update.
void KzoScanAreaPage::ValidateMiniScanSetpoint()
{
    if (CScanAreaWindowItem* pItem = ScanAreaItem()) {
        SSenderInfo sender = GetSender();
        pItem->UpdateMiniScanSetpoint(&sender);
    }
    UpdateMiniScanControl(kMiniScanSetpoint);
}

// Rebuilds the combo from the procedure spaces of the mini scan type and selects the one whose
// GUID the item stores. It changes the page's state but writes nothing to the item.
void KzoScanAreaPage::FillMiniScanProcedures()
{
    if (m_pMiniScanProcedure == nullptr)
        return;
    const bool bUpdating = IsUpdatingControls();
    SetUpdatingControls(true);
    // The model list and the combo are emptied and filled together, so combo row n is
    // m_miniScanModels[n]. OnMiniScanProcedureSelected relies on this.
    m_miniScanModels.clear();
    m_pMiniScanProcedure->clear();
    for (CKzoModelDiagram* pModel : GetProcedureSpaces()) {
        if (pModel == nullptr || pModel->GetProcedureType() != kMiniScanType)
            continue;
        m_miniScanModels.push_back(pModel);
        m_pMiniScanProcedure->addItem(QString::fromStdWString(pModel->GetSpaceName()));
    }
    // If the stored text yields no GUID, the loop below does not run and the combo shows no
    // selection.
    const std::optional<GUID> stored = platform::GuidFromString(TextOf(GetKzoItem(), kMiniScanProcedure));
    int nSelected = -1;
    for (size_t i = 0; stored && i < m_miniScanModels.size(); ++i) {
        if (m_miniScanModels[i]->GetGUID() == *stored)
            nSelected = static_cast<int>(i);
    }
    m_pMiniScanProcedure->setCurrentIndex(nSelected);
    SetUpdatingControls(bUpdating);
    // The lock covers just the model pointer, which StartMiniScanProcedure may read on another
    // thread. The combo and the list are used outside it.
    std::lock_guard lock(m_threadLock);
    m_pMiniScanModel = nSelected >= 0 ? m_miniScanModels[static_cast<size_t>(nSelected)] : nullptr;
}

// The arguments are not used: whatever changed, the list is filled again and the selection
// checked. The item is written when its stored procedure is not in the new list.
void KzoScanAreaPage::UpdateMiniScanProcedure(CKzoModelDiagram*, int)
{
    if (m_pMiniScanProcedure == nullptr)
        return;
    FillMiniScanProcedures();
    if (m_pMiniScanProcedure->currentIndex() >= 0)
        return;
    // The chosen procedure went (or is no mini scan any more): the first one left, or none.
    const std::wstring strStored = TextOf(GetKzoItem(), kMiniScanProcedure);
    // With no procedure left and none stored there is nothing to correct, so the item is not
    // touched.
    if (m_miniScanModels.empty() && (strStored.empty() || strStored == kNullGuid))
        return;
    const bool bUpdating = IsUpdatingControls();
    SetUpdatingControls(true);
    m_pMiniScanProcedure->setCurrentIndex(m_miniScanModels.empty() ? -1 : 0);
    SetUpdatingControls(bUpdating);
    // Called directly because the combo's handler ignores changes made under the updating flag,
    // and a step from -1 to -1 sends no signal at all.
    OnMiniScanProcedureSelected(m_pMiniScanProcedure->currentIndex());
}

// Keeps a choice in two places: the model pointer for the next start, and the GUID text in the
// item, from which FillMiniScanProcedures finds the model again.
void KzoScanAreaPage::OnMiniScanProcedureSelected(int nIndex)
{
    // An index outside the list, such as -1 for no selection, becomes a null model and is stored
    // as the null GUID.
    CKzoModelDiagram* pModel =
        nIndex >= 0 && nIndex < static_cast<int>(m_miniScanModels.size()) ? m_miniScanModels[static_cast<size_t>(nIndex)]
                                                                          : nullptr;
    {
        // The block ends the lock before the item is written, so that the write and the
        // notifications it sets off do not run under it.
        std::lock_guard lock(m_threadLock);
        m_pMiniScanModel = pModel;
    }
    CKzoItem* pItem = GetKzoItem();
    if (pItem == nullptr)
        return;
    const std::wstring strGuid = pModel != nullptr ? platform::GuidToString(pModel->GetGUID()) : std::wstring(kNullGuid);
    // An unchanged choice ends here, which spares the item a needless property change.
    if (TextOf(pItem, kMiniScanProcedure) == strGuid)
        return;
    SSenderInfo sender = GetSender();
    CKzoParam param;
    if (pItem->GetProperty(kMiniScanProcedure, param)) {
        pItem->SetTextPropertyValue(kMiniScanProcedure, strGuid, &sender);
    } else {
        CKzoParam made;
        made.m_nID = kMiniScanProcedure;
        made.m_vtValue = KYVVARIANT(strGuid);
        pItem->SetProperty(kMiniScanProcedure, made, &sender);
    }
}

// Edit 0 is the size. Speed, bias and set point are left out of the list and so stay editable
// while the mini scan runs.
void KzoScanAreaPage::EnableMiniScanControls()
{
    if (m_pMiniScanResolution == nullptr)
        return;
    const bool bRunning = m_nRunningKind == CLWorkspaces::kKindMiniScan;
    for (QWidget* pWidget : {static_cast<QWidget*>(m_pMiniScanEdits[0]), static_cast<QWidget*>(m_pMiniScanResolution),
                             static_cast<QWidget*>(m_pMiniScanProcedure)})
        pWidget->setEnabled(!bRunning);
}

// Works as a switch: it stops a running mini scan, otherwise it starts the chosen procedure. Both
// arguments are unused; the place comes from the window's tip position. It may be called off the
// user-interface thread, and then hands the stop or start over.
void KzoScanAreaPage::StartMiniScanProcedure(const CTPointF&, SSenderInfo*)
{
    CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    if (pWorkspaces == nullptr || !m_pWindow)
        return;
    if (pWorkspaces->GetExecutionKind() == CLWorkspaces::kKindMiniScan) {
        // A second click ends the mini scan that runs, on the user-interface thread.
        const auto stop = [] {
            CLWorkspaces* p = CLWorkspaces::Peek();
            // The kind is checked again because the mini scan may have ended before this runs;
            // without the check another execution could be stopped instead.
            if (p == nullptr || p->GetExecutionKind() != CLWorkspaces::kKindMiniScan)
                return;
            IExecutionManager* pManager = IExecutionManager::GetInstance();
            // Running actions are asked to stop first. If that fails, the procedure is left
            // running.
            if (pManager != nullptr && pManager->IsActionsRunning() && !pManager->StopActionItems(false))
                return;
            p->StopProcedureExecution(TRUE);
        };
        if (IsOnUiThread())
            stop();
        else
            RunOnUiThread(stop);
        return;
    }
    CKzoModelDiagram* pModel = nullptr;
    {
        std::lock_guard lock(m_threadLock);
        pModel = m_pMiniScanModel;
    }
    if (pModel == nullptr)
        return;
    // The item gets the tip position before the procedure is started, so it is already in place
    // when the run begins.
    const CTPointF tip = m_pWindow->GetTipPosition();
    if (CScanAreaWindowItem* pItem = ScanAreaItem())
        pItem->SetTipPosition(tip.X, tip.Y);
    void* pObject = ExecutionSender();
    // A refused start may ask the user: that happens on the user-interface thread.
    if (IsOnUiThread()) {
        pWorkspaces->ExecuteProcedure(pModel, CLWorkspaces::kKindMiniScan, pObject, FALSE);
        return;
    }
    RunOnUiThread([pModel, pObject] {
        // The workspaces are looked up again, since they may be gone by the time this runs.
        if (CLWorkspaces* p = CLWorkspaces::Peek())
            p->ExecuteProcedure(pModel, CLWorkspaces::kKindMiniScan, pObject, FALSE);
    });
}

}  // namespace App
