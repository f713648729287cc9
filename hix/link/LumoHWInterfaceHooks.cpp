// The PC's side of the controller's background context hooks: releasing a hook, telling the
// execution manager who took or left one, and routing every notification packet.
//
// Locks: m_csConfig (when the caller holds it), then a hook's m_csLock, then m_csCommand. The
// generator is fetched before a hook's lock is taken, and the execution manager is told after it
// is left.

#include <memory>
#include <utility>

#include "hix/forth/CtxtHook.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/link/AcqControl.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/LumoHWInterface.h"
#include "platform/Format.h"
#include "kzo/model/ControllerCodes.h"

namespace {

constexpr int32_t kSafeToAbort = -1;   // the controller's TRUE
constexpr int kNoBackgroundHook = -1;

// The hook's first entry, or an empty one when it has none.
std::unique_ptr<SCtxtHookEntry> FirstEntryCopy(const CCtxtHook& hook)
{
    auto pEntry = std::make_unique<SCtxtHookEntry>();
    hook.GetFirstEntry(*pEntry);
    return pEntry;
}

}  // namespace

bool CLumoHWInterface::IsSafeToAbortBackground(CCtxtHook* pHook)
{
    if (pHook == nullptr || !IsStateGateOpen())
        return false;
    const std::wstring strQuery = platform::Format(L"%s safe-abort-bgnd? .", pHook->GetName().c_str());
    return ReplyAsInt(ExecuteCommand(strQuery, true, true)) == kSafeToAbort;
}

void CLumoHWInterface::SendContextReleaseCommands(CCtxtHook* pHook)
{
    const std::shared_ptr<CForthCommandGenerator> pGenerator = GetGenerator();
    SendContextReleaseCommands(pHook, *pGenerator);
}

void CLumoHWInterface::SendContextReleaseCommands(CCtxtHook* pHook, CForthCommandGenerator& generator)
{
    if (pHook == nullptr)
        return;
    SCtxtHookEntry entry;
    if (pHook->GetFirstEntry(entry) == 0)
        return;
    CommandList lines;
    generator.ReleaseContextHookEntry(entry.m_nOwnerID, lines, entry.m_nKey, entry.m_pData, true);
    for (const std::wstring& strLine : lines)
        ExecuteCommand(strLine, true, true);
}

bool CLumoHWInterface::PostHookNotification(std::unique_ptr<SCtxtHookEntry> pEntry, bool bReleased)
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetExistingInstancePtr();
    IAcqControl* pControl = pLayer != nullptr ? pLayer->GetILControl() : nullptr;
    // A hook released before the acquisition was set up has nobody to tell.
    if (pControl == nullptr)
        return false;
    auto pPacket = std::make_unique<tagSLumoAcqDataEx>();
    pPacket->m_sMarker.m_nKind = bReleased ? kCtrlHookReleased : kCtrlHookTaken;
    pPacket->m_pHookEntry = std::move(pEntry);
    pControl->PostNotification(std::move(pPacket));
    return true;
}

void CLumoHWInterface::ReleaseContextHook(CCtxtHook* pHook, bool bPost)
{
    if (pHook == nullptr)
        return;
    const std::shared_ptr<CForthCommandGenerator> pGenerator = GetGenerator();
    std::unique_ptr<SCtxtHookEntry> pReleased;
    {
        platform::CriticalSection::Lock lock(pHook->m_csLock);
        if (!pHook->m_bInUse || !IsSafeToAbortBackground(pHook))
            return;
        // Copied first: the release lines remove the entry.
        if (bPost)
            pReleased = FirstEntryCopy(*pHook);
        SendContextReleaseCommands(pHook, *pGenerator);
        pHook->m_bInUse = false;
        pHook->m_hFree.Set();
    }
    if (pReleased)
        PostHookNotification(std::move(pReleased), true);
}

void CLumoHWInterface::ReleaseContextHookOnNotification(CCtxtHook* pHook)
{
    if (pHook == nullptr)
        return;
    const std::shared_ptr<CForthCommandGenerator> pGenerator = GetGenerator();
    platform::CriticalSection::Lock lock(pHook->m_csLock);
    if (!pHook->m_bInUse)
        return;
    SendContextReleaseCommands(pHook, *pGenerator);
    pHook->m_bInUse = false;
    pHook->m_hFree.Set();
}

