#include "app/PipeTextDecoder.h"

#include <utility>

#include "platform/Text.h"

namespace App {

std::wstring CPipeTextDecoder::Decode(std::span<const uint8_t> bytes)
{
    std::u16string units;
    units.reserve(bytes.size() / 2 + 2);
    if (m_surrogate != 0)
        units.push_back(std::exchange(m_surrogate, char16_t{0}));
    size_t i = 0;
    if (m_byte && !bytes.empty()) {
        units.push_back(static_cast<char16_t>(*m_byte | (bytes[0] << 8)));
        m_byte.reset();
        i = 1;
    }
    for (; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    if (i < bytes.size())
        m_byte = bytes[i];
    // A high surrogate at the end may find its low half in the next read.
    if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) {
        m_surrogate = units.back();
        units.pop_back();
    }
    return platform::FromUtf16(units);
}

}  // namespace App
