// Shortening a text in place with "..." to a pixel width, within the caller's buffer.
#include "tracel/Tracel.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include <algorithm>
#include <string>

namespace {

// A size in pixels does not depend on the screen's resolution. Expected widths are measured with
// this same font, so they hold even if Qt substitutes another family.
QFont TestFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12);
    return font;
}

int Width(const wchar_t* text)
{
    return QFontMetrics(TestFont()).horizontalAdvance(QString::fromWCharArray(text));
}

TEST(TracelEllipsis, ShortensToTheLongestStartThatFitsWithTheDots)
{
    struct Case {
        const wchar_t* text;
        int width;
        const wchar_t* result;
    };
    // The width is an inclusive limit: exactly the width of "abcd..." keeps the d, one pixel less
    // loses it. The dots stay even at width 0, while an empty text gets none.
    const Case cases[] = {
        {L"abcdefghij", Width(L"abcd..."), L"abcd..."},
        {L"abcdefghij", Width(L"abcd...") - 1, L"abc..."},
        {L"abcdefghij", Width(L"abcdefghij"), L"abcdefghij"},   // fits: unchanged
        {L"abcdefghij", 0, L"..."},
        {L"", 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        wchar_t buffer[32] = {};
        // copy writes no terminator; stopping at 31 leaves the buffer's last zero to end the text.
        std::wstring(c.text).copy(buffer, 31);
        _FormatTextWithEllipsis(buffer, 32, TestFont(), c.width, 0);
        EXPECT_EQ(std::wstring(buffer), c.result);
    }
}

TEST(TracelEllipsis, NeverWritesPastTheBufferLength)
{
    struct Case {
        int length;
        int width;
        const wchar_t* result;
    };
    // The length includes the terminator: 6 leaves five characters, "ab" and three dots, and 3
    // leaves room for two dots only. Length 11 just holds the ten letters whole, while 10 has to
    // shorten them.
    const Case cases[] = {
        {6, 1000, L"ab..."},   // the text runs past the buffer: it cannot be whole
        {6, Width(L"a..."), L"a..."},
        {3, 1000, L".."},
        {1, 1000, L""},
        {11, 1000, L"abcdefghij"},
        {10, 1000, L"abcdef..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        wchar_t buffer[16];
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        std::wstring(L"abcdefghij").copy(buffer, 10);
        buffer[10] = L'\0';
        wchar_t before[16];
        std::copy(std::begin(buffer), std::end(buffer), before);
        _FormatTextWithEllipsis(buffer, c.length, TestFont(), c.width, 0);
        EXPECT_EQ(std::wstring(buffer), c.result);
        // Compares from the given length onwards with the snapshot taken before the call. With
        // length 3, for example, the d at index 3 must survive.
        for (int i = c.length; i < 16; ++i)
            EXPECT_EQ(buffer[i], before[i]) << "character " << i;
    }
    // A null text is accepted; returning at all is the check.
    _FormatTextWithEllipsis(nullptr, 5, TestFont(), 10, 0);
}

}  // namespace
