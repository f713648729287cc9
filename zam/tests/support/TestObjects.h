#pragma once
// Diagram objects and listeners for tests: they write what happens to them into a shared log,
// refuse removal on demand and can remove children through RemoveChildObjectNow.

#include <string>
#include <vector>

#include "zam/TDEvent.h"
#include "zam/TDGroupObject.h"
#include "zam/TDUIHandler.h"
#include "zam/TEventTarget.h"

using CTestLog = std::vector<std::string>;

// A handler that logs OnRemoveUserData as "remove <name>".
class CLoggingHandler : public CTDUIHandler {
public:
    explicit CLoggingHandler(CTestLog& log) : m_log(log) {}
    void OnRemoveUserData(void* data, const wchar_t* name) override;
    bool HasUserDataMap() const { return m_pUserData != nullptr; }

    std::vector<void*> m_removedValues;

private:
    CTestLog& m_log;
};

// A group that logs its removal hooks, OnAdd, OnRemoveUserData and its destruction as
// "<name>: <hook>", and whose answers the test sets.
class CLoggingObject : public CTDGroupObject {
public:
    CLoggingObject(std::string name, CTestLog& log) : m_name(std::move(name)), m_log(log) {}
    ~CLoggingObject() override;

    int CanRemove() override;
    int CanRemoveChildObject(CTDObject* obj) override;
    void OnRemoveChildObject(CTDObject* obj) override;
    int RemoveChildObject(CTDObject* obj, int flag) override;
    int OnRemove() override;
    int OnAdd() override;
    void OnRemoveUserData(void* data, const wchar_t* name) override;

    int m_nCanRemove = 1;
    int m_nCanRemoveChild = 1;
    int m_nOnRemove = 1;
    bool m_bRemoveNow = false;   // RemoveChildObject removes through RemoveChildObjectNow
    bool* m_pDestroyed = nullptr;   // set when the object is destroyed

private:
    void Log(const std::string& what) { m_log.push_back(m_name + ": " + what); }

    std::string m_name;
    CTestLog& m_log;
};

// Records every mutation event that reaches it.
class CMutationRecorder : public CTEventListener {
public:
    struct SRecord {
        const wchar_t* pszType = nullptr;
        void* pRelatedNode = nullptr;
        int nAttrChange = 0;
        CTEventTarget* pTarget = nullptr;
    };

    explicit CMutationRecorder(CTestLog* log = nullptr) : m_pLog(log) {}
    int HandleEvent(CTEvent& event) override;

    std::vector<SRecord> m_records;

private:
    CTestLog* m_pLog;   // when given, "event <type>" is logged as well
};
