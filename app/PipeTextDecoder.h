#pragma once
// Text that arrives in pieces over a byte stream from another program.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace App {

// The text of a byte stream in UTF-16LE, read by read: exactly the bytes of each read are decoded,
// an odd trailing byte and a trailing high surrogate wait for the next read.
class CPipeTextDecoder {
public:
    std::wstring Decode(std::span<const uint8_t> bytes);
    // Whether a part of a character waits.
    bool HasPending() const { return m_byte.has_value() || m_surrogate != 0; }

private:
    std::optional<uint8_t> m_byte;
    char16_t m_surrogate = 0;
};

}  // namespace App
