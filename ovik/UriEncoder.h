#pragma once
// Codes arbitrary text into letters, digits and "-XX" escapes, so that it can serve as an XML
// attribute name, and back.

#include <string>

class CUriEncoder {
public:
    // Letters and digits stay; every other character up to U+00FF becomes "-" and two upper-case
    // hexadecimal digits. Characters above U+00FF stay as they are (the decoder copies them back).
    static void UriEncode(std::wstring& text);
    // Replaces "-XX" by the character XX while three characters remain; a hyphen not followed by
    // two hexadecimal digits is kept as it is.
    static void UriDecode(std::wstring& text);
};
