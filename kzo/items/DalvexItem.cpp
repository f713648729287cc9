/*
 * Turns a received envelope into a settings signal: Execute has UpdateImageSettings parse the
 * payload, wraps the result in a new signal, stores it on the output pin and then propagates from
 * that pin. An envelope that is missing or refused stops the chain before the pin is touched.
 */
#include "kzo/items/DalvexItem.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "kzo/items/CommData.h"
#include "kzo/items/DalvexImageSettings.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"

namespace {

// Offsets in the page header's fixed part of the page rectangle's width and height.
constexpr size_t kDalvexRectWidth = 64;
constexpr size_t kDalvexRectHeight = 68;

// Copies with memcpy because the payload has no guaranteed alignment. There is no bounds check, so
// the caller must know that four bytes exist at nOffset.
int32_t DalvexHeaderWord(std::span<const uint8_t> payload, size_t nOffset)
{
    int32_t nValue = 0;
    std::memcpy(&nValue, payload.data() + nOffset, sizeof(nValue));
    return nValue;
}

}  // namespace

CDalvexItem::~CDalvexItem() = default;

bool CDalvexItem::UpdateImageSettings(const tagSCommData& message, tagDalvexImageSettings& settings)
{
    if (message.GetPayload() == nullptr)
        return false;
    // The length word comes from the frame; only the bytes the envelope holds are read.
    const std::span<const uint8_t> payload(message.GetPayload(),
                                           std::min(message.GetCommDataSize(), message.GetPayloadHeld()));
    if (!settings.SetData(payload))
        return false;
    // GetSize counts the header plus the full 44 bytes, so a smaller payload means SetData read
    // only three fields and the image size is still to be found.
    if (payload.size() < static_cast<size_t>(settings.GetSize())) {
        // SetData accepted the header, so the fixed part is there.
        const int32_t nWidth = DalvexHeaderWord(payload, kDalvexRectWidth);
        const int32_t nHeight = DalvexHeaderWord(payload, kDalvexRectHeight);
        // For a rectangle 512 wide and 256 high, a fast axis of 0 gives 512 points on 256 lines;
        // any other value gives 256 points on 512 lines.
        settings.m_nPointsPerLine = settings.m_nFastAxis != 0 ? nHeight : nWidth;
        settings.m_nLines = settings.m_nFastAxis != 0 ? nWidth : nHeight;
    }
    return true;
}

void CDalvexItem::Execute(CKzoPin*, int, void* pData)
{
    if (pData == nullptr)
        return;
    tagDalvexImageSettings settings;
    if (!UpdateImageSettings(*static_cast<const tagSCommData*>(pData), settings)) {
        KzoInterface::Log(L"Image settings from the earlier acquisition program could not be read.");
        return;
    }
    CKzoPin* pOut = GetOutputPinFromType(kPinDalvexLinkScanSettingsOut);
    if (pOut == nullptr)
        return;
    auto pSignal = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L"");
    pSignal->m_Data.SetCustomData(std::make_unique<CSignalScanSettings>(settings));
    // The pin must hold the new signal before PropagateData runs, since the propagate call itself
    // carries no data.
    pOut->FillData(pSignal);
    PropagateData(pOut, 0, nullptr);
}
