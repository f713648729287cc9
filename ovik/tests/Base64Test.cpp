/*
 * Checks the Base64 coder and the hyphen escaping of CUriEncoder against fixed texts and by round
 * trips. The Base64 tests cover both the static functions and the pointer interface, where a coder
 * object keeps its result in a buffer that is fetched afterwards. Small local functions supply the
 * input bytes, and a derived struct opens the protected character helpers.
 */
#include "ovik/Base64Coder.h"
#include "ovik/UriEncoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A literal passed here ends at its first zero byte, because the view takes its length from the
// terminator.
std::vector<unsigned char> Bytes(std::string_view text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Values wrap modulo 256: 11, 48, 85 and so on. As 37 is odd, no value repeats within 256 bytes,
// so a lost or swapped byte shows up in a comparison.
std::vector<unsigned char> Pattern(size_t length)
{
    std::vector<unsigned char> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    return bytes;
}

// Reaches the protected one-character helpers.
struct Base64Probe : Base64Coder {
    using Base64Coder::Decode;
    using Base64Coder::Encode;
    using Base64Coder::IsBase64;
};

}  // namespace

TEST(Base64, EncodesShortInputsWithLineBreakAfterFirstGroup)
{
    EXPECT_EQ(Base64Coder::Encode(Bytes("Man")), "TWFu\r\n");
    EXPECT_EQ(Base64Coder::Encode(Bytes("M")), "TQ==\r\n");
    EXPECT_EQ(Base64Coder::Encode(Bytes("Ma")), "TWE=\r\n");
    EXPECT_EQ(Base64Coder::Encode(std::vector<unsigned char>{}), "");
}

TEST(Base64, BreaksLinesAfterGroupsStartingAtMultiplesOf57)
{
    const std::string text57 = Base64Coder::Encode(Pattern(57));
    // 57 bytes make 19 groups: one of 4 characters, the line break, then 18 groups with 72
    // characters. The next break would need a group starting at byte 57.
    ASSERT_EQ(text57.size(), 4u + 2u + 72u);
    EXPECT_EQ(text57.substr(4, 2), "\r\n");
    EXPECT_EQ(text57.find('\r', 6), std::string::npos);

    // The twentieth group starts at byte 57 and is also the last, so the text ends with a break.
    const std::string text60 = Base64Coder::Encode(Pattern(60));
    ASSERT_EQ(text60.size(), 4u + 2u + 76u + 2u);
    EXPECT_EQ(text60.substr(text60.size() - 2), "\r\n");

    // 200 bytes: breaks after the groups at 0, 57, 114 and 171.
    const std::string text200 = Base64Coder::Encode(Pattern(200));
    std::vector<size_t> lineLengths;
    size_t start = 0;
    for (size_t pos = text200.find("\r\n"); pos != std::string::npos; pos = text200.find("\r\n", start)) {
        lineLengths.push_back(pos - start);
        start = pos + 2;
    }
    // The rest after the last break: bytes 174 to 199 make nine groups, the last one padded, hence
    // 36 characters.
    lineLengths.push_back(text200.size() - start);
    EXPECT_EQ(lineLengths, (std::vector<size_t>{4, 76, 76, 76, 36}));
}

TEST(Base64, RoundTripsEveryLengthUpTo200)
{
    // Covers all three remainders modulo 3, and so each padding form, as well as the line breaks
    // at 57, 114 and 171.
    for (size_t length = 0; length <= 200; ++length) {
        SCOPED_TRACE(length);
        const auto bytes = Pattern(length);
        EXPECT_EQ(Base64Coder::Decode(Base64Coder::Encode(bytes)), bytes);

        Base64Coder coder;
        coder.Encode(bytes.data(), static_cast<unsigned long>(bytes.size()));
        unsigned char* text = nullptr;
        unsigned long textLength = 0;
        coder.GetEncodeBuffer(text, textLength);
        // The input is the coder's own encode buffer, so decoding must not disturb that text
        // before reading it.
        coder.Decode(text, textLength);
        unsigned char* decoded = nullptr;
        unsigned long decodedLength = 0;
        coder.GetDecodeBuffer(decoded, decodedLength);
        // Stops the test on a mismatch, because the comparison below reads length bytes from
        // decoded.
        ASSERT_EQ(decodedLength, length);
        EXPECT_TRUE(length == 0 || std::equal(bytes.begin(), bytes.end(), decoded));
    }
}

TEST(Base64, DecodingSkipsForeignCharactersAndFillsMissingWithA)
{
    EXPECT_EQ(Base64Coder::Decode("TWFu"), Bytes("Man"));
    EXPECT_EQ(Base64Coder::Decode("T W\r\nF\tu\r\n"), Bytes("Man"));
    // The explicit count of 8 keeps the embedded zero bytes, which the decoder must skip like
    // other foreign characters.
    EXPECT_EQ(Base64Coder::Decode(std::string("T\0W\0F\0u\0", 8)), Bytes("Man")) << "UTF-16 text as bytes";
    // Padding shortens the result to one byte, unlike the missing character in the next case.
    EXPECT_EQ(Base64Coder::Decode("TQ=="), Bytes("M"));
    // "TWE" lacks its fourth character, read as "A": three bytes.
    EXPECT_EQ(Base64Coder::Decode("TWE"), (std::vector<unsigned char>{'M', 'a', 0}));
    EXPECT_EQ(Base64Coder::Decode("!*#"), std::vector<unsigned char>{});
}

