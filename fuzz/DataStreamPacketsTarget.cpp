// Datagrams of the controller's data streams as the receivers read them: the input is cut at
// each 0x01 byte into datagrams, and each one goes through the acquisition, the notification and
// the memory-scope receiver's queue and reading, as the process threads take them.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "hix/link/AcqDataReceiver.h"
#include "hix/link/MemScopeDataReceiver.h"
#include "kzo/model/LumoAcqData.h"

namespace {

constexpr size_t kHeaderBytes = 16;

// Receivers without sockets: only the queue and the reading are used.
template <class TReceiver>
class CQueueOnly : public TReceiver {
public:
    ~CQueueOnly() override { this->StopThreads(); }
    void Queue(std::string_view datagram)
    {
        auto buffer = AllocateSocketBuffer(static_cast<unsigned>(datagram.size()));
        std::memcpy(buffer.get(), datagram.data(), datagram.size());
        fuzz::Require(this->OnReceive(std::move(buffer), static_cast<unsigned>(datagram.size())) == 1, "queued");
    }
};

uint32_t FirstWord(std::string_view datagram)
{
    // The socket turned it from network order.
    const auto* bytes = reinterpret_cast<const uint8_t*>(datagram.data());
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

template <class TReceiver>
void CheckStream(CQueueOnly<TReceiver>& receiver, std::string_view datagram, bool bData)
{
    const long nDropped = receiver.ShortDropCount();
    receiver.Queue(datagram);
    tagSLumoAcqDataEx record;
    const int result = receiver.GetNextPacket(record);
    if (datagram.size() < kHeaderBytes) {
        fuzz::Require(result == SocketResult::kReceiveQueueEmpty, "a short datagram is no packet");
        fuzz::Require(receiver.ShortDropCount() == nDropped + 1, "a short datagram is counted");
        fuzz::Require(record.GetStructDataSize() == 0 && !record.m_pData, "a short datagram leaves no data");
        return;
    }
    fuzz::Require(result == SocketResult::kDone, "a whole header makes a packet");
    fuzz::Require(record.GetStructDataSize() == static_cast<int32_t>(datagram.size() - kHeaderBytes),
                  "the data are what follows the header");
    fuzz::Require(record.m_ullTimeStamp == uint64_t{FirstWord(datagram)} * 5000u, "time stamps count 10 ns");
    if (bData)
        fuzz::Require(record.m_sMarker.m_nKind <= 0xFF, "the kind is one byte");
    // The record owns a copy: what follows the header, word for word from network order.
    if (record.m_pData && datagram.size() >= kHeaderBytes + 4) {
        const auto* data = record.m_pData.get();
        const uint32_t nWord = (uint32_t{data[3]} << 24) | (uint32_t{data[2]} << 16) | (uint32_t{data[1]} << 8) | data[0];
        fuzz::Require(nWord == FirstWord(datagram.substr(kHeaderBytes)), "data words in host order");
    }
}

void CheckMemScope(CQueueOnly<CMemScopeDataReceiver>& receiver, std::string_view datagram)
{
    const uint64_t nBefore = receiver.GetTotalWords();
    receiver.Queue(datagram);
    tagSLumoAcqDataEx record;
    fuzz::Require(receiver.GetNextPacket(record) == SocketResult::kDone, "every datagram is a buffer piece");
    fuzz::Require(record.m_ullTimeStamp == nBefore, "stamped with the words before it");
    fuzz::Require(record.GetStructDataSize() == static_cast<int32_t>(datagram.size()), "the whole datagram");
    fuzz::Require(receiver.GetTotalWords() == nBefore + datagram.size() / 4, "whole words counted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CQueueOnly<CAcqDataReceiver> acquisition;
    CQueueOnly<CNotificationReceiver> notifications;
    CQueueOnly<CMemScopeDataReceiver> memScope;
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\x01', start);
        if (end == std::string_view::npos)
            end = input.size();
        const std::string_view datagram = input.substr(start, end - start);
        if (!datagram.empty()) {   // the receive thread never queues an empty datagram
            CheckStream(acquisition, datagram, true);
            CheckStream(notifications, datagram, false);
            CheckMemScope(memScope, datagram);
        }
        start = end + 1;
    }
    return 0;
}
