/*
 * Routes each controller packet by its marker's kind: acquisition data goes through Deliver, which
 * checks the timing, turns interleaved samples into one block per channel and makes a signal for
 * each matching connection point, while the other known kinds go to the items registered for them.
 * Deliver walks the channel list once, in step with the channel mask, so SortChannels must follow
 * the last AddChannel before data arrives, or points out of order are passed over. One lock guards
 * the registrations and is released before items are executed or signals handed out.
 */
#include "yod/LumoDataDispatcher.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "kzo/model/ControllerCodes.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/Signal.h"
#include "yod/YodServices.h"

namespace {

// One channel per bit of the 64-bit mask that Deliver builds from the two marker words.
constexpr int kChannelCount = 64;
constexpr double kTicksPerSecond = 1e8;   // time stamps count 10 ns
// A packet longer than this many ticks cannot be timed in 64 bits.
constexpr double kMaxDuration = 9.0e18;

}  // namespace

CLumoDataDispatcher::CLumoDataDispatcher() : CLumoDispatcherBase(kLimit), m_fSampleFrequency(YodCommLayer().GetHWFrequency())
{
}

CLumoDataDispatcher::~CLumoDataDispatcher()
{
    // The thread calls this class's Process and uses its lists, which are gone by the time the
    // base destructor runs, so it has to stop here.
    StopThread();
}

void CLumoDataDispatcher::Reset()
{
    {
        platform::CriticalSection::Lock lock(m_csRegistration);
        // A new empty list, not a cleared one: a delivery under way keeps its own reference and
        // finishes on the old channels.
        m_pChannels = std::make_shared<const CChannelList>();
        m_memScopeItems.clear();
        m_peakSearchItems.clear();
        m_peakMeasurementItems.clear();
        m_lockGuardItems.clear();
    }
    ResetProcedure();
}

void CLumoDataDispatcher::AddChannel(const CKzoConnectionPoint& point)
{
    platform::CriticalSection::Lock lock(m_csRegistration);
    // Only item and pin identify a point. One that differs in something else, such as its gain,
    // counts as known and the first registration stays.
    const bool bKnown = std::any_of(m_pChannels->begin(), m_pChannels->end(), [&](const CKzoConnectionPoint& p) {
        return p.m_pItem == point.m_pItem && p.m_pPin == point.m_pPin;
    });
    if (bKnown)
        return;
    auto pChannels = std::make_shared<CChannelList>(*m_pChannels);
    pChannels->push_back(point);
    m_pChannels = std::move(pChannels);
}

void CLumoDataDispatcher::AddMemScopeItem(CKzoItem* pItem)
{
    platform::CriticalSection::Lock lock(m_csRegistration);
    m_memScopeItems.push_back(pItem);
}

void CLumoDataDispatcher::AddPeakSearchItem(CKzoItem* pItem)
{
    platform::CriticalSection::Lock lock(m_csRegistration);
    m_peakSearchItems.push_back(pItem);
}

void CLumoDataDispatcher::AddPeakMeasurementItem(CKzoItem* pItem)
{
    platform::CriticalSection::Lock lock(m_csRegistration);
    m_peakMeasurementItems.push_back(pItem);
}

void CLumoDataDispatcher::AddLockGuardItem(CKzoItem* pItem)
{
    platform::CriticalSection::Lock lock(m_csRegistration);
    m_lockGuardItems.push_back(pItem);
}

void CLumoDataDispatcher::SortChannels()
{
    platform::CriticalSection::Lock lock(m_csRegistration);
    auto pChannels = std::make_shared<CChannelList>(*m_pChannels);
    // Deliver never steps back in the list, so a lower channel standing behind a higher one would
    // miss its data.
    std::stable_sort(pChannels->begin(), pChannels->end(), [](const CKzoConnectionPoint& a, const CKzoConnectionPoint& b) {
        return a.GetMarkerPosition() < b.GetMarkerPosition();
    });
    m_pChannels = std::move(pChannels);
}

std::vector<CKzoConnectionPoint> CLumoDataDispatcher::GetChannels()
{
    platform::CriticalSection::Lock lock(m_csRegistration);
    return *m_pChannels;
}

