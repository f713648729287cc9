#pragma once
// Curve lists as the user types them: "1-3, 7, 9" read into numbers and written back with runs of
// consecutive numbers joined.

#include <string>
#include <string_view>
#include <vector>

class CCommaStringUtil {
public:
    // A range that would list more numbers than this is dropped like a part that does not read,
    // so that a typed "1-2000000000" cannot exhaust memory; so is a part that would take the whole
    // list beyond it (counted by the range's length), so that many long ranges cannot either.
    static constexpr long long kMaxRangeCount = 1000000;

    // Reads comma-separated integers and ranges a-b (either way round). With a limit (min and max
    // not both 0) single numbers outside [min, max] are dropped and ranges clipped to it. Each
    // number minus offset goes into numbers once, in the order first met. 1.
    static int ParseCommaString(std::wstring_view text, std::vector<int>& numbers, int min, int max, int offset);
    // Each number plus offset, runs of consecutive numbers as first-last, joined by commas. 1.
    static int GenerateCommaString(const std::vector<int>& numbers, std::wstring& text, int offset);
    static bool IsPresent(const std::vector<int>& numbers, int n);
};
