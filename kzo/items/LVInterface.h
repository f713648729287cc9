#pragma once
// Drives one LabVIEW virtual instrument (VI) through the automation layer: opens it, writes and
// reads its controls, runs it and closes it. An object is created, used and destroyed on one
// thread. Every operation gives false when LabVIEW is missing or a call fails.

#include <cstdint>
#include <memory>
#include <string>

#include "kzo/items/Automation.h"

class CLVInterface {
public:
    CLVInterface() = default;
    virtual ~CLVInterface();
    // A copy shares both references.
    CLVInterface(const CLVInterface&) = default;
    CLVInterface& operator=(const CLVInterface&) = default;

    void SetVIPath(const std::wstring& strPath) { m_strVIPath = strPath; }
    std::wstring GetVIPath() const { return m_strVIPath; }

    bool OpenVI();
    // With async 0 the VI has run to its end when the call returns.
    bool RunVI(short nAsync);
    bool SetControlValue(const wchar_t* pszName, CAutomationValue value);
    bool GetControlValue(const wchar_t* pszName, CAutomationValue& value);
    // The VI reference is released only when LabVIEW took the close.
    bool CloseVI();
    bool CloseLV();

    bool HasApplication() const { return m_pApplication != nullptr; }
    bool HasVI() const { return m_pVI != nullptr; }

private:
    static bool Call(IAutomationObject* pObject, int32_t nDispID, std::initializer_list<CAutomationValue> args,
                     CAutomationValue& result);

    std::shared_ptr<IAutomationObject> m_pApplication;
    std::shared_ptr<IAutomationObject> m_pVI;
    std::wstring m_strVIPath;
};
