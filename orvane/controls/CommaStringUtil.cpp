/*
 * Converts between typed lists such as "3-1,2,7" and vectors of int. Parsing strips spaces, cuts
 * the text at commas and passes accepted numbers through a collector that subtracts the offset and
 * drops repeats; generating adds the offset back and joins runs. With offset 1 that text gives 0,
 * 1, 2, 6, which is written back as "1-3,7". Parts that do not read are skipped without an error.
 */
#include "orvane/controls/CommaStringUtil.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "platform/Format.h"

namespace {

// A part's leading decimal integer, as "%d" reads it; none when it does not start with one.
std::optional<long long> ReadInteger(const std::wstring& part)
{
    int value = 0;
    if (part.empty() || platform::Scan(part.c_str(), L"%d", &value) != 1)
        return std::nullopt;
    return value;
}

class CNumberCollector {
public:
    CNumberCollector(std::vector<int>& numbers, int offset) : m_numbers(numbers), m_nOffset(offset) {}

    size_t Count() const { return m_numbers.size(); }
    // Lets a repeated number pass when the list is full, since Take adds nothing for it.
    bool Has(long long n) const
    {
        const long long shifted = n - m_nOffset;
        return shifted >= INT32_MIN && shifted <= INT32_MAX && m_seen.count(static_cast<int>(shifted)) != 0;
    }

    void Take(long long n)
    {
        // Done in 64 bits so that the subtraction cannot overflow; a result that does not fit an
        // int is dropped.
        const long long shifted = n - m_nOffset;
        if (shifted < INT32_MIN || shifted > INT32_MAX)
            return;
        const int value = static_cast<int>(shifted);
        if (m_seen.insert(value).second)
            m_numbers.push_back(value);
    }

private:
    std::vector<int>& m_numbers;
    int m_nOffset;
    std::unordered_set<int> m_seen;   // keeps the uniqueness check linear for long lists
};

}  // namespace

int CCommaStringUtil::ParseCommaString(std::wstring_view text, std::vector<int>& numbers, int min, int max, int offset)
{
    std::wstring clean;
    clean.reserve(text.size() + 1);
    // Spaces go everywhere, also inside a number: "1 2" reads as 12.
    for (const wchar_t c : text)
        if (c != L' ')
            clean.push_back(c);
    // The closing comma lets the loop take the last part like the others.
    clean.push_back(L',');

    const bool limited = min != 0 || max != 0;
    numbers.clear();
    CNumberCollector collector(numbers, offset);
    size_t start = 0;
    for (size_t comma = clean.find(L',', start); comma != std::wstring::npos; comma = clean.find(L',', start)) {
        const std::wstring part = clean.substr(start, comma - start);
        start = comma + 1;
        // Searching from index 1 leaves a leading minus as a sign: "-5" is a single number, "-5-3"
        // splits into -5 and 3.
        const size_t hyphen = part.size() > 1 ? part.find(L'-', 1) : std::wstring::npos;
        if (hyphen == std::wstring::npos) {
            const std::optional<long long> n = ReadInteger(part);
            if (n && (!limited || (*n >= min && *n <= max)) &&
                (collector.Count() < static_cast<size_t>(kMaxRangeCount) || collector.Has(*n)))
                collector.Take(*n);
            continue;
        }
        std::optional<long long> first = ReadInteger(part.substr(0, hyphen));
        std::optional<long long> last = ReadInteger(part.substr(hyphen + 1));
        if (!first || !last)
            continue;
        if (*first > *last)
            std::swap(first, last);
        // Clipping comes before the length check, so with limits 1 and 10 "1-2000000000" counts as
        // 10 numbers. A range wholly outside, such as 20-30, becomes 20 to 10 and the loop below
        // adds nothing.
        if (limited) {
            first = std::max<long long>(*first, min);
            last = std::min<long long>(*last, max);
        }
        // Measured by its length, so that a dropped range costs nothing to look at.
        if (*last - *first + 1 > kMaxRangeCount - static_cast<long long>(collector.Count()))
            continue;
        for (long long n = *first; n <= *last; ++n)
            collector.Take(n);
    }
    return 1;
}

int CCommaStringUtil::GenerateCommaString(const std::vector<int>& numbers, std::wstring& text, int offset)
{
    text.clear();
    size_t i = 0;
    while (i < numbers.size()) {
        size_t end = i;
        // Widened so that a stored INT_MAX does not overflow on + 1. Neighbours in list order are
        // joined, nothing is sorted: 3, 2, 1 stays "3,2,1".
        while (end + 1 < numbers.size() && static_cast<long long>(numbers[end + 1]) == static_cast<long long>(numbers[end]) + 1)
            ++end;
        if (!text.empty())
            text += L',';
        const int64_t first = static_cast<int64_t>(numbers[i]) + offset;
        const int64_t last = static_cast<int64_t>(numbers[end]) + offset;
        text += end == i ? platform::Format(L"%I64d", first) : platform::Format(L"%I64d-%I64d", first, last);
        i = end + 1;
    }
    return 1;
}

bool CCommaStringUtil::IsPresent(const std::vector<int>& numbers, int n)
{
    return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
}
