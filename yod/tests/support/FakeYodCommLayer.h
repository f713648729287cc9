#pragma once
// The communication layer for Yod's tests: the model's side (FakeHix, registered with the hub)
// and Yod's own calls in one ordered call log, so a test sees the items' calls and the
// dispatchers' in the order they happened. The sampling rate is the test's.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <vector>

#include "kzo/tests/support/FakeHix.h"
#include "yod/YodServices.h"

class FakeYodCommLayer : public FakeHix, public IYodCommLayer {
public:
    void SetHWFrequency(float fHz) { m_fFrequency = fHz; }
    IAcqControl* ILControl() const { return m_pILControl.load(); }
    // Runs inside CompileProcedure, before it is logged (on the compiling thread).
    void SetCompileHook(std::function<void()> hook) { m_compileHook = std::move(hook); }

    int CompileProcedure(CKzoItem* pItem) override;
    // Logged as FakeHix does; the list's length is kept too, for a test to wait on.
    using FakeHix::UpdateChannelPhysFS;
    void UpdateChannelPhysFS(std::list<CKzoConnectionPoint>& points) override;
    std::vector<size_t> ChannelUpdateSizes() const;
    // True once n list updates arrived; false when the time-out passes first.
    bool WaitForChannelUpdates(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30));

    IHixInterface* Hix() override { return this; }
    // Not logged: every acquisition packet asks.
    float GetHWFrequency() override { return m_fFrequency.load(); }
    // Logged with the rate (a double).
    void WriteHWFrequency(float fHz) override;
    void UpdateHWFrequency() override;
    // Logged with the bytes, the length and the type.
    int SendDataToDalvex(const unsigned char* pData, unsigned int nLength, unsigned int nType) override;
    int SendAckToDalvexApp() override;
    // Logged with the item, the bytes and the length.
    int SendAckToExtCmdReceiver(CKzoItem* pItem, const unsigned char* pData, unsigned int nLength) override;
    // Logged with the pointer as a record.
    void SetILControl(IAcqControl* pControl) override;
    void RegisterNotify(INotify* pNotify) override;
    // Logged with the six ports in their order, probe id first.
    void SetHWPortSettings(const SLumoHardwarePortSettings& ports) override;
    // Logged with the address (bytes) and the integer.
    void SetSharcIP(const char* pszAddress, int nValue) override;
    void SetExternalLinkAddress(const char* pszAddress) override;
    std::wstring GetSharcIP() override;
    int DisconnectHardware(CKzoConnectionPoint* pFrom, CKzoConnectionPoint* pTo) override;
    void GetHardwareInfo(SLumoHardwareInfo& info) override;
    void UpdateShutdownStatetoHW(int bSafe) override;
    int PreStartProcedure() override;
    bool DownloadAWGBinFile(const std::wstring& strPath) override;

private:
    std::atomic<float> m_fFrequency{20000.0f};
    std::atomic<IAcqControl*> m_pILControl{nullptr};
    std::function<void()> m_compileHook;
    mutable std::mutex m_mutexUpdates;
    std::condition_variable m_cvUpdates;
    std::vector<size_t> m_channelUpdateSizes;
};
