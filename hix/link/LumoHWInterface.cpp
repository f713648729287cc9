#include "hix/link/LumoHWInterface.h"

#include <cstring>

#include "nubo/Nubo.h"
#include "platform/Text.h"

CLumoHWInterface::CLumoHWInterface()
{
    m_HardwareInfo.m_strFirmwareVersion = L"5";
    init_sharc_lib();
}

CLumoHWInterface::~CLumoHWInterface()
{
    m_bStopThread = true;
    m_hStopEvent.Set();
    if (m_hConnectionThread.joinable())
        m_hConnectionThread.join();
    shutdown_sharc_lib();
}

bool CLumoHWInterface::SetSharcIP(const char* pszAddress, int bAssignAddress)
{
    if (pszAddress == nullptr)
        return false;
    const size_t length = std::strlen(pszAddress);
    if (length >= kControllerIPSize)
        return false;
    {
        std::lock_guard lock(m_mutexRecords);
        m_szControllerIP.fill('\0');
        std::memcpy(m_szControllerIP.data(), pszAddress, length);
    }
    m_bAssignAddress = bAssignAddress;
    return true;
}

std::wstring CLumoHWInterface::GetSharcIP() const
{
    std::lock_guard lock(m_mutexRecords);
    return platform::FromWindows1252(m_szControllerIP.data());
}

void CLumoHWInterface::SetPortSettings(const SLumoHardwarePortSettings& settings)
{
    std::lock_guard lock(m_mutexRecords);
    m_PortSettings = settings;
}

SLumoHardwarePortSettings CLumoHWInterface::GetPortSettings() const
{
    std::lock_guard lock(m_mutexRecords);
    return m_PortSettings;
}

float CLumoHWInterface::GetSampleFrequency()
{
    float fStored = 0.0f;
    // Tick counts are divided by it: a 0 from the controller must never reach a caller.
    m_fSampleFrequency.compare_exchange_strong(fStored, kDefaultSampleFrequency);
    return m_fSampleFrequency.load();
}

SLumoHardwareInfo CLumoHWInterface::GetHardwareInfo() const
{
    std::lock_guard lock(m_mutexRecords);
    return m_HardwareInfo;
}

std::wstring CLumoHWInterface::GetFirmwareVersion() const
{
    std::lock_guard lock(m_mutexRecords);
    return m_HardwareInfo.m_strFirmwareVersion;
}

SProcedureInfo CLumoHWInterface::GetProcedureInfo() const
{
    std::lock_guard lock(m_mutexRecords);
    return m_ProcedureInfo;
}

void CLumoHWInterface::SetProcedureInfo(const SProcedureInfo& info)
{
    std::lock_guard lock(m_mutexRecords);
    m_ProcedureInfo = info;
}

GUID CLumoHWInterface::GetIHLGuid() const
{
    std::lock_guard lock(m_mutexRecords);
    return m_IHLGuid;
}

void CLumoHWInterface::SetIHLGuid(const GUID& guid)
{
    std::lock_guard lock(m_mutexRecords);
    m_IHLGuid = guid;
}
