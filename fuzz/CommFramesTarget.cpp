// The older acquisition program's TCP stream as the link cuts it into frames: the first byte
// sets the size of the reads the rest arrives in. Every frame taken is a header and at most 2032
// payload bytes, matching its length word; its envelope holds exactly that payload; after an
// overlong length nothing more is taken.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "hix/link/CommFrameReader.h"
#include "hix/link/CommunicationInterface.h"
#include "kzo/items/CommData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    const size_t nRead = std::max<size_t>(1, pData[0]);
    const auto* pStream = reinterpret_cast<const std::byte*>(pData + 1);
    const size_t nStream = nSize - 1;

    static CCommunicationInterface link;   // no sockets: only the envelope is made
    CCommFrameReader reader;
    std::vector<std::byte> frame;
    size_t nTaken = 0;
    bool bRefused = false;
    for (size_t nFrom = 0; nFrom < nStream; nFrom += nRead) {
        reader.Append(std::span(pStream + nFrom, std::min(nRead, nStream - nFrom)));
        for (;;) {
            const CCommFrameReader::EResult result = reader.Next(frame);
            if (result == CCommFrameReader::EResult::More)
                break;
            if (result == CCommFrameReader::EResult::TooLong) {
                fuzz::Require(reader.RefusedLength() > CCommFrameReader::kMaxPayload, "refused only when overlong");
                bRefused = true;
                break;
            }
            fuzz::Require(!bRefused, "nothing after a refusal");
            fuzz::Require(frame.size() >= 16 && frame.size() <= 2048, "a frame is a header and at most 2032 bytes");
            uint32_t nLength = 0;
            std::memcpy(&nLength, frame.data() + 8, 4);
            fuzz::Require(frame.size() == 16 + static_cast<size_t>(nLength), "the frame matches its length word");
            nTaken += 16 + (static_cast<size_t>(nLength) + 3) / 4 * 4;
            fuzz::Require(nTaken <= nStream, "never more than arrived");

            SSocketData chunk;
            chunk.pData = AllocateSocketBuffer(static_cast<unsigned>(frame.size()));
            std::memcpy(chunk.pData.get(), frame.data(), frame.size());
            chunk.nLength = static_cast<unsigned>(frame.size());
            tagSCommData envelope;
            link.FillCommData(&envelope, chunk);
            fuzz::Require(envelope.m_nPayloadLength == nLength && envelope.GetPayloadHeld() == nLength,
                          "the envelope holds the payload");
            fuzz::Require(nLength == 0 || std::memcmp(envelope.GetPayload(), frame.data() + 16, nLength) == 0,
                          "the payload unchanged");
        }
        if (bRefused)
            break;
    }
    fuzz::Require(bRefused || nTaken + reader.Pending() == nStream, "every byte taken or kept");
    return 0;
}
