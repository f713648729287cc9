// Records filled from what peers send: an outside program's envelope frame, a controller datagram
// in either packet layout, and the image settings of the earlier acquisition program. The first
// byte chooses the reader; the rest is the input. What a reader takes it must flatten back.

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "kzo/items/CommData.h"
#include "kzo/items/DalvexImageSettings.h"
#include "kzo/items/LumoAcqData.h"

namespace {

void FuzzEnvelope(std::span<const uint8_t> input)
{
    tagSCommData envelope;
    if (!envelope.FillCommDataStruct(input)) {
        fuzz::Require(input.size() < 16 && envelope.GetPayload() == nullptr, "only a short frame is refused");
        return;
    }
    std::vector<uint8_t> flat(envelope.GetCommDataStructSize(), 0);
    fuzz::Require(envelope.ExtractCommDataStruct(flat), "a taken frame flattens");
    fuzz::Require(std::memcmp(flat.data() + 16, input.data() + 16, input.size() - 16) == 0, "payload kept");
}

void FuzzPacket(std::span<const uint8_t> input, int nLayout)
{
    tagSLumoAcqDataEx packet;
    if (!packet.FillRevStruct(input, L"5", nLayout)) {
        fuzz::Require(input.size() < 16 && !packet.m_pData, "only a short datagram is refused");
        return;
    }
    std::vector<uint8_t> flat(static_cast<size_t>(packet.GetAcqStructSize(nLayout)), 0);
    fuzz::Require(packet.GetAcqStruct(flat, L"5", nLayout), "a taken datagram flattens");
    fuzz::Require(flat.size() == input.size(), "same size back");
    fuzz::Require(std::memcmp(flat.data() + 8, input.data() + 8, input.size() - 8) == 0, "words and data kept");
}

void FuzzImageSettings(std::span<const uint8_t> input)
{
    tagDalvexImageSettings settings;
    settings.m_nScanCount = 7;
    if (!settings.SetData(input)) {
        fuzz::Require(settings.m_nScanCount == 7, "a refused form changes nothing");
        return;
    }
    tagDalvexImageSettings again;
    fuzz::Require(again.SetData(settings.GetData()), "what was read is written readable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::span<const uint8_t> input(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        FuzzEnvelope(input);
        break;
    case 1:
        FuzzPacket(input, 0);
        break;
    case 2:
        FuzzPacket(input, 1);
        break;
    default:
        FuzzImageSettings(input);
        break;
    }
    return 0;
}
