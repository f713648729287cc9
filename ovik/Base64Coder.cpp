/*
 * Converts between bytes and Base64 text, with EncodeBytes and DecodeText doing the work for all
 * overloads. The vector and string overloads return their result, while the pointer overloads keep
 * it in a member buffer that the matching Get method then exposes. That pointer belongs to the
 * coder and holds only until the buffer is next changed or the coder goes.
 */
#include "ovik/Base64Coder.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kBytesPerLine = 57;
}  // namespace

Base64Coder::~Base64Coder() = default;

char Base64Coder::Encode(unsigned char value)
{
    return kAlphabet[value & 0x3F];
}

unsigned char Base64Coder::Decode(char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return static_cast<unsigned char>(c - '0' + 52);
    if (c == '+')
        return 62;
    // '/' ends here, but so does '=', which is why DecodeText tests for padding itself before it
    // writes a second or third byte.
    return 63;
}

bool Base64Coder::IsBase64(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

std::string Base64Coder::EncodeBytes(const unsigned char* data, size_t length)
{
    std::string text;
    text.reserve((length + 2) / 3 * 4 + (length / kBytesPerLine + 1) * 2);
    for (size_t i = 0; i < length; i += 3) {
        const unsigned a = data[i];
        // Bytes missing from the last group count as zero, and '=' takes the place of characters
        // that would carry none of the data. The single byte 65 gives 65 / 4 = 16 and 1040 % 64 =
        // 16, so the group is "QQ==".
        const unsigned b = i + 1 < length ? data[i + 1] : 0;
        const unsigned c = i + 2 < length ? data[i + 2] : 0;
        text += Encode(static_cast<unsigned char>(a / 4));
        text += Encode(static_cast<unsigned char>((a * 16) % 64 + b / 16));
        text += i + 1 < length ? Encode(static_cast<unsigned char>((b * 4) % 64 + c / 64)) : '=';
        text += i + 2 < length ? Encode(static_cast<unsigned char>(c % 64)) : '=';
        if (i % kBytesPerLine == 0)
            text += "\r\n";
    }
    return text;
}

std::vector<unsigned char> Base64Coder::DecodeText(const char* text, size_t length)
{
    std::string chars;
    chars.reserve(length);
    // Line breaks and other foreign characters are dropped first, so that the groups of four below
    // line up.
    for (size_t i = 0; i < length; ++i) {
        if (IsBase64(text[i]))
            chars += text[i];
    }
    std::vector<unsigned char> bytes;
    bytes.reserve(chars.size() / 4 * 3 + 3);
    for (size_t i = 0; i < chars.size(); i += 4) {
        auto at = [&](size_t k) { return i + k < chars.size() ? chars[i + k] : 'A'; };
        const unsigned w = Decode(at(0));
        const unsigned x = Decode(at(1));
        const unsigned y = Decode(at(2));
        const unsigned z = Decode(at(3));
        // The remainder by 256 cuts off bits that already went into the byte before. "QUI=" has
        // the values 16, 20 and 8: 64 + 1 = 65, then (320 + 2) % 256 = 66, and the '=' in fourth
        // place suppresses the third byte.
        bytes.push_back(static_cast<unsigned char>((w * 4 + x / 16) % 256));
        if (at(2) != '=')
            bytes.push_back(static_cast<unsigned char>((x * 16 + y / 4) % 256));
        if (at(3) != '=')
            bytes.push_back(static_cast<unsigned char>((y * 64 + z) % 256));
    }
    return bytes;
}

std::string Base64Coder::Encode(const std::vector<unsigned char>& data)
{
    return EncodeBytes(data.data(), data.size());
}

std::vector<unsigned char> Base64Coder::Decode(const std::string& text)
{
    return DecodeText(text.data(), text.size());
}

void Base64Coder::Encode(const unsigned char* data, unsigned long length)
{
    if (data == nullptr || length == 0)
        return;
    const std::string text = EncodeBytes(data, length);
    m_encodeBuffer.assign(text.begin(), text.end());
}

void Base64Coder::Decode(const unsigned char* text, unsigned long length)
{
    // A null text decodes as an empty one, which replaces the earlier result with an empty buffer.
    if (text == nullptr)
        length = 0;
    m_decodeBuffer = DecodeText(reinterpret_cast<const char*>(text), length);
}

void Base64Coder::GetEncodeBuffer(unsigned char*& buffer, unsigned long& length)
{
    // An empty result is handed out as null with length 0.
    buffer = m_encodeBuffer.empty() ? nullptr : m_encodeBuffer.data();
    length = static_cast<unsigned long>(m_encodeBuffer.size());
}

void Base64Coder::GetDecodeBuffer(unsigned char*& buffer, unsigned long& length)
{
    buffer = m_decodeBuffer.empty() ? nullptr : m_decodeBuffer.data();
    length = static_cast<unsigned long>(m_decodeBuffer.size());
}
