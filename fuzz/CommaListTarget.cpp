// Curve lists as a user types them: the first four bytes choose the limits and the offset, the
// rest is the text. Whatever is typed, the numbers come back each once, within the limit, and a
// list written from them reads back to the same numbers.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "orvane/controls/CommaStringUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::CInputReader input(data, size);
    const int min = input.Signed();
    const int span = input.Byte();
    const int max = min + span;
    const int offset = input.Signed();
    const bool limited = input.Byte() % 2 == 0;
    std::wstring text;
    for (const uint8_t byte : input.Rest())
        text.push_back(static_cast<wchar_t>(byte));

    std::vector<int> numbers;
    CCommaStringUtil::ParseCommaString(text, numbers, limited ? min : 0, limited ? max : 0, offset);
    fuzz::Require(std::set<int>(numbers.begin(), numbers.end()).size() == numbers.size(), "each number once");
    if (limited && (min != 0 || max != 0))
        for (const int n : numbers)
            fuzz::Require(n + offset >= min && n + offset <= max, "within the limit");

    // Runs joined from several parts may be longer than one typed range may be.
    if (numbers.size() > static_cast<size_t>(CCommaStringUtil::kMaxRangeCount))
        return 0;
    std::wstring written;
    CCommaStringUtil::GenerateCommaString(numbers, written, offset);
    std::vector<int> again;
    CCommaStringUtil::ParseCommaString(written, again, 0, 0, offset);
    fuzz::Require(again == numbers, "a written list reads back");
    return 0;
}
