/*
 * Plays the main form for tests: each callback notes its name, a text and a number through Record,
 * then returns what the test has set where a result is due. Record also remembers whether a call
 * came from outside the user-interface thread and wakes the threads waiting in WaitForCalls. The
 * mutex guards the call list, the thread flag and the file name, so callbacks may come from any
 * thread.
 */
#include "app/tests/support/RecordingMainForm.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "app/KzoModelDiagram.h"
#include "kzo/model/ModelRecords.h"
#include "platform/Text.h"

namespace App {

std::vector<RecordingMainForm::SCall> RecordingMainForm::Calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void RecordingMainForm::ClearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

// Waits until the list holds n calls in total, not n new ones, so ClearCalls has to come first to
// count afresh. False means the deadline passed with fewer.
bool RecordingMainForm::WaitForCalls(size_t n, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_mutex);
    while (m_calls.size() < n) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (std::this_thread::get_id() == m_uiThread) {
            // A wait on the user-interface thread must keep its events running, as the awaited
            // calls may be queued there. The lock is let go meanwhile because Record needs it.
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            lock.lock();
        } else {
            // Other threads can sleep; Record wakes them, and the loop then checks the count and
            // the deadline again.
            m_cv.wait_until(lock, deadline, [&] { return m_calls.size() >= n; });
        }
    }
    return true;
}

bool RecordingMainForm::AllOnUiThread() const
{
    // One call from another thread settles the answer for good, as ClearCalls does not reset the
    // flag.
    std::lock_guard lock(m_mutex);
    return !m_bOffThread;
}

void RecordingMainForm::RefreshPaletteEntry(CKzoItemInfo* pInfo)
{
    Record("RefreshPaletteEntry", {}, reinterpret_cast<intptr_t>(pInfo));
}

void RecordingMainForm::OnControllerAddressSet(intptr_t nReady)
{
    // The hook runs before the call is recorded, so a test that waits for the record finds the
    // hook's work done.
    if (onControllerAddressSet)
        onControllerAddressSet();
    Record("OnControllerAddressSet", {}, nReady);
}

void RecordingMainForm::OnProcedureExecutionStart()
{
    if (onProcedureExecutionStart)
        onProcedureExecutionStart();
    Record("OnProcedureExecutionStart");
}

void RecordingMainForm::ShowVersionConflict(const SLumoVersionConflictInfo& conflict)
{
    Record("ShowVersionConflict", conflict.m_strMessage);
}

BOOL RecordingMainForm::OpenIhlFile(const std::wstring& strPath, BOOL bNew, BOOL bPersistence, BOOL bSetName)
{
    // The switches are packed as bits: new is 1, persistence 2, set name 4. A new file that also
    // sets the name is recorded as 5.
    Record("OpenIhlFile", strPath, (bNew ? 1 : 0) | (bPersistence ? 2 : 0) | (bSetName ? 4 : 0));
    return openResult;
}

BOOL RecordingMainForm::SaveAllItems(const std::wstring& strPath, BOOL bModel, BOOL bPersistence)
{
    Record("SaveAllItems", strPath, (bModel ? 1 : 0) | (bPersistence ? 2 : 0));
    return saveResult;
}

bool RecordingMainForm::InvokeOnProcedureManipulationExternalCmdCallBack(int nCommand,
                                                                         const std::vector<std::wstring>& tokens,
                                                                         std::wstring& strError)
{
    std::wstring strJoined;
    // Tokens are joined with single blanks, so "a" and "b" are recorded as "a b".
    for (const std::wstring& token : tokens)
        strJoined += (strJoined.empty() ? L"" : L" ") + token;
    Record("InvokeOnProcedureManipulationExternalCmdCallBack", strJoined, nCommand);
    // The caller's error text is touched only when the set result is a failure.
    if (!externalCmdResult)
        strError = externalCmdError;
    return externalCmdResult;
}

void RecordingMainForm::ShowProcedureSpaceForm(CKzoModelDiagram* pDiagram, bool bFloating)
{
    // A null diagram is recorded with an empty text.
    Record("ShowProcedureSpaceForm", pDiagram ? pDiagram->GetTitle() : std::wstring(), bFloating ? 1 : 0);
}

void RecordingMainForm::SetSpaceValidity(CKzoModelDiagram* pDiagram, bool bValid)
{
    Record("SetSpaceValidity", pDiagram ? pDiagram->GetSpaceName() : std::wstring(), bValid ? 1 : 0);
}

void RecordingMainForm::SetIHLFileName(const std::wstring& strPath)
{
    {
        // The lock ends with this block because Record takes the same mutex itself.
        std::lock_guard lock(m_mutex);
        m_strIHLFileName = strPath;
    }
    Record("SetIHLFileName", strPath);
}

std::wstring RecordingMainForm::GetIHLFileName() const
{
    std::lock_guard lock(m_mutex);
    return m_strIHLFileName;
}

void RecordingMainForm::Record(const char* pszName, std::wstring_view text, intptr_t nValue)
{
    std::lock_guard lock(m_mutex);
    if (std::this_thread::get_id() != m_uiThread)
        m_bOffThread = true;
    // The text is copied, since the view may refer to a string that ends with the call.
    m_calls.push_back({pszName, std::wstring(text), nValue});
    m_cv.notify_all();
}

}  // namespace App
