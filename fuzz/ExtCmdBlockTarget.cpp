// A block an outside program sent to a command server, as the server makes its envelope: origin
// 2, type 10, the block's length and bytes unchanged, the item's id; flattened it reads back the
// same.

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "hix/link/ExternalCommandReceiverInterface.h"
#include "kzo/items/CommData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    constexpr uint32_t kItemID = 4711;
    tagSCommData envelope;
    CExternalCommandReceiverInterface::MakeCommandEnvelope(envelope, std::span(pData, nSize), kItemID);
    fuzz::Require(envelope.m_nMessageClass == 2 && envelope.m_nMessageCode == 10, "a command envelope");
    fuzz::Require(envelope.m_nPayloadLength == nSize && envelope.m_nReceiverID == kItemID, "length and item");
    fuzz::Require(nSize == 0 || std::memcmp(envelope.GetPayload(), pData, nSize) == 0, "the bytes unchanged");

    std::vector<uint8_t> flat(static_cast<size_t>(envelope.GetCommDataStructSize()), 0);
    fuzz::Require(envelope.ExtractCommDataStruct(flat), "flattens");
    fuzz::Require(flat.size() == 16 + (nSize + 3) / 4 * 4, "header and padded payload");
    fuzz::Require(nSize == 0 || std::memcmp(flat.data() + 16, pData, nSize) == 0, "flat bytes unchanged");
    return 0;
}
