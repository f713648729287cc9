/*
 * Turns received datagrams into memory-scope records and tracks how full the current buffer is.
 * ConfigureMemScope sets the buffer size and the tag; GetNextPacket then copies a packet into a
 * record and stamps it, and DeliverPacket posts the record and adds its words to the buffer count.
 * The two counts are separate: ConfigureMemScope restarts the buffer count but leaves the total
 * alone.
 */
#include "hix/link/MemScopeDataReceiver.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "hix/link/AcqControl.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/LumoHWInterface.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/LumoAcqData.h"
#include "platform/Format.h"

CMemScopeDataReceiver::~CMemScopeDataReceiver()
{
    // Stopped here, while this class's overrides and counters still exist; in the base destructor
    // virtual calls no longer reach them.
    StopThreads();
}

int CMemScopeDataReceiver::GetNextPacket(tagSLumoAcqDataEx& record)
{
    SSocketData packet;
    if (const int nResult = GetReceivedData(packet); nResult != SocketResult::kDone)
        return nResult;
    const auto bytes = packet.Bytes();
    // Taken before the total is raised: with a total of 0, a packet of 1024 bytes is stamped 0 and
    // the next one 256.
    record.m_ullTimeStamp = m_nTotalWords.load();
    record.m_sMarker.m_nKind = kCtrlMemScope;
    record.m_sMarker.m_nWord1 = static_cast<uint32_t>(m_nRecordTag.load());
    record.m_sMarker.m_nWord2 = m_nBufferWords.load();
    auto pData = std::make_unique<uint8_t[]>(bytes.size());
    std::memcpy(pData.get(), bytes.data(), bytes.size());
    record.SetData(std::move(pData), static_cast<int32_t>(bytes.size()));
    m_nTotalWords += bytes.size() / 4;
    return SocketResult::kDone;
}

void CMemScopeDataReceiver::DeliverPacket(std::unique_ptr<tagSLumoAcqDataEx> pRecord)
{
    if (!CanDeliver())
        return;
    // Measured before the move below, after which pRecord is empty.
    const auto nWords = static_cast<uint32_t>(std::max(pRecord->GetStructDataSize(), 0) / 4);
    if (IAcqControl* pControl = GetAcqControl())
        pControl->PostAcqData(std::move(pRecord));
    // Reset only by ConfigureMemScope: every packet after a full buffer announces it again.
    if (m_nWordsInBuffer.fetch_add(nWords) + nWords >= m_nBufferWords.load())
        PostBufferComplete();
}

void CMemScopeDataReceiver::ConfigureMemScope(CKzoItem* pItem, int nPort)
{
    // Port and count are set even without an item; size and tag then keep their earlier values.
    m_nConfiguredPort = nPort;
    m_nWordsInBuffer = 0;
    if (pItem == nullptr)
        return;
    int nExponent = pItem->GetPropertyValue<int32_t>(kBufferSizeParam).value_or(0);
    if (nExponent < 0 || nExponent > kLargestBufferExponent) {
        // A larger buffer does not fit 32 bits: every packet would complete a buffer of 0 words.
        const int nUsed = std::clamp(nExponent, 0, kLargestBufferExponent);
        if (ICommunicationLayer* pLayer = ICommunicationLayer::GetExistingInstancePtr())
            pLayer->WriteToLog(0, platform::Format(L"Memory scope buffer size %d out of range: %d used", nExponent,
                                                   nUsed).c_str());
        nExponent = nUsed;
    }
    // Worked out in 64 bits: exponent 3 gives 16 * 1024 = 16384 words, and the largest, 20, gives
    // 2^31, which still fits the 32-bit field.
    m_nBufferWords = static_cast<uint32_t>((uint64_t{1} << (nExponent + 1)) * 1024);
    m_nRecordTag = pItem->GetPropertyValue<int32_t>(kRecordTagParam).value_or(1);
}

void CMemScopeDataReceiver::PostBufferComplete()
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetExistingInstancePtr();
    IAcqControl* pControl = pLayer != nullptr ? pLayer->GetILControl() : nullptr;
    if (pControl == nullptr)
        return;
    // The record carries its kind only, no data.
    auto pRecord = std::make_unique<tagSLumoAcqDataEx>();
    pRecord->m_sMarker.m_nKind = kCtrlMemScopeComplete;
    pControl->PostNotification(std::move(pRecord));
}
