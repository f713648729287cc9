#pragma once
// What a Forth command generator asks of the hardware interface it makes lines for: the
// controller's sample frequency and ports, the procedure being compiled, the state flags, the
// background context hooks with their release and notice, the run log, and the lines the
// controller must answer before generation can go on. The hardware interface implements it and
// hands it to every generator it holds; a generator without a host answers as it would without a
// controller (the defaults, no procedure, nothing logged, no answer to a line sent at once).
//
// Threads: the generator's, which is the thread of the hardware-interface operation that asked for
// the lines. The host withdraws itself (SetHost(nullptr)) before it goes.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/LumoAcqData.h"
#include "kzo/model/ModelRecords.h"

class CCtxtHook;

class IGeneratorHost {
public:
    // Hz, while the controller named none.
    static constexpr float kDefaultSampleFrequency = 20000.0f;
    // Nubo sends a longer line cut, never sees its echo and sends it again: no line is longer.
    static constexpr size_t kMaxCommandBytes = 254;

    // The rest of a generation that waits for the controller's reply to one line; the reply is
    // trimmed, empty when none came.
    using Continuation = std::function<void(std::string_view strReply)>;

    // The sample frequency; a stored 0 reads as the default (and is replaced by it).
    virtual float GetSampleFrequency() = 0;
    virtual SLumoHardwarePortSettings GetPortSettings() const = 0;
    // The procedure being compiled or run.
    virtual SProcedureInfo GetProcedureInfo() const = 0;
    virtual bool IsGlobalStateRunning() const = 0;
    // The hardware-space variables are to be defined again on their first configuration.
    virtual bool IsRedefineHSVariable() const = 0;

    // The background hooks in use (the generator's own), null while none is.
    virtual CCtxtHook* GetBgPtgHook() const = 0;
    virtual void SetBgPtgHook(CCtxtHook* pHook) = 0;
    virtual CCtxtHook* GetDriftBgHook() const = 0;
    virtual void SetDriftBgHook(CCtxtHook* pHook) = 0;
    // Frees a hook in use on the controller (when it says it may abort it) and, with bPost, tells
    // the execution manager who left it. Takes the hook's lock.
    virtual void ReleaseContextHook(CCtxtHook* pHook, bool bPost) = 0;
    // Tells the execution manager who took (false) or left (true) a hook; false when nobody listens.
    virtual bool PostHookNotification(std::unique_ptr<SCtxtHookEntry> pEntry, bool bReleased) = 0;

    // A line for the user; LogMessage also writes it to the run log.
    virtual void ShowLog(const std::wstring& strText) = 0;
    virtual void LogMessage(const std::wstring& strText) = 0;

    // A line whose reply decides what the generation makes next (a PTG allocation): the host sends
    // it at once, ahead of every line gathered so far, and resumes the generation with the reply
    // before it returns, on the same thread.
    virtual void SendAtOnce(const std::wstring& strLine, const Continuation& resume) = 0;

protected:
    ~IGeneratorHost() = default;
};
