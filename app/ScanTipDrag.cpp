// The tip object's drag thread: it moves the real tip to the newest drag position, one tip move
// at a time, and learns of each move's end from the notifier to the user interface.

#include <utility>

#include "app/LWorkspaces.h"
#include "app/ScanAreaObjects.h"
#include "app/ScanAreaWindow.h"
#include "app/UINotify.h"

namespace App {

CScanTipObject::~CScanTipObject()
{
    StopTipDrag();
}

void CScanTipObject::StopTipDrag()
{
    std::jthread thread;
    {
        platform::CriticalSection::Lock lock(m_lock);
        m_evStop.Set();
        thread = std::move(m_thread);
    }
    // Joined outside the lock: the thread takes it on its way out.
    if (thread.joinable())
        thread.join();
    platform::CriticalSection::Lock lock(m_lock);
    m_bThreadActive = false;
    m_evStop.Reset();
}

bool CScanTipObject::IsTipDragThreadActive()
{
    platform::CriticalSection::Lock lock(m_lock);
    return m_bThreadActive;
}

void CScanTipObject::OnStartDrag()
{
    AddTipDragPoint(GetDragPosition());
}

BOOL CScanTipObject::OnDrag()
{
    if (m_nUIState != kStateDragging)
        return TRUE;
    // The thread decides "no further point" under this lock too, so a point either reaches the
    // running thread or makes a new one.
    platform::CriticalSection::Lock lock(m_lock);
    if (!m_bThreadActive)
        StartTipDragThreadLocked();
    m_incomingPoints.push_back(m_ptDragPosition);
    return FALSE;
}

void CScanTipObject::AddTipDragPoint(const CTPointF& point)
{
    platform::CriticalSection::Lock lock(m_lock);
    m_incomingPoints.push_back(point);
}

void CScanTipObject::StartTipDragThreadLocked()
{
    CKzoScanAreaWindow* pWindow = dynamic_cast<CKzoScanAreaWindow*>(FindWindow());
    if (pWindow == nullptr)
        return;
    m_bThreadActive = true;
    // The thread that decided to end may still be leaving: the new one joins it first, so the
    // user-interface thread never waits for it.
    std::jthread previous = std::move(m_thread);
    m_thread = std::jthread(
        [this, pWindow](std::jthread before) { TipDragPointUpdateThread(std::move(before), pWindow); },
        std::move(previous));
}

void CScanTipObject::TipDragPointUpdateThread(std::jthread previous, CKzoScanAreaWindow* pWindow)
{
    if (previous.joinable())
        previous.join();
    TipDragPointUpdate(pWindow);
}

void CScanTipObject::TipDragPointUpdate(CKzoScanAreaWindow* pWindow)
{
    m_nRunState = kRunLooping;
    CUINotify* pNotify = CUINotify::GetInstance();
    if (pNotify != nullptr)
        pNotify->AddListener(&CScanTipObject::OnTipDragProcExeCompletedNofityCB, this, CUINotify::kProcedureStopped,
                             false);
    int nState = kRunLooping;
    while (nState == kRunLooping) {
        if (!m_pendingPoints.empty()) {
            // Only the end of the move started here counts.
            m_evCompleted.Reset();
            pWindow->UpdateTipPosition(m_pendingPoints.back(), 0);
            if (platform::WaitAny({&m_evStop, &m_evCompleted}, platform::kInfinite) == 0) {
                m_evStop.Reset();
                nState = kRunStopped;
            } else {
                m_evCompleted.Reset();
            }
        }
        m_pendingPoints.clear();
        bool bNoFurtherPoint = false;
        {
            platform::CriticalSection::Lock lock(m_lock);
            if (nState != kRunLooping) {
                m_bThreadActive = false;
            } else if (!m_incomingPoints.empty()) {
                m_pendingPoints.swap(m_incomingPoints);
            } else {
                nState = kRunNoFurtherPoint;
                m_bThreadActive = false;
                bNoFurtherPoint = true;
            }
        }
        m_nRunState = nState;
        if (bNoFurtherPoint && m_noFurtherPointHook)
            m_noFurtherPointHook();
    }
    if (pNotify != nullptr)
        pNotify->RemoveListener(&CScanTipObject::OnTipDragProcExeCompletedNofityCB, this, CUINotify::kProcedureStopped);
    m_nRunState = kRunStopped;
}

void CScanTipObject::OnTipDragProcExeCompletedNofityCB(void* pUser, int, va_list)
{
    const CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    if (pUser == nullptr || pWorkspaces == nullptr || pWorkspaces->GetExecutionKind() != CLWorkspaces::kKindTipMove)
        return;
    static_cast<CScanTipObject*>(pUser)->m_evCompleted.Set();
}

}  // namespace App