void CLumoHWInterface::FreeHooksOnConnectionLoss()
{
    // The controller is gone, and with it every context it held: asking it first would keep the
    // hooks taken for good.
    for (CCtxtHook* pHook : {m_pBgPtgHook.load(), m_pDriftBgHook.load()}) {
        if (pHook == nullptr)
            continue;
        std::unique_ptr<SCtxtHookEntry> pReleased;
        {
            platform::CriticalSection::Lock lock(pHook->m_csLock);
            if (!pHook->m_bInUse)
                continue;
            pReleased = FirstEntryCopy(*pHook);
            pHook->m_bInUse = false;
            pHook->m_hFree.Set();
        }
        PostHookNotification(std::move(pReleased), true);
    }
}

int CLumoHWInterface::FindBackgroundHook(int32_t nValue)
{
    if (ReplyAsInt(ExecuteCommand(L"bgptghook .", true, true)) == nValue)
        return CLmqForthCmdGenerator::kBgPtgHook;
    if (ReplyAsInt(ExecuteCommand(L"driftbghook .", true, true)) == nValue)
        return CLmqForthCmdGenerator::kDriftBgHook;
    return kNoBackgroundHook;
}

CCtxtHook* CLumoHWInterface::HeldBackgroundHook(int nHook, std::shared_ptr<CForthCommandGenerator>& keep)
{
    keep = GetGenerator();
    CCtxtHook* pHook = nullptr;
    if (nHook == CLmqForthCmdGenerator::kBgPtgHook)
        pHook = m_pBgPtgHook.load();
    else if (nHook == CLmqForthCmdGenerator::kDriftBgHook)
        pHook = m_pDriftBgHook.load();
    // A hook lives as long as its generator: only one of the generator now held is used.
    const auto* pOwner = dynamic_cast<const CLmqForthCmdGenerator*>(keep.get());
    if (pHook == nullptr || pOwner == nullptr || pOwner->GetContextHook(nHook) != pHook)
        return nullptr;
    return pHook;
}

bool CLumoHWInterface::AbortDriftCorrectionSweep()
{
    std::shared_ptr<CForthCommandGenerator> keep;
    CCtxtHook* pHook = HeldBackgroundHook(CLmqForthCmdGenerator::kDriftBgHook, keep);
    if (pHook == nullptr)
        return false;
    ReleaseContextHook(pHook, true);
    return true;
}

void CLumoHWInterface::OnNotificationPacket(std::unique_ptr<tagSLumoAcqDataEx> pPacket)
{
    IAcqControl* pControl = GetAcqControl();
    if (pPacket == nullptr || pControl == nullptr)
        return;
    switch (pPacket->m_sMarker.m_nKind) {
    case kCtrlMemScope:
        StartMemScopeTransfer(pPacket->m_sMarker.m_nWord1, pPacket->m_sMarker.m_nWord2);
        return;
    case kCtrlHookFired: {
        const int nHook = FindBackgroundHook(static_cast<int32_t>(pPacket->m_sMarker.m_nWord1));
        std::shared_ptr<CForthCommandGenerator> keep;
        CCtxtHook* pHook = HeldBackgroundHook(nHook, keep);
        if (pHook == nullptr)
            return;
        {
            platform::CriticalSection::Lock lock(pHook->m_csLock);
            pPacket->m_pHookEntry = FirstEntryCopy(*pHook);
        }
        ReleaseContextHookOnNotification(pHook);
        pControl->PostNotification(std::move(pPacket));
        return;
    }
    default:
        pControl->PostNotification(std::move(pPacket));
        return;
    }
}

bool CLumoHWInterface::DriftBackgroundSweep(CKzoItem* pScanProcessor, double dDriftX, double dDriftY,
                                            CKzoItem* pDriftSettings, int nParamID)
{
    const std::shared_ptr<CForthCommandGenerator> pGenerator = GetGenerator();
    auto* pLmq = dynamic_cast<CLmqForthCmdGenerator*>(pGenerator.get());
    if (pLmq == nullptr)
        return false;
    CommandList lines;
    pLmq->GetDriftBackgroundSweepCommands(pScanProcessor, pDriftSettings, nParamID, dDriftX, dDriftY, lines);
    for (const std::wstring& strLine : lines)
        ExecuteCommand(strLine, true, true);
    return !lines.empty();
}
