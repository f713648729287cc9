#pragma once
// Helpers of the model that work on texts, items and lists without belonging to one class.

#include <string>
#include <vector>

class CKzoUtility {
public:
    virtual ~CKzoUtility() = default;

    // Reads one number ("%d", "%f", "%lf", never the user's locale); true when one was read.
    // The value is left as it was otherwise.
    static bool ParseValue(const std::wstring& text, int& value);
    static bool ParseValue(const std::wstring& text, float& value);
    static bool ParseValue(const std::wstring& text, double& value);

    // The unit of a product: "m/s" times "s" is "m", factors that appear above and below the
    // line cancel once each, what is left is joined with "*".
    static std::wstring MultiplyUnits(const std::wstring& strUnitA, const std::wstring& strUnitB);
    // Appends the "*"-separated factors before the first "/" to the numerator and those after
    // it to the denominator.
    static void SplitNumeratorAndDemoniator(std::vector<std::wstring>& numerator, std::vector<std::wstring>& denominator,
                                            const std::wstring& strUnit);

private:
    // Appends the non-empty "*"-separated parts of the text, spaces kept.
    static void Tokenize(std::vector<std::wstring>& tokens, const std::wstring& strText);
    // Empties the first token equal to the given one; false when there is none.
    static bool RemoveDenominatorIfExists(std::vector<std::wstring>& tokens, const std::wstring& strToken);
    // The non-empty tokens joined with "*".
    static std::wstring ApplyMutliplier(const std::vector<std::wstring>& tokens);
};
