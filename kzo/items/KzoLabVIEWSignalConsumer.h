#pragma once
// The worker of a LabVIEW item: every LabVIEW call of the item happens on this consumer's
// thread, in the order the signals and run requests were queued. Without LabVIEW the signals
// are dropped, but every run request is still answered so that no procedure waits for ever.

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "kzo/items/KzoSignalConsumer.h"

class CExcite;
class CExternalLabVIEWItem;
class CLVInterface;

class CKzoLabVIEWSignalConsumer : public CKzoSignalConsumer {
public:
    // The text of the signal that carries a run request.
    static constexpr const wchar_t* kRunVIText = L"RunVI";

    explicit CKzoLabVIEWSignalConsumer(CExternalLabVIEWItem* pOwner);
    ~CKzoLabVIEWSignalConsumer() override;

    // Takes effect at the next check, on the worker.
    void SetVIFileName(const std::wstring& strName);
    // One request to run the VI, served when the next signal's turn comes.
    void AddActivateItem(CExcite* pExcite);

    // Whether the signal only carries a run request.
    static bool IsRunVISignal(const tagSSignal& signal);

protected:
    void OnStart() override;
    void OnStop() override;
    void ProcessSignal(std::shared_ptr<tagSSignal> pSignal) override;

private:
    // Reopens when the activation asked for another VI than the open one.
    void CheckFileNameChange();
    CExcite* TakeActivateItem();
    void ServeActivation(CExcite* pExcite);
    void WriteControls(const tagSSignal& signal);
    void NotifyCompletion(CExcite* pExcite);

    std::unique_ptr<CLVInterface> m_pLV;   // the worker's; null without LabVIEW
    std::wstring m_strVIFileName;          // guarded by m_mutexActivation
    std::deque<CExcite*> m_activations;    // not owned; guarded by m_mutexActivation
    std::mutex m_mutexActivation;
    CExternalLabVIEWItem* m_pOwner;        // not owned
    bool m_bNotAvailableLogged = false;    // the worker's
};
