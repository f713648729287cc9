/*
 * Passes each usable signal block from the input pin on to an outside program. Execute takes the
 * block from the pin, PackSignal turns it into the forwarding record, GetBytes serializes that,
 * and SendData hands the bytes to the communication layer. The item's parameters are read anew for
 * each block, so a changed port or host applies from the next one.
 */
#include "kzo/items/ExternalApplicationItem.h"

#include <cstring>
#include <limits>
#include <memory>

#include "kzo/items/ExtApplicationData.h"
#include "kzo/items/Signal.h"
#include "kzo/model/HixInterface.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "platform/Text.h"

namespace {


// The integer of a parameter whatever integer tag it was stored with.
bool ExtAppIntParam(CKzoItem& item, int32_t nID, int32_t& nValue)
{
    CKzoParam param;
    if (!item.GetProperty(nID, param))
        return false;
    // Each tag is read through its own member or conversion; text and composite values fail.
    switch (param.m_vtValue.vt) {
    case KYV_UI1: nValue = param.m_vtValue.bVal; return true;
    case KYV_I2: nValue = param.m_vtValue.iVal; return true;
    case KYV_BOOL:
    case KYV_I4:
    case KYV_R4:
    case KYV_R8: nValue = param.m_vtValue.GetValue<int32_t>(); return true;
    default: return false;
    }
}

// Copies sample by sample with memcpy, so the buffer needs no alignment for T. T decides the sign:
// the bytes FF FF become -1 as int16_t and 65535 as uint16_t.
template <typename T>
void WidenSamples(const uint8_t* pBuffer, uint32_t nCount, std::vector<int32_t>& out)
{
    out.resize(nCount);
    for (uint32_t i = 0; i < nCount; ++i) {
        T sample{};
        std::memcpy(&sample, pBuffer + size_t{i} * sizeof(T), sizeof(T));
        out[i] = static_cast<int32_t>(sample);
    }
}

}  // namespace

CExternalApplicationItem::~CExternalApplicationItem() = default;

bool CExternalApplicationItem::PackSignal(const tagSSignal& signal, tagExtApplicationData& out)
{
    const tagSSignalData& data = signal.m_Data;
    const uint8_t* pBuffer = data.GetBuffer();
    if (data.m_nCount == 0 || pBuffer == nullptr)
        return false;
    switch (data.m_eType) {
    case SIGNAL_DATA_UINT8: WidenSamples<uint8_t>(pBuffer, data.m_nCount, out.m_vecSamples); break;
    case SIGNAL_DATA_INT16: WidenSamples<int16_t>(pBuffer, data.m_nCount, out.m_vecSamples); break;
    case SIGNAL_DATA_WCHAR: WidenSamples<uint16_t>(pBuffer, data.m_nCount, out.m_vecSamples); break;
    // Four-byte samples keep their bit pattern; a float is not converted to an integer, so 1.0f is
    // stored as 1065353216.
    case SIGNAL_DATA_FLOAT:
    case SIGNAL_DATA_INT32:
        out.m_vecSamples.resize(data.m_nCount);
        std::memcpy(out.m_vecSamples.data(), pBuffer, size_t{data.m_nCount} * 4);
        break;
    default: return false;
    }
    out.m_ullTimeStamp = signal.m_ullTimeStamp;
    out.m_fInterval = signal.GetInterval();
    out.m_fGain = data.m_fGain;
    out.m_strLabel = data.m_strLabel;
    out.m_strUnit = data.m_strUnit;
    return true;
}

void CExternalApplicationItem::Execute(CKzoPin*, int, void*)
{
    CKzoPin* pIn = GetInputPinFromType(kPinExternalApplicationDataIn);
    if (pIn == nullptr)
        return;
    // The shared pointer keeps the block alive while it is packed.
    const std::shared_ptr<tagSSignal> pSignal = pIn->GetData();
    tagExtApplicationData block;
    if (!pSignal || !PackSignal(*pSignal, block))
        return;
    int32_t nCode = 0;
    if (!ExtAppIntParam(*this, 100, nCode))
        return;
    const std::vector<uint8_t> bytes = block.GetBytes();
    SendData(static_cast<uint16_t>(nCode), bytes.data(), bytes.size());
}

// True means that the bytes were handed to the communication layer, not that they arrived; the
// outcome of that call is not looked at.
bool CExternalApplicationItem::SendData(uint16_t nCode, const uint8_t* pData, size_t nLength)
{
    CKzoParam link;
    int32_t nKind = 0;
    if (!GetProperty(KzoParams::ExternalApplication::kHost, link) || link.m_vtValue.vt != KYV_BSTR ||
        !ExtAppIntParam(*this, 102, nKind))
        return false;
    IHixInterface* pHix = KzoInterface::GetHixInterface();
    // The layer takes the length as an int, so a longer block is refused before the cast below.
    if (pHix == nullptr || nLength > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    const std::string strLink = platform::ToWindows1252(link.m_vtValue.GetString());
    pHix->SendDataToExtApp(strLink.c_str(), nCode, pData, static_cast<int>(nLength), nKind);
    return true;
}
