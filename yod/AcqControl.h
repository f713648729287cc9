#pragma once
// Where the communication layer hands every received packet and message: each goes to a
// dispatcher of the current hardware run, or is freed when there is none. The execution object
// owns the dispatchers and sets and clears them here under the lock, so a post never reaches a
// dispatcher that is being deleted.
//
// Threads: the posts on the receivers' and link servers' threads, and on dispatcher threads
// (an item's completion may post a notification); Start, Stop and the setters on the execution
// thread. Start and Stop start and stop the dispatchers outside the lock: a dispatcher thread
// that posts while its run stops is never waited for by a thread that holds the lock it needs.

#include <memory>
#include <utility>

#include "hix/link/AcqControl.h"
#include "platform/Sync.h"

class CDispatcherPair;
class CExtAppDataDispatcher;

class CAcqControl : public IAcqControl {
public:
    CAcqControl() = default;
    ~CAcqControl() override;
    CAcqControl(const CAcqControl&) = delete;
    CAcqControl& operator=(const CAcqControl&) = delete;

    void PostAcqData(std::unique_ptr<tagSLumoAcqDataEx> pData) override;
    void PostExtAppMessage(std::unique_ptr<tagSCommData> pMessage) override;
    void PostNotification(std::unique_ptr<tagSLumoAcqDataEx> pNotification) override;

    // The external-application dispatcher, then the pair (notifications, then data).
    void Start();
    // The external-application dispatcher, then the pair (data, then notifications); each flushes.
    void Stop();

    // Neither is owned; the owner clears its pointer here before deleting the dispatcher.
    void SetDispatcherPair(CDispatcherPair* pPair);
    void SetExtAppDispatcher(CExtAppDataDispatcher* pDispatcher);

private:
    // The current pointers, read under the lock; the dispatchers are then called without it.
    std::pair<CDispatcherPair*, CExtAppDataDispatcher*> Dispatchers();

    platform::CriticalSection m_csLock;                      // the two pointers, held for every post
    CDispatcherPair* m_pDispatcherPair = nullptr;            // the current run's, or null
    CExtAppDataDispatcher* m_pExtAppDispatcher = nullptr;    // the current run's, or null
};
