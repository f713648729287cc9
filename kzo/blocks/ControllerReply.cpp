/*
 * Turns the controller's text replies into integers, floating-point numbers, state selections and
 * range values. ReadControllerIntegers splits and checks the words; the state and range readers
 * build on it and return no value when it yields too few.
 */
#include "kzo/blocks/ControllerReply.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/Format.h"

namespace {

// The word must not be empty, because front() is read first; ReadControllerIntegers passes only
// words with at least one character.
bool ReplyWordIsInteger(std::wstring_view word)
{
    size_t nPos = (word.front() == L'-' || word.front() == L'+') ? 1 : 0;
    if (nPos == word.size())
        return false;
    int64_t nValue = 0;
    for (; nPos < word.size(); ++nPos) {
        if (word[nPos] < L'0' || word[nPos] > L'9')
            return false;
        nValue = nValue * 10 + (word[nPos] - L'0');
        // Stopping here keeps a long run of digits from overflowing the 64-bit sum. The extra 1
        // admits 2147483648, which the last line accepts only after a minus sign.
        if (nValue > int64_t{std::numeric_limits<int32_t>::max()} + 1)
            return false;
    }
    return word.front() == L'-' || nValue <= std::numeric_limits<int32_t>::max();
}

} // namespace

std::vector<int32_t> ReadControllerIntegers(std::wstring_view reply, size_t nMax)
{
    std::vector<int32_t> values;
    size_t nPos = 0;
    while (values.size() < nMax) {
        nPos = reply.find_first_not_of(L" \t\r\n", nPos);
        if (nPos == std::wstring_view::npos)
            break;
        // The last word has no blank after it, so the npos result is cut down to the reply's
        // length.
        const size_t nEnd = std::min(reply.find_first_of(L" \t\r\n", nPos), reply.size());
        const std::wstring word(reply.substr(nPos, nEnd - nPos));
        nPos = nEnd;
        if (!ReplyWordIsInteger(word))
            break;
        int nValue = 0;
        if (platform::Scan(word.c_str(), L"%d", &nValue) != 1)
            break;
        values.push_back(nValue);
    }
    return values;
}

std::optional<double> ReadControllerNumber(const std::wstring& reply)
{
    double dValue = 0.0;
    if (platform::Scan(reply.c_str(), L"%lE", &dValue) != 1)
        return std::nullopt;
    return dValue;
}

std::optional<double> ReadControllerNumber(const std::string& reply)
{
    double dValue = 0.0;
    if (platform::Scan(reply.c_str(), "%lE", &dValue) != 1)
        return std::nullopt;
    return dValue;
}

std::optional<int32_t> ReadControllerStateBits(std::wstring_view reply, uint32_t nBit)
{
    const std::vector<int32_t> words = ReadControllerIntegers(reply, 2);
    if (words.size() < 2)
        return std::nullopt;
    // With nBit 4, the reply "0 4" gives 1, "4 4" gives 2 and "4 0" gives 0.
    if ((static_cast<uint32_t>(words[0]) & nBit) == 0)
        return 1;
    return (static_cast<uint32_t>(words[1]) & nBit) != 0 ? 2 : 0;
}

std::optional<double> ReadControllerRangeCode(std::wstring_view reply, double dRange)
{
    const std::vector<int32_t> words = ReadControllerIntegers(reply, 1);
    if (words.empty())
        return std::nullopt;
    const double dAbs = std::fabs(dRange);
    // The sum in 64 bits, so every code of the signed word lands in -|R| ... |R|.
    const int64_t nCode = int64_t{words[0]} + 2147483648LL;
    // With a range of 10, the word -2147483648 becomes code 0 and gives -10, and 2147483647
    // becomes 4294967295 and gives 10. The word 0 lands just above zero, as the code count is
    // even.
    return static_cast<double>(nCode) * 2.0 * dAbs / 4294967295.0 - dAbs;
}
