/*
 * Makes random GUIDs and converts them to and from a 38-character braced text. What GuidToString
 * writes, GuidFromString reads back to the same value; malformed text gives nullopt, not an
 * exception.
 */
#include "platform/Guid.h"

#include <cstring>
#include <random>

#include "platform/Format.h"

namespace platform {

GUID NewGuid()
{
    // Each thread seeds its own engine on its first call, so calls need no lock.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    uint8_t bytes[16];
    for (int i = 0; i < 16; i += 8) {
        const uint64_t r = engine();
        std::memcpy(bytes + i, &r, 8);
    }
    GUID g;
    std::memcpy(&g, bytes, 16);
    // Only the top four bits are replaced: 0xABCD becomes 0x4BCD. Below, the top two bits change,
    // so 0xFF becomes 0xBF.
    g.Data3 = static_cast<uint16_t>((g.Data3 & 0x0FFF) | 0x4000);   // version 4
    g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
    return g;
}

std::wstring GuidToString(const GUID& g)
{
    return Format(L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, unsigned(g.Data2), unsigned(g.Data3),
                  unsigned(g.Data4[0]), unsigned(g.Data4[1]), unsigned(g.Data4[2]), unsigned(g.Data4[3]),
                  unsigned(g.Data4[4]), unsigned(g.Data4[5]), unsigned(g.Data4[6]), unsigned(g.Data4[7]));
}

std::optional<GUID> GuidFromString(std::wstring_view text)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}')
        return std::nullopt;
    auto hex = [](wchar_t c) -> int {
        if (c >= L'0' && c <= L'9') return c - L'0';
        if (c >= L'A' && c <= L'F') return c - L'A' + 10;
        if (c >= L'a' && c <= L'f') return c - L'a' + 10;
        return -1;
    };
    uint8_t nibbles[32];
    int n = 0;
    // Covers indexes 1 to 36; less the four dashes that leaves 32 digits, exactly filling nibbles.
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != L'-')
                return std::nullopt;
            continue;
        }
        const int v = hex(text[i]);
        if (v < 0)
            return std::nullopt;
        nibbles[n++] = static_cast<uint8_t>(v);
    }
    // Joins digits with the highest first: 1, 2, 3, 4 give 0x1234, whatever the machine's byte
    // order.
    auto value = [&](int first, int count) {
        uint64_t v = 0;
        for (int i = 0; i < count; ++i)
            v = (v << 4) | nibbles[first + i];
        return v;
    };
    GUID g;
    g.Data1 = static_cast<uint32_t>(value(0, 8));
    g.Data2 = static_cast<uint16_t>(value(8, 4));
    g.Data3 = static_cast<uint16_t>(value(12, 4));
    // Data4[0] comes from nibbles 16 and 17, Data4[7] from 30 and 31.
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = static_cast<uint8_t>(value(16 + 2 * i, 2));
    return g;
}

}  // namespace platform