TEST(Base64, PointerInterfaceKeepsBufferForNullOrEmptyInput)
{
    Base64Coder coder;
    unsigned char* text = nullptr;
    // Starts at a nonzero value so that the 0 expected below proves the call wrote it.
    unsigned long length = 99;
    coder.GetEncodeBuffer(text, length);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0u);

    const unsigned char man[] = {'M', 'a', 'n'};
    coder.Encode(man, 3);
    // A null pointer with a length and a valid pointer with length zero must each leave the
    // earlier result in place.
    coder.Encode(nullptr, 3);
    coder.Encode(man, 0);
    coder.GetEncodeBuffer(text, length);
    ASSERT_EQ(length, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), length), "TWFu\r\n");
}

TEST(Base64, CharacterHelpersFollowTheAlphabet)
{
    // The cast selects the one-character overload. The values tested are the starts of the letter
    // and digit ranges, then the two symbols.
    EXPECT_EQ(Base64Probe::Encode(static_cast<unsigned char>(0)), 'A');
    EXPECT_EQ(Base64Probe::Encode(static_cast<unsigned char>(26)), 'a');
    EXPECT_EQ(Base64Probe::Encode(static_cast<unsigned char>(52)), '0');
    EXPECT_EQ(Base64Probe::Encode(static_cast<unsigned char>(62)), '+');
    EXPECT_EQ(Base64Probe::Encode(static_cast<unsigned char>(63)), '/');
    EXPECT_EQ(Base64Probe::Decode('+'), 62);
    EXPECT_EQ(Base64Probe::Decode('/'), 63);
    // Padding gives the same value as '/', so a caller cannot tell the two apart by this value
    // alone.
    EXPECT_EQ(Base64Probe::Decode('='), 63);
    EXPECT_EQ(Base64Probe::Decode('z'), 51);
    EXPECT_TRUE(Base64Probe::IsBase64('='));
    EXPECT_FALSE(Base64Probe::IsBase64('-'));
}

TEST(UriEncoder, CodesEverythingButLettersAndDigits)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* coded;
    };
    // "A-B" shows that the hyphen is escaped too, as 2D; left alone, it could be mistaken for the
    // start of an escape.
    const Case cases[] = {
        {L"Pin 1", L"Pin-201"},
        {L"A-B", L"A-2DB"},
        {L"a_b", L"a-5Fb"},
        {L"\u00E9t\u00E9", L"-E9t-E9"},
        {L"", L""},
        {L"Gain2", L"Gain2"},
        {L"\u2122", L"\u2122"},   // above U+00FF: kept, and the decoder copies it back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both functions change their argument, so each case works on a copy and keeps the
        // original for the final comparison.
        std::wstring text = c.text;
        CUriEncoder::UriEncode(text);
        EXPECT_EQ(text, c.coded);
        CUriEncoder::UriDecode(text);
        EXPECT_EQ(text, c.text);
    }
}

TEST(UriEncoder, RoundTripsEveryCharacterUpToFF)
{
    std::wstring all;
    // Starts with U+0000, which the string holds as an ordinary character because it tracks its
    // own length.
    for (wchar_t c = 0; c <= 0xFF; ++c)
        all += c;
    std::wstring text = all;
    CUriEncoder::UriEncode(text);
    // Of the 256 characters, 62 stay and 194 become three characters each, all drawn from this
    // set.
    EXPECT_EQ(text.find_first_not_of(L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-"),
              std::wstring::npos);
    CUriEncoder::UriDecode(text);
    EXPECT_EQ(text, all);
}

TEST(UriEncoder, DecodingNeedsThreeRemainingCharacters)
{
    struct Case {
        const wchar_t* coded;
        const wchar_t* decoded;
    };
    // "-41" is the shortest text that can hold an escape. "-6a-6A" accepts both cases of
    // hexadecimal digits, and in "x-41-4" the two characters left after the escape are copied
    // unchanged.
    const Case cases[] = {
        {L"-", L"-"},
        {L"-4", L"-4"},
        {L"a-4", L"a-4"},
        {L"-41", L"A"},
        {L"-6a-6A", L"jj"},
        {L"x-41-4", L"xA-4"},
        {L"-ZZ1", L"-ZZ1"},   // not hexadecimal: the hyphen stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coded);
        std::wstring text = c.coded;
        CUriEncoder::UriDecode(text);
        EXPECT_EQ(text, c.decoded);
    }
}
