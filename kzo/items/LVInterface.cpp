/*
 * Turns VI operations into numbered automation calls on two references: the application, created
 * once and reused, and the VI it hands out. OpenVI has to obtain the VI before the control, run
 * and close calls can do anything, because Call refuses a null object. A failed close or quit
 * keeps its references, so it can be tried again.
 */
#include "kzo/items/LVInterface.h"

#include <vector>

namespace {

constexpr int32_t kLVGetVIReference = 2004;
constexpr int32_t kLVQuit = 2013;
constexpr int32_t kLVFrontPanelOpen = 1080;
constexpr int32_t kLVGetControlValue = 1013;
constexpr int32_t kLVSetControlValue = 1014;
constexpr int32_t kLVRun = 1017;
constexpr int32_t kLVCloseFrontPanel = 1061;

}  // namespace

CLVInterface::~CLVInterface()
{
    // The VI is released before the application that handed it out. This only drops references;
    // closing the panel and quitting LabVIEW are left to CloseVI and CloseLV.
    m_pVI.reset();
    m_pApplication.reset();
}

bool CLVInterface::Call(IAutomationObject* pObject, int32_t nDispID, std::initializer_list<CAutomationValue> args,
                        CAutomationValue& result)
{
    if (pObject == nullptr)
        return false;
    const std::vector<CAutomationValue> arguments(args);
    return pObject->Invoke(nDispID, arguments, result);
}

bool CLVInterface::OpenVI()
{
    if (!m_pApplication)
        m_pApplication = CAutomation::CreateObject(L"LabVIEW.Application");
    if (!m_pApplication)
        return false;
    if (!m_pVI)
        m_pVI = CAutomation::CreateObject(L"LabVIEW.VirtualInstrument");
    CAutomationValue reference;
    if (!Call(m_pApplication.get(), kLVGetVIReference, {m_strVIPath, std::wstring(), false, int32_t{0}}, reference)) {
        // No stale object may stand for a VI that LabVIEW did not open.
        m_pVI.reset();
        return false;
    }
    auto* pVI = std::get_if<std::shared_ptr<IAutomationObject>>(&reference);
    // A reply that holds no object gives null here, which also replaces the object created above,
    // and the open counts as failed.
    m_pVI = pVI != nullptr ? *pVI : nullptr;
    if (!m_pVI)
        return false;
    CAutomationValue ignored;
    return Call(m_pVI.get(), kLVFrontPanelOpen, {true, int32_t{1}}, ignored);
}

bool CLVInterface::RunVI(short nAsync)
{
    CAutomationValue ignored;
    return Call(m_pVI.get(), kLVRun, {nAsync != 0}, ignored);
}

bool CLVInterface::SetControlValue(const wchar_t* pszName, CAutomationValue value)
{
    CAutomationValue ignored;
    const bool bDone = Call(m_pVI.get(), kLVSetControlValue, {std::wstring(pszName != nullptr ? pszName : L""),
                                                               std::move(value)}, ignored);
    return bDone;
}

bool CLVInterface::GetControlValue(const wchar_t* pszName, CAutomationValue& value)
{
    CAutomationValue result;
    // On failure the caller's value stays as it was.
    if (!Call(m_pVI.get(), kLVGetControlValue, {std::wstring(pszName != nullptr ? pszName : L"")}, result))
        return false;
    value = std::move(result);
    return true;
}

bool CLVInterface::CloseVI()
{
    CAutomationValue ignored;
    if (!Call(m_pVI.get(), kLVCloseFrontPanel, {}, ignored))
        return false;
    m_pVI.reset();
    return true;
}

bool CLVInterface::CloseLV()
{
    CAutomationValue ignored;
    if (!Call(m_pApplication.get(), kLVQuit, {}, ignored))
        return false;
    // Both references go after a quit, so HasApplication turns false and the next OpenVI creates a
    // new application object.
    m_pApplication.reset();
    m_pVI.reset();
    return true;
}
