/*
 * Rewrites a wide string in place into hyphen escapes and back. Each direction builds a second
 * string and moves it over the argument. The hyphen is itself escaped, so in encoded text each
 * hyphen starts an escape and decoding is unambiguous.
 */
#include "ovik/UriEncoder.h"

namespace {

bool StaysUncoded(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

}  // namespace

void CUriEncoder::UriEncode(std::wstring& text)
{
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring coded;
    coded.reserve(text.size());
    for (wchar_t c : text) {
        if (StaysUncoded(c) || static_cast<unsigned long>(c) > 0xFF) {
            coded += c;
            continue;
        }
        // U+00E9 gives "-E9": the high four bits are 14, digit E, and the low four are 9.
        coded += L'-';
        coded += kDigits[(c >> 4) & 0xF];
        coded += kDigits[c & 0xF];
    }
    text = std::move(coded);
}

void CUriEncoder::UriDecode(std::wstring& text)
{
    std::wstring decoded;
    decoded.reserve(text.size());
    size_t i = 0;
    // Adding to i, rather than subtracting from size(), avoids unsigned wrap-around on texts
    // shorter than three characters.
    while (i + 3 <= text.size()) {
        if (text[i] == L'-') {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<wchar_t>(high * 16 + low);
                i += 3;
                continue;
            }
        }
        decoded += text[i];
        ++i;
    }
    // Copies the last characters, two at most, which are too few for an escape.
    decoded.append(text, i, std::wstring::npos);
    text = std::move(decoded);
}
