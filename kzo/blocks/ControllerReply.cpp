#include "kzo/blocks/ControllerReply.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/Format.h"

namespace {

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
