#pragma once
// Base64 (RFC 4648 alphabet) for binary data carried inside XML documents, such as pixel images
// and session preview pictures.

#include <string>
#include <vector>

class Base64Coder {
public:
    Base64Coder() = default;
    virtual ~Base64Coder();
    Base64Coder(const Base64Coder&) = delete;
    Base64Coder& operator=(const Base64Coder&) = delete;

    // The text has a CR LF after every group of four characters whose input starts at a multiple
    // of 57 bytes: after the first group, then after every 76 characters.
    static std::string Encode(const std::vector<unsigned char>& data);
    // Characters outside the alphabet and "=" are skipped; a group cut short counts its missing
    // characters as "A".
    static std::vector<unsigned char> Decode(const std::string& text);

    // Replace the coder's encode buffer with the text of the bytes; null data or length 0 leaves
    // it as it is.
    void Encode(const unsigned char* data, unsigned long length);
    // Replace the coder's decode buffer with the bytes of the text.
    void Decode(const unsigned char* text, unsigned long length);

    // The buffers stay owned by the coder; the pointer is null while the buffer is empty.
    void GetEncodeBuffer(unsigned char*& buffer, unsigned long& length);
    void GetDecodeBuffer(unsigned char*& buffer, unsigned long& length);

protected:
    static char Encode(unsigned char value);   // a 6-bit value to its character
    static unsigned char Decode(char c);       // "+" 62, "/" and every other character 63
    static bool IsBase64(char c);              // the alphabet and "="

private:
    static std::string EncodeBytes(const unsigned char* data, size_t length);
    static std::vector<unsigned char> DecodeText(const char* text, size_t length);

    std::vector<unsigned char> m_decodeBuffer;
    std::vector<unsigned char> m_encodeBuffer;   // Base64 text, not terminated
};
