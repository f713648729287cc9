/*
 * Runs a procedure at a clicked point in three steps: ExeButtonClickedCB records the button and
 * its form in the holder, StartManipProcExe stores the point and starts a thread, and that thread
 * posts RunArmedProcedure back to the user-interface thread. In between, the thread sleeps on two
 * events set from the user-interface thread, evCompleted by UpdateProcExecCtrls and evStop by
 * StopMainpProcExeThread. Each arm, disarm or click first joins the old thread and then raises
 * m_nGeneration, so a start it had already queued no longer matches and does nothing.
 */
#include "app/Manipulation.h"

#include <utility>

#include <QAbstractButton>

#include "app/KzoItemObject.h"
#include "app/LWorkspaces.h"
#include "app/SAWItemProcGroupForm.h"
#include "app/ScanAreaPageInterface.h"
#include "app/ScanAreaWindow.h"
#include "app/UiHandOff.h"
#include "kzo/items/ScanAreaWindowItem.h"

namespace App {

CKzoManipulation::CKzoManipulation(CKzoScanAreaWindow& window, IScanAreaPage& page)
    : m_window(window), m_page(page), m_pSelf(std::make_shared<CKzoManipulation*>(this))
{
}

CKzoManipulation::~CKzoManipulation()
{
    // A start still in the dispatcher's queue when this object goes then locks its weak pointer to
    // null and is dropped.
    m_pSelf.reset();
    StopMainpProcExeThread();
}

SManipProcExe& CKzoManipulation::Holder()
{
    if (!m_pHolder)
        m_pHolder = std::make_unique<SManipProcExe>();
    return *m_pHolder;
}

const void* CKzoManipulation::WindowSender() const
{
    // Converted to QWidget* before it becomes void*, because a base's address can differ from the
    // object's own. UpdateProcExecCtrls compares bare addresses, so a sender must be made by the
    // same conversion.
    return static_cast<const QWidget*>(&m_window);
}

void CKzoManipulation::ExeButtonClickedCB(SAWItemProcGroupForm* pForm, QAbstractButton* pButton, bool bSelectedOnly,
                                          EExeType eType, bool& bHandled)
{
    SManipProcExe& holder = Holder();
    StopMainpProcExeThread();
    ++m_nGeneration;
    if (eType == kExeStart) {
        holder.pButton = pButton;
        holder.pForm = pForm;
        holder.hFormWnd = pForm != nullptr ? static_cast<const QWidget*>(pForm) : nullptr;
        holder.bSelectedOnly = bSelectedOnly;
        bHandled = true;
        const int nAction = m_window.GetMouseAction();
        // Arming again keeps the action from before the first arm: with action 2 at first, a
        // second arm that reads 5 leaves 2 stored, and the disarm goes back to 2.
        if (nAction != CKzoScanAreaWindow::kProcedureAtPoint)
            m_nActionBefore = nAction;
        m_page.CheckMouseActionButton(CKzoScanAreaWindow::kMoveTip);
        m_window.MouseActionChanged(CKzoScanAreaWindow::kProcedureAtPoint);
    } else if (eType == kExeEnded || eType == kExeStopRequested) {
        holder.pButton = nullptr;
        holder.pForm = nullptr;
        holder.hFormWnd = nullptr;
        m_page.CheckMouseActionButton(m_nActionBefore);
        m_window.MouseActionChanged(m_nActionBefore);
    }
}

void CKzoManipulation::StartManipProcExe(float x, float y)
{
    SManipProcExe& holder = Holder();
    // Joined before the point and the events change, since the old thread may still be waiting on
    // them. An end of tip move left over from the last click would otherwise release the new wait
    // at once.
    StopMainpProcExeThread();
    ++m_nGeneration;
    holder.record.x = x;
    holder.record.y = y;
    holder.record.evStop.Reset();
    holder.record.evCompleted.Reset();
    StartMainpProcExeThread();
}

void CKzoManipulation::StartMainpProcExeThread()
{
    SManipProcExe& holder = Holder();
    SUMManipProcExe& record = holder.record;
    std::jthread finished;
    {
        platform::CriticalSection::Lock lock(record.lock);
        finished = std::move(record.thread);
        // Set before the thread exists; set afterwards, it could overwrite the false that a quick
        // thread writes when it ends.
        record.bRunning = true;
        record.thread = std::jthread([this, point = CTPointF(record.x, record.y), bSelectedOnly = holder.bSelectedOnly,
                                      nGeneration = m_nGeneration] { OnMainpProcExeThread(point, bSelectedOnly, nGeneration); });
    }
    // A thread still held here has ended: its join does not wait.
    if (finished.joinable())
        finished.join();
}

void CKzoManipulation::StopMainpProcExeThread()
{
    if (!m_pHolder)
        return;
    SUMManipProcExe& record = m_pHolder->record;
    std::jthread thread;
    {
        platform::CriticalSection::Lock lock(record.lock);
        if (record.thread.joinable() && record.bRunning)
            record.evStop.Set();
        // Once moved out, record.thread is no longer joinable, so UpdateProcExecCtrls ignores a
        // late end of tip move and a second stop finds nothing to join.
        thread = std::move(record.thread);
    }
    // Joined outside the lock; the thread never waits for this one.
    if (thread.joinable())
        thread.join();
    // Clears a stop that the thread did not consume because it was already past its wait.
    record.evStop.Reset();
}

void CKzoManipulation::UpdateProcExecCtrls(int nKind, int nState, const void* pSender)
{
    if (!m_pHolder || nKind != CLWorkspaces::kKindTipMove || nState != 1 || pSender != WindowSender())
        return;
    SUMManipProcExe& record = m_pHolder->record;
    platform::CriticalSection::Lock lock(record.lock);
    if (record.thread.joinable())
        record.evCompleted.Set();
}

void CKzoManipulation::OnMainpProcExeThread(CTPointF point, bool bSelectedOnly, int nGeneration)
{
    SUMManipProcExe& record = m_pHolder->record;
    if (!bSelectedOnly) {
        // evCompleted is a manual-reset event, so a move that ends before the wait below begins is
        // not missed.
        m_window.UpdateTipPosition(point, 0);
        if (platform::WaitAny({&record.evStop, &record.evCompleted}, platform::kInfinite) == 0) {
            record.evStop.Reset();
            record.bRunning = false;
            return;
        }
        record.evCompleted.Reset();
    }
    // Through the dispatcher, never Qt's own queue, so that every hand-over is one the thread
    // checker follows.
    RunOnUiThread([pSelf = std::weak_ptr<CKzoManipulation*>(m_pSelf), point, bSelectedOnly, nGeneration] {
        if (const std::shared_ptr<CKzoManipulation*> pLive = pSelf.lock(); pLive && (*pLive)->m_nGeneration == nGeneration)
            (*pLive)->RunArmedProcedure(point, bSelectedOnly);
    });
    record.bRunning = false;
}

void CKzoManipulation::RunArmedProcedure(const CTPointF& point, bool bSetTipFirst)
{
    if (bSetTipFirst)
        SetSAWItemTipPosition(&point);
    // Both are QPointers, which turn null when the form or the button is destroyed between the
    // click and this call.
    SAWItemProcGroupForm* pForm = m_pHolder->pForm;
    QAbstractButton* pButton = m_pHolder->pButton;
    CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    if (pForm == nullptr || pButton == nullptr || pWorkspaces == nullptr)
        return;
    CKzoModelDiagram* pModel = pForm->GetSelectedProcModel(pButton);
    if (pModel == nullptr)
        return;
    SProcExeInitiarorParam* pInitiator = pForm->NewInitiator(pButton);
    // The initiator is freed here only when the start is refused; after a successful start this
    // method leaves it alone.
    if (!pWorkspaces->ExecuteProcedure(pModel, CLWorkspaces::kKindProcedureGroup, pInitiator, FALSE))
        pForm->FreeInitiator(pInitiator);
}

void CKzoManipulation::SetSAWItemTipPosition(const CTPointF* pPoint)
{
    if (pPoint == nullptr)
        return;
    CKzoItemObject* pObject = m_window.GetItemObject();
    auto* pItem = pObject != nullptr ? dynamic_cast<CScanAreaWindowItem*>(pObject->GetItem()) : nullptr;
    if (pItem != nullptr)
        pItem->SetTipPosition(pPoint->X, pPoint->Y);
}

}  // namespace App
