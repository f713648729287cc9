#pragma once
// The receiver of the controller's memory-scope buffers: every datagram becomes one record of
// the whole packet, stamped with the count of words received before it, and a full buffer is
// announced with a buffer-complete notification.
//
// Threads: as the acquisition receiver; ConfigureMemScope and the transfer start come from the
// hardware interface under its memory-scope lock while the process thread is not running.

#include <atomic>
#include <cstdint>

#include "hix/link/AcqDataReceiver.h"
#include "kzo/model/ItemParams.h"

class CKzoItem;

class CMemScopeDataReceiver : public CAcqDataReceiver {
public:
    static constexpr int32_t kBufferSizeParam = KzoParams::PllMemoryScope::kBufferLength;   // 2^(p + 1) kilo-words
    // The trigger level goes with every record as its tag.
    static constexpr int32_t kRecordTagParam = KzoParams::PllMemoryScope::kTriggerLevel;
    static constexpr int kLargestBufferExponent = 20;  // 2^21 * 1024 words is the most 32 bits hold

    CMemScopeDataReceiver() = default;
    ~CMemScopeDataReceiver() override;

    // Waits without a time-out; the record is the whole packet, stamped with m_nTotalWords.
    int GetNextPacket(tagSLumoAcqDataEx& record) override;
    // To IAcqControl, then the buffer-complete check.
    void DeliverPacket(std::unique_ptr<tagSLumoAcqDataEx> pRecord) override;

    // The port and the buffer of the memory-scope item; restarts the buffer count. A buffer
    // size out of range is clamped and logged.
    void ConfigureMemScope(CKzoItem* pItem, int nPort);
    // Tells the execution manager that a buffer is complete (kCtrlMemScopeComplete); nothing without a callback.
    void PostBufferComplete();

    void SetTotalWords(uint64_t nWords) { m_nTotalWords = nWords; }
    uint64_t GetTotalWords() const { return m_nTotalWords.load(); }
    uint32_t GetBufferWords() const { return m_nBufferWords.load(); }
    int GetRecordTag() const { return m_nRecordTag.load(); }
    // The port ConfigureMemScope named; Bind it.
    int GetConfiguredPort() const { return m_nConfiguredPort.load(); }

    std::atomic<uint64_t> m_nTotalWords{0};     // words received so far; the time stamp of each record
    std::atomic<int> m_nRecordTag{1};           // the item's property 100, copied into each record
    std::atomic<uint32_t> m_nBufferWords{0};    // words in one buffer
    std::atomic<uint32_t> m_nWordsInBuffer{0};  // delivered since ConfigureMemScope

private:
    std::atomic<int> m_nConfiguredPort{0};
};
