#pragma once
// An automation server for tests that stands in for LabVIEW: every object creation and method
// call is recorded in one ordered list with its arguments; calls succeed unless the test made a
// method id fail. The application object answers 2004 with a new VI object.

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kzo/items/Automation.h"

class CRecordingAutomationServer : public IAutomationServer,
                                   public std::enable_shared_from_this<CRecordingAutomationServer> {
public:
    struct SCall {
        std::wstring strObject;   // the kind the object was made as; "VI" for one from 2004
        int32_t nDispID = 0;      // 0 for a creation
        std::vector<CAutomationValue> args;
    };

    std::shared_ptr<IAutomationObject> CreateObject(std::wstring_view strProgID) override
    {
        Record({std::wstring(strProgID), 0, {}});
        return std::make_shared<CObject>(shared_from_this(), std::wstring(strProgID));
    }

    void FailMethod(int32_t nDispID)
    {
        std::lock_guard lock(m_mutex);
        m_failing.insert(nDispID);
    }
    std::vector<SCall> Calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Method calls only, as "object:id".
    std::vector<std::wstring> Methods() const
    {
        std::vector<std::wstring> out;
        for (const SCall& call : Calls())
            if (call.nDispID != 0)
                out.push_back(call.strObject + L":" + std::to_wstring(call.nDispID));
        return out;
    }
    // The arguments of every 1014 call, in order.
    std::vector<std::vector<CAutomationValue>> ControlWrites() const
    {
        std::vector<std::vector<CAutomationValue>> out;
        for (const SCall& call : Calls())
            if (call.nDispID == 1014)
                out.push_back(call.args);
        return out;
    }
    size_t Count(int32_t nDispID) const
    {
        size_t n = 0;
        for (const SCall& call : Calls())
            n += call.nDispID == nDispID ? 1 : 0;
        return n;
    }

private:
    class CObject : public IAutomationObject {
    public:
        CObject(std::shared_ptr<CRecordingAutomationServer> pServer, std::wstring strKind)
            : m_pServer(std::move(pServer)), m_strKind(std::move(strKind))
        {
        }
        bool Invoke(int32_t nDispID, std::span<const CAutomationValue> args, CAutomationValue& result) override
        {
            m_pServer->Record({m_strKind, nDispID, std::vector<CAutomationValue>(args.begin(), args.end())});
            if (m_pServer->Fails(nDispID))
                return false;
            if (nDispID == 2004)
                result = std::shared_ptr<IAutomationObject>(std::make_shared<CObject>(m_pServer, L"VI"));
            return true;
        }

    private:
        std::shared_ptr<CRecordingAutomationServer> m_pServer;
        std::wstring m_strKind;
    };

    void Record(SCall call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    bool Fails(int32_t nDispID) const
    {
        std::lock_guard lock(m_mutex);
        return m_failing.count(nDispID) != 0;
    }

    mutable std::mutex m_mutex;
    std::vector<SCall> m_calls;
    std::set<int32_t> m_failing;
};

// Registers the server for one scope and restores the default afterwards.
struct SAutomationServerScope {
    std::shared_ptr<CRecordingAutomationServer> pServer = std::make_shared<CRecordingAutomationServer>();
    SAutomationServerScope() { CAutomation::RegisterServer(pServer); }
    ~SAutomationServerScope() { CAutomation::RegisterServer(nullptr); }
};
