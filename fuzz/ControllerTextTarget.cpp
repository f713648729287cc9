// A text result the controller sends for a block's output pin (peak search and measurement, lock
// guard): the input is the bytes with their length. The signal holds exactly one character per
// byte handed over, whatever the bytes are, and reaches the pin whole.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "kzo/blocks/HWPrimitive.h"
#include "kzo/items/Signal.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    CClassRefPtr<CKzoItemInfo> info(new CKzoItemInfo);
    info->m_eItemType = 8669;
    info->m_lstOutPinInfo.push_back(
        CClassRefPtr<CKzoPinInfo>(new CKzoPinInfo(190, L"Peak", L"", CKzoPinInfo::E_OUTPUT, 1, nullptr)));
    CHWPrimitive block(1, info.get());
    block.Create(-1, nullptr);

    // An exact-size copy, so reading past the length shows under the sanitizer.
    auto bytes = std::make_unique<char[]>(size == 0 ? 1 : size);
    if (size > 0)
        std::memcpy(bytes.get(), data, size);
    block.SetStringData(190, 1, static_cast<uint32_t>(size), bytes.get());

    const auto pSignal = block.GetOutputPinFromType(190)->GetData();
    fuzz::Require(pSignal != nullptr, "every text gives a signal");
    fuzz::Require(pSignal->m_Data.m_eType == SIGNAL_DATA_WCHAR, "a text gives 16-bit characters");
    fuzz::Require(pSignal->m_Data.m_nCount == size, "one character per byte");
    const std::u16string units(reinterpret_cast<const char16_t*>(pSignal->m_Data.GetBuffer()), size);
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        fuzz::Require(byte >= 0x80 || units[i] == byte, "ASCII stays as it is");
    }
    return 0;
}
