#pragma once
// The scan page's manipulation: a procedure of the page's group form in callback mode is armed
// by its button, and a click on the scan area (mouse action 5) brings the tip to that point and
// then runs the procedure there. The scan page owns one and forwards its handlers to it.
//
// Threads: every public call on the user-interface thread. The manipulation thread (one at a
// time) calls the window's UpdateTipPosition and waits for the tip move's end or a stop; what it
// then causes on the user-interface thread (the item's tip position, the procedure's start and
// the workspaces' refusals) it posts, and it never waits for that thread.

#include <atomic>
#include <memory>
#include <thread>

#include <QPointer>

#include "app/SAWItemProcGroupRecords.h"
#include "platform/Sync.h"
#include "zam/TGeometry.h"

class QAbstractButton;

namespace App {

class CKzoScanAreaWindow;
class IScanAreaPage;

// The point and the thread of one manipulation.
struct SUMManipProcExe {
    float x = 0.0f;
    float y = 0.0f;
    platform::CriticalSection lock;
    std::jthread thread;   // under lock
    platform::Event evStop{platform::Event::ResetMode::Manual, false};
    platform::Event evCompleted{platform::Event::ResetMode::Manual, false};
    std::atomic<bool> bRunning{false};
};

// The page's holder: the record, the armed button and its form.
struct SManipProcExe {
    SUMManipProcExe record;
    QPointer<QAbstractButton> pButton;
    QPointer<SAWItemProcGroupForm> pForm;
    const void* hFormWnd = nullptr;
    bool bSelectedOnly = false;
};

class CKzoManipulation {
public:
    // Neither is owned; both outlive the manipulation.
    CKzoManipulation(CKzoScanAreaWindow& window, IScanAreaPage& page);
    // Stops the thread and waits for it.
    ~CKzoManipulation();
    CKzoManipulation(const CKzoManipulation&) = delete;
    CKzoManipulation& operator=(const CKzoManipulation&) = delete;

    // The group form's callback: state 0 arms the button (mouse action 5), 1 and 2 disarm it.
    void ExeButtonClickedCB(SAWItemProcGroupForm* pForm, QAbstractButton* pButton, bool bSelectedOnly, EExeType eType,
                            bool& bHandled);
    // A click at the point (physical range coordinates) in mouse action 5.
    void StartManipProcExe(float x, float y);
    void StartMainpProcExeThread();
    // Signals the stop under the record's lock and joins the thread outside it.
    void StopMainpProcExeThread();
    // The page's execution-state handler: the end (state 1) of a tip move (kind 4) that the
    // window started releases the thread.
    void UpdateProcExecCtrls(int nKind, int nState, const void* pSender);
    // The scan-area item's tip position; none does nothing.
    void SetSAWItemTipPosition(const CTPointF* pPoint);

    // The holder, made on first use; null before.
    SManipProcExe* GetHolder() const { return m_pHolder.get(); }
    // What a tip move the window starts names as its sender.
    const void* WindowSender() const;

private:
    // The thread: the tip to the point unless only the procedure runs, then the procedure posted.
    void OnMainpProcExeThread(CTPointF point, bool bSelectedOnly, int nGeneration);
    // On the user-interface thread, posted by the thread: the armed button's procedure.
    void RunArmedProcedure(const CTPointF& point, bool bSetTipFirst);
    SManipProcExe& Holder();

    CKzoScanAreaWindow& m_window;
    IScanAreaPage& m_page;
    std::unique_ptr<SManipProcExe> m_pHolder;
    int m_nActionBefore = 0;   // the mouse action before the manipulation armed
    // Counts clicks and arms: a procedure start posted by an older thread is dropped.
    int m_nGeneration = 0;
    // What the thread posts finds the manipulation through it: expired once it went.
    std::shared_ptr<CKzoManipulation*> m_pSelf;
};

}  // namespace App
