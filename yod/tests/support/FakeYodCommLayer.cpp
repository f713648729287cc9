/*
 * Stands in for the hardware link: nearly every call is turned into an SFakeCall holding its name
 * and arguments and passed to Add, and no device is reached. Where a method returns a status, that
 * is whatever Add returns. Compiling and channel updates do more: the first runs the test's hook,
 * the second also records list sizes under a mutex, so a test thread can wait for them.
 */
#include "yod/tests/support/FakeYodCommLayer.h"

#include "kzo/model/HWConfigurationFile.h"

void FakeYodCommLayer::WriteHWFrequency(float fHz)
{
    Add(SFakeCall("WriteHWFrequency").Double(fHz));
}

void FakeYodCommLayer::UpdateHWFrequency()
{
    Add(SFakeCall("UpdateHWFrequency"));
}

int FakeYodCommLayer::SendDataToDalvex(const unsigned char* pData, unsigned int nLength, unsigned int nType)
{
    return Add(SFakeCall("SendDataToDalvex").Bytes(pData, nLength).Int(nLength).Int(nType));
}

int FakeYodCommLayer::SendAckToDalvexApp()
{
    return Add(SFakeCall("SendAckToDalvexApp"));
}

int FakeYodCommLayer::SendAckToExtCmdReceiver(CKzoItem* pItem, const unsigned char* pData, unsigned int nLength)
{
    return Add(SFakeCall("SendAckToExtCmdReceiver").Item(pItem).Bytes(pData, nLength).Int(nLength));
}

void FakeYodCommLayer::SetILControl(IAcqControl* pControl)
{
    // Stored before the call is logged, so whoever finds the log entry also gets this pointer from
    // ILControl().
    m_pILControl = pControl;
    Add(SFakeCall("SetILControl").Record(pControl));
}

void FakeYodCommLayer::RegisterNotify(INotify* pNotify)
{
    Add(SFakeCall("RegisterNotify").Record(pNotify));
}

void FakeYodCommLayer::SetHWPortSettings(const SLumoHardwarePortSettings& ports)
{
    Add(SFakeCall("SetHWPortSettings")
            .Int(ports.nProbeID)
            .Int(ports.nDataPort)
            .Int(ports.nNotificationPort)
            .Int(ports.nTFTPServerPort)
            .Int(ports.nMemScopeDataPort)
            .Int(ports.nConsolePort)
            .Int(ports.nBootpPort));
}

void FakeYodCommLayer::SetSharcIP(const char* pszAddress, int nValue)
{
    Add(SFakeCall("SetSharcIP").Bytes(pszAddress).Int(nValue));
}

void FakeYodCommLayer::SetExternalLinkAddress(const char* pszAddress)
{
    Add(SFakeCall("SetExternalLinkAddress").Bytes(pszAddress));
}

std::wstring FakeYodCommLayer::GetSharcIP()
{
    Add(SFakeCall("GetSharcIP"));
    // The caller gets an empty string, whatever SetSharcIP was given earlier.
    return {};
}

int FakeYodCommLayer::DisconnectHardware(CKzoConnectionPoint* pFrom, CKzoConnectionPoint* pTo)
{
    return Add(SFakeCall("DisconnectHardware").Point(pFrom).Point(pTo));
}

void FakeYodCommLayer::GetHardwareInfo(SLumoHardwareInfo& info)
{
    Add(SFakeCall("GetHardwareInfo").Record(&info));
}

void FakeYodCommLayer::UpdateShutdownStatetoHW(int bSafe)
{
    Add(SFakeCall("UpdateShutdownStatetoHW").Int(bSafe));
}

int FakeYodCommLayer::PreStartProcedure()
{
    return Add(SFakeCall("PreStartProcedure"));
}

bool FakeYodCommLayer::DownloadAWGBinFile(const std::wstring& strPath)
{
    // Add's integer becomes a bool here: 0 means the download failed, other values mean success.
    return Add(SFakeCall("DownloadAWGBinFile").Text(strPath)) != 0;
}

int FakeYodCommLayer::CompileProcedure(CKzoItem* pItem)
{
    // The hook is optional. It runs first, so a test can act while the procedure has not yet
    // reached the log.
    if (m_compileHook)
        m_compileHook();
    return FakeHix::CompileProcedure(pItem);
}

void FakeYodCommLayer::UpdateChannelPhysFS(std::list<CKzoConnectionPoint>& points)
{
    // The base logs the call before the size is stored, so a test woken by WaitForChannelUpdates
    // already finds this update in the log.
    FakeHix::UpdateChannelPhysFS(points);
    {
        std::lock_guard lock(m_mutexUpdates);
        m_channelUpdateSizes.push_back(points.size());
    }
    // Notified after the lock's scope ends, so a woken waiter need not block on the mutex again.
    m_cvUpdates.notify_all();
}

std::vector<size_t> FakeYodCommLayer::ChannelUpdateSizes() const
{
    std::lock_guard lock(m_mutexUpdates);
    // Copied while the lock is held; the caller's vector does not change as further updates
    // arrive.
    return m_channelUpdateSizes;
}

bool FakeYodCommLayer::WaitForChannelUpdates(size_t n, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutexUpdates);
    // The predicate counts all updates since construction, not since this call: after 3 updates,
    // waiting for 3 returns at once and waiting for 4 needs one more.
    return m_cvUpdates.wait_for(lock, timeout, [&] { return m_channelUpdateSizes.size() >= n; });
}
