// What outside programs hand the link items: a forwarded signal block in its byte form, and the
// image settings of the earlier acquisition program as the link item reads them. The first byte
// chooses the reader; the rest is the input.

#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "kzo/items/CommData.h"
#include "kzo/items/DalvexImageSettings.h"
#include "kzo/items/DalvexItem.h"
#include "kzo/items/ExtApplicationData.h"

namespace {

void FuzzExtAppBlock(std::span<const uint8_t> input)
{
    tagExtApplicationData block;
    block.m_fGain = 3.0f;
    if (!block.SetBytes(input)) {
        fuzz::Require(block.m_fGain == 3.0f, "a refused block changes nothing");
        return;
    }
    const std::vector<uint8_t> bytes = block.GetBytes();
    fuzz::Require(bytes.size() <= input.size(), "a taken block is no longer than its input");
    tagExtApplicationData again;
    fuzz::Require(again.SetBytes(bytes), "what was read is written readable");
}

void FuzzDalvexSettings(std::span<const uint8_t> input)
{
    tagSCommData message;
    auto pPayload = std::make_unique<uint8_t[]>(input.size());
    if (!input.empty())
        std::memcpy(pPayload.get(), input.data(), input.size());
    message.SetPayload(std::move(pPayload), static_cast<uint32_t>(input.size()));
    CDalvexItem item;
    tagDalvexImageSettings settings;
    item.UpdateImageSettings(message, settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::span<const uint8_t> input(data + 1, size - 1);
    if (data[0] % 2 == 0)
        FuzzExtAppBlock(input);
    else
        FuzzDalvexSettings(input);
    return 0;
}