void CLumoDataDispatcher::FlushDataBufferOnHandshake()
{
    std::vector<std::unique_ptr<tagSLumoAcqDataEx>> dropped;
    {
        platform::CriticalSection::Lock lock(m_csQueue);
        while (m_queue.size() > kHandshakeKeep) {
            // Takes back the count Enqueue released for this packet. The wait may find none if the
            // dispatcher's thread already holds it; ProcessNext copes with that by checking for an
            // empty queue.
            m_semPending.Wait(0);
            // Taken from the back, so with 620 pending the 120 newest go and the 500 oldest stay.
            // They are freed when the function returns, outside the queue lock.
            dropped.push_back(std::move(m_queue.back()));
            m_queue.pop_back();
        }
    }
    // Dropped packets count as done, otherwise WaitUntilDone would wait in vain for a total that
    // includes them.
    MarkDone(dropped.size());
    if (!dropped.empty())
        KzoInterface::WriteToLog(0, L"Flushing Databuffer in IL - size : %d", static_cast<int>(dropped.size()));
}

void CLumoDataDispatcher::Process(std::unique_ptr<tagSLumoAcqDataEx> pPacket)
{
    if (pPacket == nullptr)
        return;
    const uint32_t nKind = pPacket->m_sMarker.m_nKind;
    // Every peak-search kind shares one item list and every peak-measurement kind another; the
    // item tells them apart by the kind passed to Execute. An unlisted kind is dropped without a
    // log entry.
    switch (nKind) {
    case kCtrlAcqData:
        Deliver(*pPacket);
        break;
    case kCtrlMemScope:
        ExecuteItems(&CLumoDataDispatcher::m_memScopeItems, static_cast<int>(nKind), *pPacket);
        break;
    case kCtrlPeakSearchResponse:
    case kCtrlPeakSearchPeakCount:
    case kCtrlPeakSearchPeaks:
    case kCtrlPeakSearchProgress:
        ExecuteItems(&CLumoDataDispatcher::m_peakSearchItems, static_cast<int>(nKind), *pPacket);
        break;
    case kCtrlPeakMeasureResponse:
    case kCtrlPeakMeasurePeak:
    case kCtrlPeakMeasureProgress:
        ExecuteItems(&CLumoDataDispatcher::m_peakMeasurementItems, static_cast<int>(nKind), *pPacket);
        break;
    case kCtrlLockGuardState:
        ExecuteItems(&CLumoDataDispatcher::m_lockGuardItems, static_cast<int>(nKind), *pPacket);
        break;
    default:
        break;
    }
    // The packet goes here: an item copies whatever it keeps of it.
}

void CLumoDataDispatcher::ExecuteItems(const std::vector<CKzoItem*> CLumoDataDispatcher::*pList, int nKind,
                                       tagSLumoAcqDataEx& packet)
{
    std::vector<CKzoItem*> items;
    {
        platform::CriticalSection::Lock lock(m_csRegistration);
        // Copied so that the items run without the lock, and a registration made meanwhile cannot
        // invalidate the loop. It takes effect from the next packet. The items share one packet,
        // in registration order, so a change made by one is seen by those after it.
        items = this->*pList;
    }
    for (CKzoItem* pItem : items)
        pItem->Execute(nullptr, nKind, &packet);
}

void CLumoDataDispatcher::Deliver(const tagSLumoAcqDataEx& packet)
{
    std::shared_ptr<const CChannelList> pChannels;
    {
        platform::CriticalSection::Lock lock(m_csRegistration);
        pChannels = m_pChannels;
    }
    if (pChannels->empty())
        return;
    // Bit k-1 stands for channel k: word 1 carries channels 1 to 32, word 2 channels 33 to 64.
    const uint64_t ullMask = (static_cast<uint64_t>(packet.m_sMarker.m_nWord2) << 32) | packet.m_sMarker.m_nWord1;
    const uint32_t nChannels = static_cast<uint32_t>(std::popcount(ullMask));
    if (nChannels == 0)
        return;
    // The size word is the sender's: never read past what the packet holds.
    const int32_t nSizeWord = packet.GetStructDataSize();
    const bool bHasData = packet.m_pData != nullptr && packet.GetDataHeld() > 0;
    // A negative size, or a positive one with no data behind it, ends the delivery. A size of zero
    // goes on and gives the points signals of zero samples.
    if (nSizeWord < 0 || (nSizeWord > 0 && !bHasData))
        return;
    const int32_t nSize = std::min(nSizeWord, packet.GetDataHeld());
    // Both divisions round down, so an incomplete last row is left out: 100 bytes for 3 channels
    // give 33 bytes each, hence 8 samples, and 96 bytes are read.
    const uint32_t nBytesPerChannel = static_cast<uint32_t>(nSize) / nChannels;
    const uint32_t nSamples = nBytesPerChannel / 4;
    const float fFrequency = m_fSampleFrequency.load();
    // Packets turned away above do not get here, so they leave the expected time stamp as it was.
    CheckLostPackets(packet.m_ullTimeStamp, nSamples, fFrequency);

    // Rows of one sample per channel become one block of samples per channel, in channel order.
    std::vector<int32_t> blocks(static_cast<size_t>(nChannels) * nSamples);
    const uint8_t* pSource = packet.m_pData.get();
    for (uint32_t j = 0; j < nSamples; ++j) {
        for (uint32_t i = 0; i < nChannels; ++i) {
            int32_t nSample;
            // Copied bytewise because the buffer is a byte array with no promise of int32_t
            // alignment.
            std::memcpy(&nSample, pSource + (static_cast<size_t>(j) * nChannels + i) * sizeof(int32_t), sizeof nSample);
            // With 2 channels and 3 samples, the source a1 b1 a2 b2 a3 b3 becomes a1 a2 a3 b1 b2
            // b3; a2 (j = 1, i = 0) moves from index 2 to index 1.
            blocks[static_cast<size_t>(i) * nSamples + j] = nSample;
        }
    }

    // Set once, outside the channel loop: mask and list both ascend, so one pass serves them. With
    // mask 5 (channels 1 and 3), a point on channel 2 is skipped when k reaches 3, and a point on
    // channel 3 gets block 1.
    auto cursor = pChannels->begin();
    uint32_t nBlock = 0;
    for (int k = 1; k <= kChannelCount; ++k) {
        if ((ullMask & (uint64_t{1} << (k - 1))) == 0)
            continue;
        const int32_t* pBlock = blocks.data() + static_cast<size_t>(nBlock) * nSamples;
        // Counts every channel in the mask, also one without a registered point, or later channels
        // would get their neighbour's samples.
        ++nBlock;
        for (; cursor != pChannels->end(); ++cursor) {
            const int nPosition = cursor->GetMarkerPosition();
            if (nPosition > k)
                break;
            if (nPosition < k)
                continue;
            // The list is shared and const, so the signal is set on a copy of the point.
            CKzoConnectionPoint point = *cursor;
            CKzoPin* pPin = point.m_pPin;
            auto pSignal = std::make_shared<tagSSignal>(packet.m_ullTimeStamp, nSamples, SIGNAL_DATA_INT32, pBlock,
                                                        point.GetGain(), pPin->GetUnit(), pPin->GetLabel());
            pSignal->m_fSampleRate = fFrequency;
            pPin->SetSamplingFrequency(fFrequency);
            YodHistory().AddSignal(pPin, pSignal, false);
            point.SetSignal(pSignal);
            point.PropagateData();
        }
    }
}

void CLumoDataDispatcher::CheckLostPackets(uint64_t ullTimeStamp, uint32_t nSamples, float fFrequency)
{
    // Without samples or a usable rate nothing can be timed: no gap is reported and the
    // expectation stays.
    if (nSamples == 0 || !std::isfinite(fFrequency) || fFrequency <= 0.0f || fFrequency > kTicksPerSecond)
        return;
    // At 100 kHz a sample lasts 1000 ticks, so a packet of 50 samples lasts 50000.
    const double dPeriod = kTicksPerSecond / fFrequency;
    const double dDuration = nSamples * dPeriod;
    if (dDuration > kMaxDuration)
        return;
    const int64_t nDuration = static_cast<int64_t>(dDuration);
    if (m_ullExpectedTimeStamp != 0) {
        // The unsigned difference read as signed makes a packet that comes early negative, so it
        // is not taken for a huge gap.
        const int64_t nDiff = static_cast<int64_t>(ullTimeStamp - m_ullExpectedTimeStamp);
        // Up to half a packet of jitter passes. With 50000-tick packets, a stamp 100000 ticks late
        // gives 2.5, cut to 2 lost packets; the added 0.5 rounds to the nearest.
        if (nDiff > nDuration / 2) {
            const double dLost = static_cast<double>(nDiff) / static_cast<double>(nDuration) + 0.5;
            // Converting a double beyond the int range is undefined, so the count is capped first.
            const int nLost = dLost >= static_cast<double>(std::numeric_limits<int32_t>::max())
                                  ? std::numeric_limits<int32_t>::max()
                                  : static_cast<int>(dLost);
            const uint64_t ullPeriodTicks = static_cast<uint64_t>(dPeriod);
            KzoInterface::WriteToLog(0, L"%d packets are lost. Expected Timestamp: %I64X Current Timestamp: %I64X",
                                     nLost, m_ullExpectedTimeStamp / ullPeriodTicks, ullTimeStamp / ullPeriodTicks);
        }
    }
    // Based on the stamp that came, not the one expected, so a gap is reported once and the
    // fractions cut from the duration do not add up.
    m_ullExpectedTimeStamp = ullTimeStamp + static_cast<uint64_t>(nDuration);
}
